#include "driver/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "datum/convert.h"
#include "datum/datum_line.h"
#include "driver/banner.h"
#include "driver/console.h"
#include "driver/console_posix.h"
#include "driver/files.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "link/transfer.h"
#include "nmea/nmea.h"
#include "records/coordinates.h"
#include "serial/serial.h"

namespace zentrek {

namespace {

constexpr int highest_datum = 101;

const char* const garmin_text = "\nPlease make sure the garmin interface is set to\nGARMIN/GARMIN\n";
const char* const nmea_text = "\nPlease make sure the garmin interface is set to\nNMEA/NMEA or NONE/NMEA\n";
const char* const both_ways_text = "Sorry cant do upload & download at the same time/n";

// The port is opened after the standard streams; were one of descriptors 0,
// 1 and 2 closed, the port would take its number and the program's messages
// or key reads would go to the receiver.  /dev/null fills the gap.
void make_sure_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

std::string upper_case(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// "-W" and "/W" are options; "/tmp/way.txt" (a "/" and a second one) is a
// file name.
bool is_option(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

char option_letter(const std::string& upper) { return upper.size() > 1 ? upper[1] : '\0'; }

// The decimal number from the third character on, read as atoi reads it (no
// digits give 0); a value too large for any datum is kept above 101 rather
// than wrapped.  A negative number is refused, naming the argument.
int16_t datum_number(const std::string& typed) {
  std::size_t i = 2;
  while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
  bool negative = false;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) negative = typed[i++] == '-';
  long value = 0;
  while (i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i]))) {
    if (value <= highest_datum) value = value * 10 + (typed[i] - '0');
    ++i;
  }
  if (negative && value != 0) finish("\nError datum number can not be negative: " + typed + "\n");
  if (value > highest_datum) finish("\nError datum is greater than 101\n");
  return static_cast<int16_t>(value);
}

void keep_file_name(const std::string& typed) {
  program_settings& s = settings();
  if (typed.size() >= file_name_size) {
    finish("\nFile name is longer than 127 characters: " + typed + "\n");
  }
  if (s.file_count == 1) {
    s.file_names[1] = typed;
    s.file_count = 2;
  } else {
    s.file_names[0] = typed;
    s.file_count = 1;
  }
}

// The options that must be known before the port opens, and the file names.
void first_pass(int argc, char** argv) {
  program_settings& s = settings();
  for (int n = 1; n < argc; ++n) {
    const std::string typed = argv[n];
    const std::string upper = upper_case(typed);
    if (typed.empty()) continue;
    if (upper[0] == '?') {
      print_banner();
      print_usage();
    }
    if (!is_option(typed)) {
      keep_file_name(typed);
      continue;
    }
    switch (option_letter(upper)) {
      case 'Q':
        s.output = stdout;
        // A database that could not be read is not a listing done.
        if (list_odb() < 0) finish("Done");
        finish("Done", exit_status::done);
      case 'D':
      case 'X':
      case 'J': {
        if (upper.size() > 2 && upper[2] == '?') {
          list_datums();
          finish("Done", exit_status::done);
        }
        const int16_t number = datum_number(typed);
        const char letter = option_letter(upper);
        if (letter == 'D') {
          s.display_datum = number;
        } else {
          s.conversion_datum = number;
          s.mode = letter == 'X' ? run_mode::convert : run_mode::export_odb;
        }
        break;
      }
      case 'N':
        s.line_speed = 4800;
        s.mode = run_mode::nmea_log;
        break;
      case 'Y':
        s.line_speed = 4800;
        s.mode = run_mode::plotter;
        break;
      case 'S':
        // One character picks COM1..COM4; more name a device, kept as typed.
        if (typed.size() > 3) {
          s.port_path = typed.substr(2);
        } else {
          s.port_path.clear();
          s.port_char = upper.size() > 2 ? upper[2] : '\0';
        }
        break;
      default:
        break;
    }
  }
}

uint16_t download_value(char letter) {
  switch (letter) {
    case 'P': return download::proximity;
    case 'V': return download::product;
    case 'R': return download::routes;
    case 'C': return download::clock;
    case 'T': return download::track;
    case 'W': return download::waypoints;
    default: return 0;
  }
}

// Download letters, upload, turn-off and conversion.  A letter given twice
// asks for its records once: the set is the union of the letters' values.
void second_pass(int argc, char** argv) {
  program_settings& s = settings();
  for (int n = 1; n < argc; ++n) {
    const std::string typed = argv[n];
    if (!is_option(typed)) continue;
    const char letter = option_letter(upper_case(typed));
    switch (letter) {
      case '?':
      case 'H':
        print_usage();
      case 'P':
      case 'V':
      case 'R':
      case 'C':
      case 'T':
      case 'W':
        if (s.upload) finish(both_ways_text);
        s.download_set = static_cast<uint16_t>(s.download_set | download_value(letter));
        break;
      case 'O':
        s.turn_off = true;
        break;
      case 'U':
      case 'Y':
        if (s.download_set != 0) finish(both_ways_text);
        if (s.file_count != 1) finish("\nYou must have a filename to upload from\n");
        s.upload = true;
        break;
      case 'X':
      case 'J':
        if (s.file_count < 1) finish("\nYou must have a filename to read from\n");
        s.download_set = static_cast<uint16_t>(s.download_set | download::convert);
        break;
      default:
        break;
    }
  }
}

void choose_output() {
  program_settings& s = settings();
  s.output = stdout;
  // A conversion option overrides download letters.
  if (s.download_set > download::convert) s.download_set = download::convert;
  if (s.download_set == 0) return;
  if (s.file_count == 1 && s.download_set != download::convert) {
    open_output_file(s.file_names[0]);
  } else if (s.file_count == 2) {
    open_output_file(s.file_names[1]);
  }
}

void run_mode_work() {
  program_settings& s = settings();
  switch (s.mode) {
    case run_mode::transfer:
      serial_require_line();
      std::fputs(garmin_text, s.error);
      std::fflush(s.error);
      write_datum_line(s.display_datum);
      run_transfer();
      break;
    case run_mode::plotter:
      serial_require_line();
      std::fputs(nmea_text, s.error);
      std::fflush(s.error);
      write_datum_line(s.display_datum);
      plotter_upload();
      break;
    case run_mode::nmea_log:
      serial_require_line();
      std::fputs(nmea_text, s.error);
      std::fflush(s.error);
      nmea_log();
    case run_mode::convert:
      convert_file_datum();
      break;
    case run_mode::export_odb:
      export_odb();
      break;
  }
}

void run(int argc, char** argv) {
  make_sure_standard_descriptors_open();
  set_console(&system_console());  // the terminal goes into key mode now
  init_arithmetic();
  reset_settings();
  program_settings& s = settings();

  if (!capture_create()) {
    std::fprintf(s.error, "errno=%d\n", errno);
    finish("file error");
  }
  if (argc <= 1) {
    print_banner();
    print_usage();
  }
  first_pass(argc, argv);
  serial_select(s.port_char, s.port_path, s.line_speed);
  serial_install();
  print_banner();
  s.current_route = no_route;
  s.buffer.reset(new (std::nothrow) receive_buffer);
  if (!s.buffer) finish("Not enough memory");
  second_pass(argc, argv);
  choose_output();
  run_mode_work();
  finish("All done please come again soon", s.incomplete ? exit_status::failed : exit_status::done);
}

}  // namespace

int run_program(int argc, char** argv) {
  try {
    run(argc, argv);
  } catch (const program_end& end) {
    return end.status;
  } catch (const std::exception& fault) {
    // Whatever went wrong, the files are closed and the port put back.
    try {
      finish(std::string("\nInternal error: ") + fault.what() + "\n");
    } catch (const program_end& end) {
      return end.status;
    }
  }
  return static_cast<int>(exit_status::failed);
}

}  // namespace zentrek

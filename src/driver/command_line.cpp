#include "driver/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "driver/banner.h"
#include "driver/run_context.h"
#include "ground/console_posix.h"
#include "link/garmin_link.h"
#include "link/transfer.h"
#include "modes/modes.h"
#include "nmea/nmea.h"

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
std::variant<int16_t, argument_fault> datum_number(const std::string& typed) {
  std::size_t i = 2;
  while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
  bool negative = false;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) negative = typed[i++] == '-';
  long value = 0;
  while (i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i]))) {
    if (value <= highest_datum) value = value * 10 + (typed[i] - '0');
    ++i;
  }
  if (negative && value != 0) return argument_fault{"\nError datum number can not be negative: " + typed + "\n"};
  if (value > highest_datum) return argument_fault{"\nError datum is greater than 101\n"};
  return static_cast<int16_t>(value);
}

std::optional<argument_fault> keep_file_name(run_options& o, const std::string& typed) {
  if (typed.size() >= file_name_size) return argument_fault{"\nFile name is longer than 127 characters: " + typed + "\n"};
  if (o.file_count == 1) {
    o.file_names[1] = typed;
    o.file_count = 2;
  } else {
    o.file_names[0] = typed;
    o.file_count = 1;
  }
  return std::nullopt;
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

mode_io io_of(run_context& c) { return mode_io{c.error, c.screen, c.output, c.input, c.keyboard}; }

// Performs an action of the first pass; never returns.
[[noreturn]] void act(run_context& context, first_action action) {
  switch (action) {
    case first_action::usage:
      print_banner(context.error);
      print_usage(context.error);
    case first_action::list_datums:
      list_datums(context.error, context.keyboard);
      finish("Done", exit_status::done);
    case first_action::list_database: {
      mode_io io = io_of(context);
      // A database that could not be read is not a listing done.
      if (list_odb(io) < 0) finish("Done");
      finish("Done", exit_status::done);
    }
  }
  finish("Done");
}

// Without a conversion the output is the file named, else standard output.
void choose_output(run_context& context, run_options& o) {
  // A conversion option overrides download letters.
  if (o.download_set > download::convert) o.download_set = download::convert;
  if (o.download_set == 0) return;
  // A GPX file is written whole at the end, through a file of its own.
  if (o.file_count == 1 && o.download_set != download::convert) {
    if (!is_gpx_name(o.file_names[0])) context.output.open(o.file_names[0]);
  } else if (o.file_count == 2) {
    if (!is_gpx_name(o.file_names[1])) context.output.open(o.file_names[1]);
  }
}

// The line of the modes that talk over it, or the ending that names why it
// could not be opened.
serial_port& require_line(run_context& context) {
  if (context.line) context.line->require();
  return *context.port;
}

// Returns true when part of what was asked could not be done.
bool run_mode_work(run_context& context, const run_options& o) {
  mode_io io = io_of(context);
  switch (o.mode) {
    case run_mode::transfer: {
      serial_port& port = require_line(context);
      std::fputs(garmin_text, context.error);
      std::fflush(context.error);
      garmin_link link(port, context.keyboard, context.error, port_name(o));
      const transfer_request request{o.download_set, o.turn_off};
      if (o.download_set != 0 && o.file_count == 1 && is_gpx_name(o.file_names[0]))
        return garmin_transfer_to_gpx(io, link, request, o.file_names[0]);
      write_datum_line(context.output.get(), o.display_datum);
      std::optional<std::string> upload;
      if (o.upload) upload = o.file_names[0];
      return garmin_transfer(io, link, request, o.display_datum, upload);
    }
    case run_mode::plotter: {
      serial_port& port = require_line(context);
      std::fputs(nmea_text, context.error);
      std::fflush(context.error);
      write_datum_line(context.output.get(), o.display_datum);
      plotter_upload(io, port, o.file_names[0], o.display_datum);
      return false;
    }
    case run_mode::nmea_log: {
      serial_port& port = require_line(context);
      std::fputs(nmea_text, context.error);
      std::fflush(context.error);
      nmea_receiver receiver(port, context.keyboard, context.error, port_name(o));
      nmea_log(receiver, context.screen, context.output.get());
    }
    case run_mode::convert:
      convert_file_datum(io, o.file_names[0], o.conversion_datum, o.file_count == 2 ? o.file_names[1] : "");
      return false;
    case run_mode::export_odb:
      export_odb(io, o.file_names[0]);
      return false;
  }
  return false;
}

}  // namespace

std::string port_name(const run_options& o) {
  if (!o.port_path.empty()) return o.port_path;
  std::string name = "COM";
  if (o.port_char != '\0') name += o.port_char;  // "-S" alone: no number to show
  return name;
}

first_pass_result first_pass(int argc, char** argv) {
  run_options o;
  for (int n = 1; n < argc; ++n) {
    const std::string typed = argv[n];
    const std::string upper = upper_case(typed);
    if (typed.empty()) continue;
    if (upper[0] == '?') return first_action::usage;
    if (!is_option(typed)) {
      if (std::optional<argument_fault> fault = keep_file_name(o, typed)) return *fault;
      continue;
    }
    switch (option_letter(upper)) {
      case 'Q':
        return first_action::list_database;
      case 'D':
      case 'X':
      case 'J': {
        if (upper.size() > 2 && upper[2] == '?') return first_action::list_datums;
        const auto number = datum_number(typed);
        if (const argument_fault* fault = std::get_if<argument_fault>(&number)) return *fault;
        const char letter = option_letter(upper);
        if (letter == 'D') {
          o.display_datum = std::get<int16_t>(number);
        } else {
          o.conversion_datum = std::get<int16_t>(number);
          o.mode = letter == 'X' ? run_mode::convert : run_mode::export_odb;
        }
        break;
      }
      case 'N':
        o.line_speed = 4800;
        o.mode = run_mode::nmea_log;
        break;
      case 'Y':
        o.line_speed = 4800;
        o.mode = run_mode::plotter;
        break;
      case 'S':
        // One character picks COM1..COM4; more name a device, kept as typed.
        if (typed.size() > 3) {
          o.port_path = typed.substr(2);
        } else {
          o.port_path.clear();
          o.port_char = upper.size() > 2 ? upper[2] : '\0';
        }
        break;
      default:
        break;
    }
  }
  return o;
}

std::optional<std::variant<first_action, argument_fault>> second_pass(int argc, char** argv, run_options& o) {
  for (int n = 1; n < argc; ++n) {
    const std::string typed = argv[n];
    if (!is_option(typed)) continue;
    const char letter = option_letter(upper_case(typed));
    switch (letter) {
      case '?':
      case 'H':
        return first_action::usage;
      case 'P':
      case 'V':
      case 'R':
      case 'C':
      case 'T':
      case 'W':
        if (o.upload) return argument_fault{both_ways_text};
        o.download_set = static_cast<uint16_t>(o.download_set | download_value(letter));
        break;
      case 'O':
        o.turn_off = true;
        break;
      case 'U':
      case 'Y':
        if (o.download_set != 0) return argument_fault{both_ways_text};
        if (o.file_count != 1) return argument_fault{"\nYou must have a filename to upload from\n"};
        o.upload = true;
        break;
      case 'X':
      case 'J':
        if (o.file_count < 1) return argument_fault{"\nYou must have a filename to read from\n"};
        o.download_set = static_cast<uint16_t>(o.download_set | download::convert);
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

void run(int argc, char** argv, run_context& context) {
  if (!context.capture.create()) {
    std::fprintf(context.error, "errno=%d\n", errno);
    finish("file error");
  }
  if (argc <= 1) act(context, first_action::usage);
  first_pass_result first = first_pass(argc, argv);
  if (const first_action* action = std::get_if<first_action>(&first)) act(context, *action);
  if (const argument_fault* fault = std::get_if<argument_fault>(&first)) finish(fault->text);
  run_options o = std::get<run_options>(first);

  if (!context.port) {
    context.line = std::make_unique<serial_line>(serial_device_for(o.port_char, o.port_path), o.line_speed,
                                                 context.capture);
    context.line->install();
    context.port = context.line.get();
  }
  print_banner(context.error);
  if (auto second = second_pass(argc, argv, o)) {
    if (std::holds_alternative<first_action>(*second)) print_usage(context.error);
    finish(std::get<argument_fault>(*second).text);
  }
  choose_output(context, o);
  const bool incomplete = run_mode_work(context, o);
  finish("All done please come again soon", incomplete ? exit_status::failed : exit_status::done);
}

int end_run(run_context& c, const run_ending& ending) {
  exit_status status = ending.status;
  std::fwrite(ending.text.data(), 1, ending.text.size(), c.error);
  std::fflush(c.error);
  // What the run wrote must have reached its file: a full disk or a closed
  // pipe turns a run that looked done into a failed one.
  const bool to_file = c.output.is_file();
  const std::string name = to_file ? c.output.name() : "standard output";
  bool written = c.output.close();
  if (!to_file) written = std::fflush(c.output.get()) == 0 && std::ferror(c.output.get()) == 0;
  if (!written) {
    std::fprintf(c.error, "\nCould not write %s: %s\n", name.c_str(), std::strerror(errno));
    std::fflush(c.error);
    status = exit_status::failed;
  }
  std::fflush(c.screen);
  c.input.close();
  c.capture.close();
  if (c.port) c.port->restore(c.error);
  c.port = nullptr;
  c.line.reset();
  c.keyboard.restore();
  return static_cast<int>(status);
}

int run_program(int argc, char** argv) {
  make_sure_standard_descriptors_open();
  init_arithmetic();
  posix_console keyboard(stdout);  // the terminal goes into key mode now
  run_context context(stderr, stdout, keyboard);
  keyboard.watch_line([&context] { return context.port ? context.port->wait_fd() : -1; });
  try {
    run(argc, argv, context);
  } catch (const run_ending& ending) {
    return end_run(context, ending);
  } catch (const std::exception& fault) {
    // Whatever went wrong, the files are closed and the port put back.
    return end_run(context, run_ending{std::string("\nInternal error: ") + fault.what() + "\n"});
  }
  return static_cast<int>(exit_status::failed);
}

}  // namespace zentrek

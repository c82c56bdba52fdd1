#include "driver/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "driver/banner.h"
#include "driver/run_context.h"
#include "ground/console_posix.h"
#include "ground/version.h"
#include "link/garmin_link.h"
#include "link/transfer.h"
#include "modes/modes.h"
#include "nmea/nmea.h"
#include "exchange/reader.h"
#include "usb/usb_packet.h"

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

// The letters the program knows, each with what may follow it in the same
// argument: a value (-D75, -X75, -J75, -S2, -B115200) or nothing.  Any other
// letter ends the run before a port or a file is opened: a typing error must
// not start a transfer.  A letter that takes nothing followed by more
// characters is two options run together ("-WT"), which would otherwise be
// read as the first alone.
struct letter_rule {
  char letter;
  bool takes_value;
};
constexpr letter_rule option_letters[] = {
    {'U', false}, {'T', false}, {'W', false}, {'R', false}, {'Q', false}, {'P', false}, {'C', false},
    {'O', false}, {'Y', false}, {'N', false}, {'V', false}, {'H', false}, {'L', false}, {'K', false},
    {'I', false}, {'?', false}, {'X', true},  {'J', true},  {'S', true},  {'D', true},  {'B', true},
};

const letter_rule* rule_of(char letter) {
  for (const letter_rule& rule : option_letters)
    if (rule.letter == letter) return &rule;
  return nullptr;
}

bool known_letter(char letter) { return rule_of(letter) != nullptr; }

bool takes_nothing_after(char letter) {
  const letter_rule* rule = rule_of(letter);
  return rule != nullptr && !rule->takes_value;
}

// --wait=SECONDS: a whole number of seconds above 0.
std::variant<uint32_t, argument_fault> wait_seconds(const std::string& typed) {
  const argument_fault fault{"Option " + typed + " needs a number of seconds after =, e.g. --wait=5\n"};
  constexpr std::size_t digits_at = 7;  // after "--wait="
  if (typed.size() <= digits_at || typed[digits_at - 1] != '=') return fault;
  uint64_t seconds = 0;
  for (std::size_t i = digits_at; i < typed.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(typed[i]))) return fault;
    if (seconds <= UINT32_MAX) seconds = seconds * 10 + static_cast<uint64_t>(typed[i] - '0');
  }
  if (seconds == 0) return fault;
  return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

// The options of more than one letter, after two hyphens, in either case:
// --version, --trace, --wait=SECONDS (--help and --pty are read before).  Returns what the first pass
// does with it; nothing when the option was taken into o.
std::optional<first_pass_result> long_option(run_options& o, const std::string& typed, const std::string& upper) {
  if (upper == "--VERSION") return first_action::version;
  if (upper == "--TRACE") {
    o.trace = true;
    return std::nullopt;
  }
  if (upper.compare(0, 6, "--WAIT") == 0 && (upper.size() == 6 || upper[6] == '=')) {
    const auto seconds = wait_seconds(typed);
    if (const argument_fault* fault = std::get_if<argument_fault>(&seconds)) return *fault;
    o.wait_seconds = std::get<uint32_t>(seconds);
    return std::nullopt;
  }
  return argument_fault{"Unknown option " + typed + "; zentrek -H shows the options\n"};
}

// An option whose letter is followed by characters it does not take: the
// message shows the options written apart.
argument_fault run_together(const std::string& typed) {
  std::string apart = typed.substr(0, 2);
  bool all_letters = true;
  for (std::size_t i = 2; i < typed.size(); ++i) {
    all_letters = all_letters && std::isalpha(static_cast<unsigned char>(typed[i]));
    apart += std::string(" ") + typed[0] + typed[i];
  }
  if (all_letters) return argument_fault{typed + ": write each option on its own, e.g. " + apart + "\n"};
  return argument_fault{typed + ": " + typed.substr(0, 2) + " takes nothing after its letter, e.g. " +
                        typed.substr(0, 2) + "\n"};
}

// The line speeds -B takes: those the unit's rate request can ask for and
// the host's line can be set to.
constexpr uint32_t line_rates[] = {9600, 19200, 38400, 57600, 115200};

// "-B takes 9600, ..., 115200\n": every refusal of -B ends with it.
std::string line_rates_text() {
  std::string rates;
  for (const uint32_t r : line_rates) rates += (rates.empty() ? "" : ", ") + std::to_string(r);
  return "-B takes " + rates + "\n";
}

// An option that takes its value right after the letter, given without one
// ("-D 75", "-S /dev/ttyUSB0"): the message names it and shows the form.
argument_fault missing_value(const std::string& typed, const char* what, const char* example) {
  return argument_fault{"Option " + typed.substr(0, 2) + " needs " + what + " right after the letter, e.g. " +
                        example + "\n"};
}

// True when the text from the third character on begins with a number
// (blanks and a sign before it allowed, as the number is read).
bool has_number(const std::string& typed) {
  std::size_t i = 2;
  while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) ++i;
  return i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i]));
}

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

mode_io io_of(run_context& c) {
  return mode_io{c.error, c.screen, c.output, c.input, c.keyboard, c.read_ahead ? &*c.read_ahead : nullptr};
}

// The database -Q lists: the file name after it, else one named before it,
// else "wypts.odb".
std::string database_to_list(int argc, char** argv) {
  std::string before;
  for (int n = 1; n < argc; ++n) {
    const std::string typed = argv[n];
    if (typed.empty()) continue;
    if (!is_option(typed)) {
      before = typed;
      continue;
    }
    if (option_letter(upper_case(typed)) != 'Q') continue;
    for (int m = n + 1; m < argc; ++m) {
      const std::string next = argv[m];
      if (next.empty()) continue;
      if (!is_option(next) && next[0] != '?') return next;
      break;
    }
    break;
  }
  return before.empty() ? std::string(default_database_name) : before;
}

// Performs an action of the first pass; never returns.
[[noreturn]] void act(run_context& context, first_action action, int argc = 0, char** argv = nullptr) {
  switch (action) {
    case first_action::usage:
      print_banner(context.error);
      print_usage(context.error);
    case first_action::list_datums:
      list_datums(context.error, context.keyboard);
      finish("Done", exit_status::done);
    case first_action::version:
      std::fprintf(context.screen, "zentrek %s\n", program_version);
      finish("", exit_status::done);
    case first_action::list_database: {
      mode_io io = io_of(context);
      // A database that could not be read is not a listing done.
      if (list_odb(io, database_to_list(argc, argv)) < 0) finish("Done");
      finish("Done", exit_status::done);
    }
  }
  finish("Done");
}

// The file the output goes to, or nothing for standard output.  A
// conversion option overrides download letters.
std::optional<std::string> output_file_of(const run_options& o) {
  const uint16_t set = o.download_set > download::convert ? download::convert : o.download_set;
  // -K writes the clock it reads back, as -C does.
  if (o.mode == run_mode::live) return o.file_count >= 1 ? std::optional<std::string>(o.file_names[0]) : std::nullopt;
  if (set == 0 && !o.set_clock) return std::nullopt;
  if (o.file_count == 1 && set != download::convert) return o.file_names[0];
  if (o.file_count == 2) return o.file_names[1];
  return std::nullopt;
}

// True when the run writes its records as GPX (a download to one .gpx
// name, a conversion into a .gpx file).
bool writes_gpx(const run_options& o) {
  if (o.mode == run_mode::transfer) return o.download_set != 0 && o.file_count == 1 && is_gpx_name(o.file_names[0]);
  return o.mode == run_mode::convert && o.file_count == 2 && is_gpx_name(o.file_names[1]);
}

// Without a conversion the output is the file named, else standard output.
// The NMEA logger's file is a log, written in place as it grows.
void choose_output(run_context& context, run_options& o) {
  if (o.download_set > download::convert) o.download_set = download::convert;
  const std::optional<std::string> name = output_file_of(o);
  if (!name || (is_gpx_name(*name) && !writes_gpx(o))) return;
  if (o.mode == run_mode::nmea_log || o.mode == run_mode::live) {
    context.output.open_log(*name);
  } else {
    context.output.open(*name);
  }
}

// True when two names are one file (a link, another path to it).
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An output that is the input would be emptied before it is read.
void refuse_output_on_input(const run_options& o, const std::string& input_name) {
  const std::optional<std::string> output = output_file_of(o);
  if (output && same_file(*output, input_name)) {
    finish("\nThe output file " + *output + " is the input file; name another file to write to\n");
  }
}

// True when the file's first byte that is not blank is "<", after a UTF-8
// byte-order mark if one comes first: XML of some kind (KML, a GPX file by
// another name), which no exchange-file line starts with.
bool looks_like_xml(std::FILE* file) {
  std::rewind(file);
  unsigned char mark[3] = {};
  if (std::fread(mark, 1, sizeof mark, file) != sizeof mark || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
    std::rewind(file);
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
  }
  std::rewind(file);
  return c == '<';
}

// True when the first character after blanks of a stream that cannot be
// rewound is "<"; the blanks are passed over, the "<" is left to read.  A
// terminating signal ends the wait for it.
bool begins_with_tag(std::FILE* stream, console& keyboard) {
  int c = 0;
  for (;;) {
    c = std::fgetc(stream);
    if (c == EOF && std::ferror(stream) && errno == EINTR) {
      check_interrupt(keyboard);
      std::clearerr(stream);
      continue;
    }
    if (c == EOF || !std::isspace(c)) break;
  }
  if (c == EOF) return false;
  std::ungetc(c, stream);
  return c == '<';
}

[[noreturn]] void refuse_as_xml(const std::string& name) {
  finish("\n" + name + " looks like XML; zentrek reads GPX files named .gpx and its own exchange file\n");
}

[[noreturn]] void holds_nothing(const std::string& name, std::FILE* file) {
  if (looks_like_xml(file)) refuse_as_xml(name);
  finish("\n" + name + " holds no waypoints, routes, tracks or proximity waypoints\n");
}

// Every file the run reads is opened before the port, so that a missing or
// faulty file is refused before the receiver is spoken to; a file to upload
// is read and checked whole (its passes run once here without their totals,
// and again when the upload sends them).
void open_inputs(run_context& context, const run_options& o) {
  const bool reads_file = (o.mode == run_mode::transfer && o.upload) || o.mode == run_mode::plotter ||
                          o.mode == run_mode::convert || o.mode == run_mode::export_odb;
  if (!reads_file || o.file_count < 1) return;
  const std::string& name = o.file_names[0];
  if (is_gpx_name(name) && o.mode != run_mode::plotter && o.mode != run_mode::export_odb) {
    refuse_output_on_input(o, name);
    // Only a GPX file written as GPX may hold times the receiver's seconds
    // cannot.
    const bool to_gpx = o.mode == run_mode::convert && writes_gpx(o);
    context.read_ahead = read_gpx_file(name, !to_gpx);
    if (o.mode == run_mode::transfer) prepare_classic_upload(*context.read_ahead, context.error);
    return;
  }
  context.input.open(name);
  refuse_output_on_input(o, name);
  // Every mode reads an exchange file more than once (its datum line
  // first): a pipe or a terminal, which can be read only once, is refused.
  // A GPX document, read in one pass, may come that way to -X and -U: its
  // first tag says what it is where its name cannot.
  if (::lseek(fileno(context.input.get()), 0, SEEK_CUR) < 0) {
    if ((o.mode == run_mode::convert || o.mode == run_mode::transfer) && begins_with_tag(context.input.get(), context.keyboard)) {
      const bool to_gpx = o.mode == run_mode::convert && writes_gpx(o);
      context.read_ahead = read_gpx_stream(context.input.get(), name, !to_gpx, context.keyboard);
      if (o.mode == run_mode::transfer) prepare_classic_upload(*context.read_ahead, context.error);
      return;
    }
    finish("\n" + name + " cannot be read again (" + std::strerror(errno) +
           "): the exchange file is read in several passes, so it must be a file, not a pipe\n"
           "\nSorry I have a file error\n");
  }
  exchange_reader reader(context.input.get(), context.error, context.keyboard);
  reader.show_totals(false);
  // XML of another kind (or GPX by another name) holds no record line: it
  // is named as what it looks like.  A conversion of an exchange file
  // without records is a conversion of nothing, and done; an upload that
  // would send nothing is refused.
  if (o.mode == run_mode::convert || o.mode == run_mode::export_odb) {
    if (looks_like_xml(context.input.get()) && !reader.holds_records()) refuse_as_xml(name);
    reader.check_every_line();
    return;
  }
  if (!reader.holds_records()) holds_nothing(name, context.input.get());
  reader.file_datum(o.display_datum);
  reader.read_waypoints();
  if (o.mode == run_mode::plotter) return;
  reader.read_routes();
  reader.read_proximity();
  reader.read_tracks();
}

// The modes that talk over the line.
bool uses_line(const run_options& o) {
  return o.mode == run_mode::transfer || o.mode == run_mode::plotter || o.mode == run_mode::nmea_log ||
         o.mode == run_mode::live;
}

// The line of the modes that talk over it, or the ending that names why it
// could not be opened; the capture file is made when the line is there.
void start_line(run_context& context) {
  if (context.line) context.line->require();
  if (context.usb) context.usb->require(context.error);
  if (!context.capture.create()) {
    write_file_error(context.error, errno, capture_file_name);
    finish("file error");
  }
}

// The line of a mode that talks over it (start_line has made sure of it).
serial_port& line_of(run_context& context) { return *context.port; }

// The Garmin link of a mode: over the unit on USB that -Susb: chose, or
// over the serial line.
garmin_link& link_of(run_context& context, const run_options& o, std::optional<garmin_link>& link,
                     bool progress = false) {
  if (context.usb) return link.emplace(*context.usb, context.keyboard, context.error, port_name(o), progress);
  return link.emplace(line_of(context), context.keyboard, context.error, port_name(o), progress);
}

// --trace and --wait on the link of a run; trace is the run's, outliving
// the link's use of it.
void watch_link(run_context& context, const run_options& o, garmin_link& link, std::optional<packet_trace>& trace) {
  if (o.trace) link.trace_packets(&trace.emplace(context.error, context.keyboard));
  link.give_up_after(o.wait_seconds);
}

// Returns true when part of what was asked could not be done.
bool run_mode_work(run_context& context, const run_options& o) {
  mode_io io = io_of(context);
  switch (o.mode) {
    case run_mode::transfer: {
      std::fputs(garmin_text, context.error);
      std::fflush(context.error);
      // A progress line only where a person watches the error stream.
      const bool progress = isatty(fileno(context.error)) == 1;
      std::optional<garmin_link> made;
      garmin_link& link = link_of(context, o, made, progress);
      std::optional<packet_trace> trace;
      watch_link(context, o, link, trace);
      if (o.identify) {
        identify_unit(io, link);
        return link.incomplete();
      }
      transfer_request request;
      request.download_set = o.download_set;
      request.turn_off = o.turn_off;
      request.set_clock = o.set_clock;
      request.line_rate = o.line_rate;
      if (o.download_set != 0 && o.file_count == 1 && is_gpx_name(o.file_names[0]))
        return garmin_transfer_to_gpx(io, link, request);
      write_datum_line(context.output.get(), o.display_datum);
      context.output.opening_written();
      std::optional<std::string> upload;
      if (o.upload) upload = o.file_names[0];
      return garmin_transfer(io, link, request, o.display_datum, upload);
    }
    case run_mode::plotter: {
      serial_port& port = line_of(context);
      std::fputs(nmea_text, context.error);
      std::fflush(context.error);
      write_datum_line(context.output.get(), o.display_datum);
      context.output.opening_written();
      if (context.line) context.line->give_up_writing_after(o.wait_seconds);
      plotter_upload(io, port, o.file_names[0], o.display_datum);
      return false;
    }
    case run_mode::nmea_log: {
      serial_port& port = line_of(context);
      std::fputs(nmea_text, context.error);
      std::fflush(context.error);
      nmea_receiver receiver(port, context.keyboard, context.error, port_name(o));
      receiver.give_up_after(o.wait_seconds);
      nmea_log(receiver, context.screen, context.output.get(),
               context.output.is_file() ? context.output.name() : "standard output");
    }
    case run_mode::live: {
      std::fputs(garmin_text, context.error);
      std::fflush(context.error);
      std::optional<garmin_link> made;
      garmin_link& link = link_of(context, o, made);
      std::optional<packet_trace> trace;
      watch_link(context, o, link, trace);
      live_fixes(io, link, o.file_count >= 1 ? o.file_names[0] : std::string(), o.pty_path);
      return link.incomplete();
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
  if (const int unit = usb_unit_index(o.port_path); unit >= 0) return "usb:" + std::to_string(unit);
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
    if (upper[0] == '?' || upper == "--HELP") return first_action::usage;
    if (upper.rfind("--PTY", 0) == 0) {
      if (upper.size() <= 6 || upper[5] != '=') return argument_fault{"Option --pty needs a path, e.g. --pty=/tmp/gps\n"};
      o.pty_path = typed.substr(6);
      continue;
    }
    if (!is_option(typed)) {
      if (std::optional<argument_fault> fault = keep_file_name(o, typed)) return *fault;
      continue;
    }
    if (upper.compare(0, 2, "--") == 0 && upper.size() > 2) {
      if (std::optional<first_pass_result> taken = long_option(o, typed, upper)) return *taken;
      continue;
    }
    const char letter = option_letter(upper);
    if (!known_letter(letter)) return argument_fault{"Unknown option " + typed + "; zentrek -H shows the options\n"};
    if (takes_nothing_after(letter) && typed.size() > 2) return run_together(typed);
    switch (letter) {
      case 'Q':
        return first_action::list_database;
      case 'D':
      case 'X':
      case 'J': {
        if (upper.size() > 2 && upper[2] == '?') return first_action::list_datums;
        // The database is on datum 75 whatever number follows -J: -J alone
        // asks for no other.  -D and -X without digits would mean datum 0.
        if (letter == 'J' && typed.size() == 2) {
          o.mode = run_mode::export_odb;
          break;
        }
        if (!has_number(typed)) {
          if (letter == 'J')
            return argument_fault{"Option " + typed + ": -J takes a datum number or nothing, e.g. -J or -J75\n"};
          return missing_value(typed, "a datum number", letter == 'D' ? "-D75" : "-X75");
        }
        const auto number = datum_number(typed);
        if (const argument_fault* fault = std::get_if<argument_fault>(&number)) return *fault;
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
      case 'L':
        o.mode = run_mode::live;
        break;
      case 'Y':
        o.line_speed = 4800;
        o.mode = run_mode::plotter;
        break;
      case 'S':
        // One character picks COM1..COM4; more name a device, kept as typed.
        if (typed.size() <= 2) return missing_value(typed, "a port", "-S2 or -S/dev/ttyUSB0");
        if (typed.size() > 3) {
          o.port_path = typed.substr(2);
          if (usb_unit_index(o.port_path) == -2) {
            return argument_fault{"There is no USB unit " + typed +
                                  "; -Susb: takes the first Garmin USB unit, -Susb:N the N-th (usb:0 the first)\n"};
          }
        } else {
          if (upper[2] < '1' || upper[2] > '4') {
            return argument_fault{"There is no serial port " + typed +
                                  "; -S takes 1 to 4 or a device, e.g. -S/dev/ttyUSB0\n"};
          }
          o.port_path.clear();
          o.port_char = upper[2];
        }
        break;
      case 'I':
        o.identify = true;
        break;
      case 'B': {
        if (typed.size() <= 2 || !std::isdigit(static_cast<unsigned char>(typed[2]))) {
          return argument_fault{"Option " + typed.substr(0, 2) +
                                " needs a line speed right after the letter, e.g. -B115200; " + line_rates_text()};
        }
        uint32_t rate = 0;
        const std::string digits = typed.substr(2);
        if (digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos)
          rate = static_cast<uint32_t>(std::stoul(digits));
        if (std::find(std::begin(line_rates), std::end(line_rates), rate) == std::end(line_rates))
          return argument_fault{"There is no line speed " + typed + "; " + line_rates_text()};
        o.line_rate = rate;
        break;
      }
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
      case 'K':
        o.set_clock = true;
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
  // -I asks the unit what it is and nothing more (it does not turn it off).
  if (o.identify && (o.download_set != 0 || o.upload || o.set_clock || o.turn_off || o.mode != run_mode::transfer))
    return argument_fault{"\n-I identifies the unit and transfers nothing; give it without download letters, -U, "
                          "-Y, -N, -X, -J, -L, -K or -O\n"};
  if (o.mode == run_mode::live && (o.download_set != 0 || o.upload || o.set_clock || o.turn_off))
    return argument_fault{"\n-L takes no download, upload, -K or -O; run them on their own\n"};
  if (!o.pty_path.empty() && o.mode != run_mode::live) return argument_fault{"\n--pty goes with -L\n"};
  if (o.set_clock && o.upload) return argument_fault{"\n-K takes no upload; run it on its own\n"};
  return std::nullopt;
}

void run(int argc, char** argv, run_context& context) {
  if (argc <= 1) act(context, first_action::usage);
  first_pass_result first = first_pass(argc, argv);
  if (const first_action* action = std::get_if<first_action>(&first)) act(context, *action, argc, argv);
  if (const argument_fault* fault = std::get_if<argument_fault>(&first)) finish(fault->text);
  run_options o = std::get<run_options>(first);

  // The second pass reads no file and opens nothing; what it refuses is
  // shown after the banner.  A run it lets through has its files opened
  // (and an upload's file checked) before the port.
  const auto second = second_pass(argc, argv, o);
  if (!second) open_inputs(context, o);

  const int usb_unit = usb_unit_index(o.port_path);
  if (!context.port && usb_unit >= 0) {
    // The unit is looked for and opened when a mode needs it.
    context.usb = std::make_unique<usb_line>(usb_unit);
  } else if (!context.port) {
    context.line = std::make_unique<serial_line>(serial_device_for(o.port_char, o.port_path), o.line_speed,
                                                 context.capture);
    context.line->install();
    context.port = context.line.get();
  }
  print_banner(context.error);
  if (second) {
    if (std::holds_alternative<first_action>(*second)) print_usage(context.error);
    finish(std::get<argument_fault>(*second).text);
  }
  if (usb_unit >= 0 && uses_line(o)) {
    if (o.line_rate != 0) finish("-B sets the speed of a serial line; a unit on USB (-Susb:) has none\n");
    if (o.mode == run_mode::nmea_log || o.mode == run_mode::plotter)
      finish("-N and -Y need a serial line; a unit on USB (-Susb:) speaks only the Garmin protocol\n");
  }
  // The receiver's line before the output file: a port that cannot be
  // opened leaves the file as it was.
  if (uses_line(o)) start_line(context);
  choose_output(context, o);
  const bool incomplete = run_mode_work(context, o);
  finish("All done please come again soon", incomplete ? exit_status::failed : exit_status::done);
}

int end_run(run_context& c, const run_ending& ending) {
  exit_status status = ending.status;
  std::string text = ending.text;
  // A signal that ended a wait is named as what it was.
  if (text == "key pressed") text = stop_text(c.keyboard);

  // What the run wrote must have reached its file before the run is called
  // done: a full disk or a closed pipe turns it into a failed one, and the
  // closing text is then the error's.  A run that failed puts nothing in
  // place; the records it did receive are kept beside the file.
  const bool to_file = c.output.is_file();
  const std::string name = to_file ? c.output.name() : "standard output";
  std::string not_written;
  if (to_file) {
    const bool written = status == exit_status::done ? c.output.close() : c.output.abandon();
    if (!written) not_written = std::strerror(errno);
  } else if (std::fflush(c.output.get()) != 0 || std::ferror(c.output.get()) != 0) {
    not_written = std::strerror(errno);
  }
  if (!not_written.empty() && status == exit_status::done) {
    text = "\nCould not write " + name + ": " + not_written + "\n";
    status = exit_status::failed;
    not_written.clear();
  }
  std::fwrite(text.data(), 1, text.size(), c.error);
  // (A run that ended on this very failure has said so already.)
  if (!not_written.empty() && text.find("Could not write " + name + ":") == std::string::npos)
    std::fprintf(c.error, "\nCould not write %s: %s\n", name.c_str(), not_written.c_str());
  for (const std::string& partial : c.output.partials()) {
    const std::string kept_for = partial.substr(0, partial.size() - std::strlen(".partial"));
    std::fprintf(c.error, "\nThe records received are kept in %s; %s is as it was\n", partial.c_str(),
                 kept_for.c_str());
  }
  std::fflush(c.error);
  std::fflush(c.screen);
  c.input.close();
  c.capture.close();
  if (c.port)
    c.port->restore(c.error);
  else if (c.usb)
    c.usb->restore(c.error);
  c.port = nullptr;
  c.line.reset();
  c.usb.reset();
  c.keyboard.restore();
  return static_cast<int>(status);
}

int run_program(int argc, char** argv) {
  make_sure_standard_descriptors_open();
  init_arithmetic();
  posix_console keyboard(stdout);  // the terminal goes into key mode now
  run_context context(stderr, stdout, keyboard);
  keyboard.watch_line([&context] {
    if (context.port) return context.port->wait_fd();
    return context.usb ? context.usb->wait_fd() : -1;
  });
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

/*
 * Turns a simulator's command line into a fixture and its output files. read_options offers each
 * word to take_unit_option and passes what that declines to the program's own handler;
 * make_unit_fixture then lays the collected options over the default fixture, and open_unit_files
 * opens the files named. Problems come back as text in error, except in read_options, which hands
 * them to fail.
 */
#include "unit_options.h"

#include <cerrno>
#include <cstdlib>

namespace gpssim {

// Leaves *out alone on failure. Leading blanks and a sign pass, as strtol takes them; "5x" fails
// because the parse stops before the end.
bool parse_int(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it, so an old value would look like a
  // failure.
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The empty string needs its own test: strtol returns 0 for it with end at the terminator, which
  // looks like a good 0.
  if (s.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool take_unit_option(int argc, char** argv, int& i, unit_options& o, std::string& error) {
  const std::string a = argv[i];
  // Moves the caller's i onto the value. At the end of the line it sets error and leaves i where
  // it is.
  auto value = [&]() -> std::string {
    if (i + 1 >= argc) {
      error = a + " needs a value";
      return {};
    }
    return argv[++i];
  };
  if (a == "--fixture") o.fixture_file = value();
  else if (a == "--generate") o.generate = value();
  else if (a == "--profile") o.profile = value();
  else if (a == "--record") o.record_file = value();
  else if (a == "--upload-fixture") o.upload_fixture_file = value();
  else if (a == "--pvt-on") o.pvt_on = true;
  else if (a == "--pvt-from-track") o.pvt_from_track = true;
  else if (a == "--pvt-deaf") o.pvt_deaf = true;
  else if (a == "--pvt-interval") {
    // A missing value also fails parse_int, so error is tested to keep the more exact "needs a
    // value".
    if (!parse_int(value(), 0, 600000, &o.pvt_interval_ms) && error.empty())
      error = "--pvt-interval takes milliseconds";
  } else if (a == "--pvt-repeat") {
    if (!parse_int(value(), 0, 100000000, &o.pvt_repeat) && error.empty()) error = "--pvt-repeat takes a count";
  } else if (a == "--clock-set") {
    o.clock_set = value();
    if (error.empty() && o.clock_set != "accept" && o.clock_set != "refuse" && o.clock_set != "ignore" &&
        o.clock_set != "keep")
      error = "--clock-set takes accept, refuse, ignore or keep";
  } else {
    return false;
  }
  return true;
}

void read_options(int argc, char** argv, unit_options& unit, std::vector<std::string>& command, const own_option& own,
                  void (*fail)(const std::string&)) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string error;
    if (take_unit_option(argc, argv, i, unit, error)) {
      if (!error.empty()) fail(error);
      continue;
    }
    if (a == "--") {
      // Everything after "--" belongs to the command, even words that look like shared options.
      for (++i; i < argc; ++i) command.push_back(argv[i]);
      break;
    }
    // Bare words come here too, so own has to deal with anything it does not know. The value
    // function moves this loop's i and must not be kept after the call.
    own(a, [&]() -> std::string {
      if (i + 1 >= argc) {
        fail(a + " needs a value");
        return {};
      }
      return argv[++i];
    });
  }
}

// Later steps overrule earlier ones: defaults, generated data, fixture file or profile, then the
// single options.
bool make_unit_fixture(const unit_options& o, fixture* fx, std::string& error) {
  *fx = default_fixture();
  if (!o.generate.empty() && !generate_fixture(o.generate, fx)) {
    error = "unknown --generate \"" + o.generate + "\"";
    return false;
  }
  if (!o.fixture_file.empty()) {
    if (!o.generate.empty()) {
      error = "--fixture and --generate exclude each other";
      return false;
    }
    // With a fixture file, the profile is handed to the loader instead of being applied here.
    if (!load_fixture(o.fixture_file, fx, &error, o.profile)) return false;
  } else if (!o.profile.empty()) {
    const unit_profile* p = find_profile(o.profile);
    if (p == nullptr) {
      error = "no profile \"" + o.profile + "\" (there are: " + profile_names() + ")";
      return false;
    }
    apply_profile(*p, fx);
  }
  // Tested against 0 because -1 means not given, while 0 is a real setting: a repeat of 0 plays
  // the fixes without end.
  if (o.pvt_interval_ms >= 0) fx->pvt_interval_ms = int(o.pvt_interval_ms);
  if (o.pvt_repeat >= 0) fx->pvt_repeat = o.pvt_repeat;
  if (o.pvt_on) fx->pvt_at_start = true;
  if (o.pvt_from_track) fx->pvt_from_track = true;
  if (o.pvt_deaf) fx->pvt_deaf = true;
  if (o.clock_set == "refuse") fx->clock_set = clock_set_mode::refuse;
  if (o.clock_set == "ignore") fx->clock_set = clock_set_mode::ignore;
  if (o.clock_set == "keep") fx->clock_set = clock_set_mode::keep;
  return true;
}

// Files opened belong to the caller, including a record file already open when the upload fixture
// fails. Existing files are emptied.
bool open_unit_files(const unit_options& o, FILE** record, FILE** upload, std::string& error) {
  *record = nullptr;
  *upload = nullptr;
  if (!o.record_file.empty() && (*record = std::fopen(o.record_file.c_str(), "w")) == nullptr) {
    error = o.record_file + ": cannot write the record file";
    return false;
  }
  if (!o.upload_fixture_file.empty() && (*upload = std::fopen(o.upload_fixture_file.c_str(), "w")) == nullptr) {
    error = o.upload_fixture_file + ": cannot write the upload fixture";
    return false;
  }
  return true;
}

}  // namespace gpssim

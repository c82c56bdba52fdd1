// Shared pieces of the Garmin end-to-end tests: one run of the real zentrek
// against a simulated receiver (gpssim, or the emulated USB unit usbsim
// where it was built) with a fixture from tests/data/e2e,
// the simulator's record of what the host sent, and the error stream with
// the banner taken off (its closing lines carry the version text).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {

inline std::string e2e_data(const std::string& name) { return std::string(ZENTREK_TEST_DATA "/e2e/") + name; }

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The error stream after the banner: the banner ends with the line
// "Pressing any key will return to DOS." and an empty line, then three
// closing lines.
inline std::string after_banner(const std::string& err) {
  const std::string last_fixed = "Pressing any key will return to DOS.\n\n";
  std::size_t at = err.find(last_fixed);
  if (at == std::string::npos) return "<no banner>" + err;
  at += last_fixed.size();
  for (int i = 0; i < 3 && at != std::string::npos; ++i) {
    at = err.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : err.substr(at);
}

// The reminder of every Garmin run, written before the transfers.
inline const std::string reminder = "\nPlease make sure the garmin interface is set to\nGARMIN/GARMIN\n";
inline const std::string all_done = "All done please come again soon\nProgram Terminated.\n\n";

// One run: the simulator started with its options and a record file, the
// program with args and the simulator's terminal, both ended.
struct garmin_run {
  program_result result;
  std::vector<std::string> record;  // lines of the record file
  std::string sim_errors;
};

inline garmin_run run_against(const std::vector<std::string>& sim_options, std::vector<std::string> args,
                              int timeout_seconds = 60) {
  garmin_run run;
  std::vector<std::string> options = sim_options;
  options.insert(options.end(), {"--record", "record.txt"});
  simulator sim(options);
  if (sim.pty().empty()) {
    ADD_FAILURE() << "the simulator did not start: " << sim.error_text();
    return run;
  }
  args.push_back(sim.port_option());
  char here[4096];
  const std::string directory = getcwd(here, sizeof here) ? here : ".";
  run.result = run_zentrek(args, directory, std::nullopt, timeout_seconds);
  sim.stop();
  run.sim_errors = sim.error_text();
  run.record = lines_of(read_file("record.txt"));
  return run;
}

#ifdef USBSIM_BINARY
// One run of zentrek (args, then -Susb: or the port given) on the emulated
// unit with its options, the unit's record read afterwards.
inline garmin_run run_over_usb(std::vector<std::string> unit, const std::vector<std::string>& args,
                               const std::string& port = "-Susb:", int timeout_seconds = 30) {
  unit.insert(unit.end(), {"--record", "record.txt", "--", zentrek_binary()});
  unit.insert(unit.end(), args.begin(), args.end());
  unit.push_back(port);
  garmin_run run;
  char cwd[4096];
  run.result = run_program(USBSIM_BINARY, unit, getcwd(cwd, sizeof cwd) ? cwd : ".", std::nullopt, timeout_seconds);
  run.record = lines_of(read_file("record.txt"));
  return run;
}

#endif

// Record lines of the upload packets only (what the host sent after the
// product request and its acknowledgements).
inline std::vector<std::string> upload_lines(const std::vector<std::string>& record) {
  std::vector<std::string> out;
  for (const std::string& line : record) {
    if (line == "product_request" || line.rfind("ack ", 0) == 0 || line.rfind("command ", 0) == 0) continue;
    out.push_back(line);
  }
  return out;
}

// Record lines of the emulated USB unit's USB layer alone (the session,
// the interface): a serial unit has none of them.
inline bool usb_layer_line(const std::string& line) {
  return line == "claim" || line == "release" || line == "start_session" || line == "start_session ignored" ||
         line.rfind("kernel_driver_", 0) == 0;
}

// The upload lines of either unit without its USB layer's.
inline std::vector<std::string> application_lines(const std::vector<std::string>& record) {
  std::vector<std::string> out;
  for (const std::string& line : upload_lines(record))
    if (!usb_layer_line(line)) out.push_back(line);
  return out;
}

// Reading the simulator's record lines ("KIND NAME=VALUE ..."): the word
// that starts at `at`, and the value that starts there, a quoted one with
// its padding kept and its \xNN escapes undone; each moves `at` past what it
// read (a word also past the blank after it).
inline std::string word_at(const std::string& line, std::size_t& at) {
  const std::size_t end = std::min(line.find(' ', at), line.size());
  std::string word = line.substr(at, end - at);
  at = end < line.size() ? end + 1 : end;
  return word;
}

inline std::string record_value(const std::string& line, std::size_t& at) {
  std::string value;
  if (at < line.size() && line[at] == '"') {
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 3 < line.size() && line[at + 1] == 'x') {
        value += static_cast<char>(std::strtol(line.substr(at + 2, 2).c_str(), nullptr, 16));
        at += 3;
      } else {
        value += line[at];
      }
    }
    ++at;  // the closing quote
  } else {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    value = line.substr(at, end - at);
    at = end;
  }
  return value;
}

// The value of NAME= in a decoded record line, or "<no NAME>".
inline std::string record_field(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=";
  std::size_t at = line.find(key);
  if (at == std::string::npos) return "<no " + name + ">";
  at += key.size();
  return record_value(line, at);
}

// A test name from a case of a unit profile: the profile's name with its
// hyphens made underscores, which test names cannot hold.
template <class profile_case>
std::string profile_test_name(const ::testing::TestParamInfo<profile_case>& info) {
  std::string name = info.param.profile;
  for (char& ch : name) ch = ch == '-' ? '_' : ch;
  return name;
}

// Waits until the record file holds the line, at most ten seconds.
inline bool record_shows(const std::string& line) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    for (const std::string& l : lines_of(read_file("record.txt")))
      if (l == line) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline int count_of(const std::vector<std::string>& lines, const std::string& wanted) {
  int n = 0;
  for (const std::string& line : lines) n += line == wanted ? 1 : 0;
  return n;
}

}  // namespace zentrek::testing

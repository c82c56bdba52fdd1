// Shared pieces of the Garmin end-to-end tests: one run of the real zentrek
// against a simulated receiver (gpssim) with a fixture from tests/data/e2e,
// the simulator's record of what the host sent, and the error stream with
// the banner taken off (its closing lines carry the version text).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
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

inline int count_of(const std::vector<std::string>& lines, const std::string& wanted) {
  int n = 0;
  for (const std::string& line : lines) n += line == wanted ? 1 : 0;
  return n;
}

}  // namespace zentrek::testing

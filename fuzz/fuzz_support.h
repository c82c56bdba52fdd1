// Shared set-up of the fuzz targets: a private working directory (the
// program writes deg.cap, nmea.log and its output files in the current
// directory), the program's streams sent to /dev/null, every piece of
// program state put back before each input, and the fake line and console
// of the tests in place of the real ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/fakes.h"

namespace zentrek::fuzzing {

// Once per process: rounding mode, standard input from /dev/null (nothing
// may wait on a terminal), a fresh temporary directory.
void fuzz_init();

// For one input: the temporary directory, emptied, as working directory; the
// one before comes back at the end (libFuzzer's own paths, corpus and
// artifacts, are relative to it).
class in_work_directory {
 public:
  in_work_directory();
  ~in_work_directory();
  in_work_directory(const in_work_directory&) = delete;
  in_work_directory& operator=(const in_work_directory&) = delete;

 private:
  int previous_;
};

// The private working directory (absolute).
const std::string& work_directory();

// Removes every file in the working directory.
void clean_work_directory();

// Writes bytes to a file in the working directory.
void write_bytes(const char* name, const uint8_t* data, std::size_t size);

// One run's state: settings, serial state, tables, record writers and frame
// reader put back to their start values; streams to /dev/null; a fresh fake
// console (its clock ends every wait with a key press once key_at seconds
// have passed) and a fresh fake line.
class fuzz_run {
 public:
  explicit fuzz_run(long key_at_seconds = 31);
  ~fuzz_run();
  fuzz_run(const fuzz_run&) = delete;
  fuzz_run& operator=(const fuzz_run&) = delete;

  // Selects and installs the fake line as start-up does.
  void open_line();
  // From now on every complete frame the program sends is acknowledged.
  void acknowledge_frames();
  // Queues received bytes.
  void receive(const uint8_t* data, std::size_t size);

  testing::fake_console keyboard;
  testing::fake_line::shared line;

 private:
  void watch(uint8_t b);
  int state_ = 0;
  uint8_t id_ = 0;
};

// Runs f; true when it returned, false when the program ended through
// finish.
bool run_guarded(const std::function<void()>& f);

}  // namespace zentrek::fuzzing

// Shared set-up of the fuzz targets: a private working directory (the
// program writes deg.cap, nmea.log and its output files in the current
// directory), a fake serial line that plays the input's bytes, and one run's
// state built afresh for every input: a run context whose streams go to
// /dev/null, the fake console of the tests as its keyboard, a Garmin link
// over the fake line.  The program keeps no state of its own between runs:
// whatever an input leaves behind goes with its fuzz_run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "driver/run_context.h"
#include "link/garmin_link.h"
#include "model/records.h"
#include "modes/modes.h"
#include "serial/serial.h"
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

// A serial line that plays the bytes queued on it and keeps nothing of what
// the program sends.  Left alone it answers nothing; once told to, it
// acknowledges every complete frame the program sends, and can answer a
// product request with a product record as well.
class fuzz_line final : public serial_port {
 public:
  // Queues received bytes.
  void receive(const uint8_t* data, std::size_t size);
  // From now on every complete frame sent is acknowledged; with product,
  // the acknowledgement of a product request is followed by that product
  // record.
  void acknowledge_frames();
  void answer_product_request(const model::product_record& product);

  int get_byte() override;
  void put_byte(uint8_t b) override;
  void put_bytes(const uint8_t* bytes, std::size_t n) override;
  void restore(std::FILE* error) override;

  // Bytes the program sent.
  std::size_t bytes_sent() const { return sent_; }

 private:
  void watch(uint8_t b);
  void queue_packet(uint8_t id, const uint8_t* data, std::size_t size);
  std::deque<uint8_t> incoming_;
  std::size_t sent_ = 0;
  bool acknowledging_ = false;
  bool answer_product_ = false;
  model::product_record product_;
  int state_ = 0;
  uint8_t id_ = 0;
};

// One run's state, fresh for each input: the fake console (its clock ends
// every wait with a key press once key_at seconds have passed), the fake
// line, a run context on them with every stream to /dev/null, and the
// Garmin link over the line (prompts naming COM1).
class fuzz_run {
 public:
  explicit fuzz_run(long key_at_seconds = 31);
  ~fuzz_run();
  fuzz_run(const fuzz_run&) = delete;
  fuzz_run& operator=(const fuzz_run&) = delete;

  // Makes the fake line the run's port, as start-up makes the real one.
  void open_line();

  mode_io io();
  garmin_link& link();

  // Runs f; true when it returned, false when the run ended through finish
  // (the ending then performed as the program performs it: message, output
  // and input closed, capture closed, port restored, keyboard restored).
  bool guarded(const std::function<void()>& f);

  testing::fake_console keyboard;
  fuzz_line line;
  run_context context;

 private:
  std::unique_ptr<garmin_link> link_;
};

}  // namespace zentrek::fuzzing

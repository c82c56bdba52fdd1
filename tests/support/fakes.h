// Test twins of the two seams: a fake serial line that plays scripted bytes
// and records what the program wrote, and a fake console whose clock a test
// moves and whose keyboard a test presses.  Also a run fixture that points
// the program's streams at memory and catches its ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "link/garmin_link.h"
#include "modes/modes.h"
#include "serial/serial.h"

namespace zentrek::testing {

// A line whose received bytes a test queues and whose sent bytes it reads.
// on_write, when set, sees every byte the program sends (a scripted peer can
// answer from it by queueing bytes).  It stands at the serial operations, in
// place of the real line and its buffer.
class fake_line final : public serial_port {
 public:
  struct shared {
    std::deque<uint8_t> incoming;
    std::vector<uint8_t> sent;
    std::function<void(uint8_t)> on_write;
    std::size_t writes = 0;  // calls that sent bytes
  };

  explicit fake_line(shared* s) : s_(s) {}
  int get_byte() override {
    if (s_->incoming.empty()) return -1;
    const int b = s_->incoming.front();
    s_->incoming.pop_front();
    return b;
  }
  void put_byte(uint8_t b) override {
    s_->sent.push_back(b);
    ++s_->writes;
    if (s_->on_write) s_->on_write(b);
  }
  void put_bytes(const uint8_t* bytes, std::size_t n) override {
    ++s_->writes;
    for (std::size_t i = 0; i < n; ++i) {
      s_->sent.push_back(bytes[i]);
      if (s_->on_write) s_->on_write(bytes[i]);
    }
  }
  void restore(std::FILE* error) override {
    std::fputs("\nProgram Terminated.\n\n", error);
    std::fflush(error);
  }

 private:
  shared* s_;
};

// A console with a clock that moves only when the program waits (idle) or
// when the test moves it.
class fake_console final : public console {
 public:
  bool key_waiting() override {
    ++key_checks;
    if (key_after_checks >= 0 && key_checks > key_after_checks) return true;
    if (key_at_time >= 0 && now_us / 1000000 >= key_at_time) return true;
    return key_pressed || signal_came;
  }
  bool interrupted() override { return signal_came; }
  std::time_t clock() override { return static_cast<std::time_t>(start + now_us / 1000000); }
  int64_t milliseconds() override { return static_cast<int64_t>(start) * 1000 + now_us / 1000; }
  void idle(long microseconds) override {
    ++idles;
    now_us += microseconds;
    if (on_idle) on_idle();
  }
  int read_key() override {
    if (keys.empty()) return -1;
    const int c = static_cast<unsigned char>(keys.front());
    keys.erase(keys.begin());
    return c;
  }
  void clear_screen() override { ++screen_clears; }
  void restore() override { ++restores; }

  void advance(long seconds) { now_us += static_cast<long long>(seconds) * 1000000; }

  std::time_t start = 852465789;   // Sun Jan  5 12:03:09 1997 UTC
  long long now_us = 0;            // time since start
  bool key_pressed = false;
  bool signal_came = false;
  long key_after_checks = -1;      // press a key once this many checks have passed
  long long key_at_time = -1;      // press a key at this many seconds after start
  long key_checks = 0;
  long idles = 0;
  int screen_clears = 0;
  int restores = 0;
  std::string keys;                // what read_key returns, in order
  std::function<void()> on_idle;
};

// A run's context with its error stream, output and screen in memory and
// the fake console as keyboard.  run() calls a piece of the program and
// ends the run as the program does when it ends.
class program_fixture {
 public:
  program_fixture();
  ~program_fixture();
  program_fixture(const program_fixture&) = delete;
  program_fixture& operator=(const program_fixture&) = delete;

  // Puts the fake line in place as the run's serial line.
  void open_line();

  // Runs f; returns the exit status when it ended through finish (after the
  // ending: files closed, line restored), -1 when it returned.
  int run(const std::function<void()>& f);

  std::string error_text();
  std::string output_text();
  std::string screen_text();

  std::FILE* error() const { return error_; }
  std::FILE* output() const { return context.output.get(); }
  std::FILE* screen() const { return screen_; }
  mode_io io() { return mode_io{error_, screen_, context.output, context.input, keyboard}; }
  // A Garmin link over the fake line, prompts naming COM1.
  garmin_link& link();

  fake_console keyboard;
  fake_line::shared line;
  run_context context;

 private:
  FILE* error_ = nullptr;
  FILE* output_ = nullptr;
  FILE* screen_ = nullptr;
  std::unique_ptr<fake_line> port_;
  std::unique_ptr<garmin_link> link_;
};

// Reads a whole file; empty when it is missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Makes a fresh empty directory under the test's working directory and
// changes into it for the fixture's life (the program writes deg.cap and
// nmea.log in the current directory).
class scratch_directory {
 public:
  explicit scratch_directory(const std::string& name);
  ~scratch_directory();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace zentrek::testing

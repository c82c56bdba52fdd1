// Test twins of the two seams: a fake serial line that plays scripted bytes
// and records what the program wrote, and a fake console whose clock a test
// moves and whose keyboard a test presses.  Also a run fixture that points
// the program's streams at memory and catches its ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "serial/serial.h"

namespace zentrek::testing {

// A line whose received bytes a test queues and whose sent bytes it reads.
// on_write, when set, sees every byte the program sends (a scripted peer can
// answer from it by calling receive()).
class fake_line final : public line_device {
 public:
  struct shared {
    std::deque<uint8_t> incoming;
    std::vector<uint8_t> sent;
    std::function<void(uint8_t)> on_write;
  };

  explicit fake_line(shared* s) : s_(s) {}
  std::size_t read_some(uint8_t* dst, std::size_t max) override {
    std::size_t n = 0;
    while (n < max && !s_->incoming.empty()) {
      dst[n++] = s_->incoming.front();
      s_->incoming.pop_front();
    }
    return n;
  }
  void write_byte(uint8_t b) override {
    s_->sent.push_back(b);
    if (s_->on_write) s_->on_write(b);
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

// Points the error stream, the output stream and the screen at memory, puts
// the fake console and a fake line in place, and resets the program state.
// run() calls a piece of the program and catches its ending.
class program_fixture {
 public:
  program_fixture();
  ~program_fixture();
  program_fixture(const program_fixture&) = delete;
  program_fixture& operator=(const program_fixture&) = delete;

  // Selects and installs the fake line, as start-up does.
  void open_line();

  // Runs f; returns the exit status when it ended through finish, -1 when it
  // returned.
  int run(const std::function<void()>& f);

  std::string error_text();
  std::string output_text();
  std::string screen_text();

  fake_console keyboard;
  fake_line::shared line;

 private:
  FILE* error_ = nullptr;
  FILE* output_ = nullptr;
  FILE* screen_ = nullptr;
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

// The console of a real run: standard input as the keyboard (a terminal is
// put in non-canonical, no-echo mode so one key counts, without Enter), the
// system clock, and an ANSI clear for a terminal screen.  SIGINT, SIGTERM and
// SIGHUP end a wait as a key press does; which of them came is kept.
#pragma once

#include <termios.h>

#include <cstdio>
#include <functional>

#include "ground/console.h"

namespace zentrek {

// True once SIGINT, SIGTERM or SIGHUP has come (after a posix_console has
// installed its handlers).
bool stop_signal_received();
// The signal that came first, 0 before any.
int stop_signal_number();

class posix_console final : public console {
 public:
  // screen is where clear_screen clears (only when it is a terminal).
  explicit posix_console(std::FILE* screen);
  ~posix_console() override;
  posix_console(const posix_console&) = delete;
  posix_console& operator=(const posix_console&) = delete;

  bool key_waiting() override;
  bool interrupted() override;
  int stop_signal() override;
  std::time_t clock() override;
  int64_t milliseconds() override;
  void idle(long microseconds) override;
  int read_key() override;
  void clear_screen() override;
  void restore() override;

  // The descriptor of the serial line that idle also waits on (-1 when
  // there is none, or the line has hung up), asked afresh at every wait.
  void watch_line(std::function<int()> line_fd) { line_fd_ = std::move(line_fd); }

 private:
  // Looks at standard input without waiting: a byte read from a pipe or file
  // is kept as the pending key; end of input means no key will come.
  void look_at_keyboard();

  bool terminal_ = false;        // standard input is a terminal
  bool terminal_changed_ = false;
  termios saved_{};
  bool keyboard_closed_ = false;  // end of input, or no standard input at all
  int pending_key_ = -1;          // a byte already taken from a pipe
  std::FILE* screen_;
  std::function<int()> line_fd_;
};

}  // namespace zentrek

// The console of a real run: standard input as the keyboard (a terminal is
// put in non-canonical, no-echo mode so one key counts, without Enter), the
// system clock, and an ANSI clear for a terminal screen.  SIGINT, SIGTERM and
// SIGHUP count as a key press.
#pragma once

#include <termios.h>

#include "driver/console.h"

namespace zentrek {

class posix_console final : public console {
 public:
  posix_console();
  ~posix_console() override;
  posix_console(const posix_console&) = delete;
  posix_console& operator=(const posix_console&) = delete;

  bool key_waiting() override;
  bool interrupted() override;
  std::time_t clock() override;
  void idle(long microseconds) override;
  int read_key() override;
  void clear_screen() override;
  void restore() override;

 private:
  // Looks at standard input without waiting: a byte read from a pipe or file
  // is kept as the pending key; end of input means no key will come.
  void look_at_keyboard();

  bool terminal_ = false;        // standard input is a terminal
  bool terminal_changed_ = false;
  termios saved_{};
  bool keyboard_closed_ = false;  // end of input, or no standard input at all
  int pending_key_ = -1;          // a byte already taken from a pipe
};

// The console of the running program, created at first use.
posix_console& system_console();

}  // namespace zentrek

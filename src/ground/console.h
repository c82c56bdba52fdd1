// The keyboard, the clock and the screen, as the waiting loops see them.
// The protocol code reaches the operator only through this interface, handed
// to it by its caller; the program uses the POSIX console, tests a fake whose
// clock they move.
#pragma once

#include <cstdint>
#include <ctime>

namespace zentrek {

class console {
 public:
  virtual ~console() = default;

  // True when a key has been pressed (or a terminating signal has come).
  // The key is left unread.
  virtual bool key_waiting() = 0;

  // True when a terminating signal (SIGINT, SIGTERM, SIGHUP) has come.
  virtual bool interrupted() = 0;

  // The number of the terminating signal that came, 0 when none did (or
  // the console cannot tell which).
  virtual int stop_signal() { return 0; }

  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::time_t clock() = 0;

  // Milliseconds of a clock that only moves forward, for rates and the
  // pace of a progress line.
  virtual int64_t milliseconds() { return static_cast<int64_t>(clock()) * 1000; }

  // Waits at most the given number of microseconds, returning early when the
  // serial line has bytes or a key is pressed.  Waiting loops call this
  // whenever the line has nothing for them, so that no loop spins.
  virtual void idle(long microseconds) = 0;

  // Reads one character from the keyboard, waiting for it; -1 when no key
  // will ever come (end of input).
  virtual int read_key() = 0;

  // Clears the text screen (only when standard output is a terminal).
  virtual void clear_screen() = 0;

  // Puts the terminal back as it was at start; safe to call more than once.
  virtual void restore() = 0;
};

// Length of one wait slice of the Garmin and sort loops.
constexpr long idle_slice_us = 200000;

}  // namespace zentrek

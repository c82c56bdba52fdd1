// The program's only way out.  A routine that meets a fault calls finish
// with its literal text; finish unwinds to the driver, which alone knows the
// order of the ending (message, files, port, terminal, status).  An
// in-process test catches the same unwinding and reads its text and status.
//
// The ground floor: the ending, the console seam, the output and input
// files, the calendar.  Follows POSIX (termios for the console, rename(2)
// and O_TMPFILE for outputs).  Known limits: one console; the calendar is
// the proleptic Gregorian one in universal time, without leap seconds.
#pragma once

#include <string>
#include <string_view>

namespace zentrek {

class console;

enum class exit_status : int {
  done = 0,    // the run did its job (or the operator ended the NMEA logger)
  failed = 1,  // an error, or an operator's key or signal that cut work short
};

// What finish throws: the text for the error stream (written unchanged, no
// line break added) and the status the run ends with.
struct run_ending {
  std::string text;
  exit_status status = exit_status::failed;
};

// Thrown once the ending is done: main returns its status.
struct program_end {
  int status;
};

// Ends the run with text.  Never returns.
[[noreturn]] void finish(std::string_view text, exit_status status = exit_status::failed);

// Ends the run with "Stopped by signal TERM" (INT, HUP) when a signal has
// asked it to stop.  Called by loops that run long without waiting on the
// keyboard.
void check_interrupt(console& keyboard);

// What ends a wait that the operator cut short: "key pressed" for a key,
// "Stopped by signal TERM" (INT, HUP) for a signal.
std::string stop_text(console& keyboard);

// "TERM", "INT", "HUP" (else the number).
std::string signal_name(int signal_number);

}  // namespace zentrek

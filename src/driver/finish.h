// The program's only way out.
#pragma once

#include <string_view>

namespace zentrek {

enum class exit_status : int {
  done = 0,    // the run did its job (or the operator ended the NMEA logger)
  failed = 1,  // an error, or an operator's key or signal that cut work short
};

// Thrown by finish once everything is put back; main catches it and returns
// its status, and an in-process test catches it to read the ending.
struct program_end {
  int status;
};

// Ends the program: writes text to the error stream unchanged (no line break
// added), closes the output and input files, releases the receive buffer,
// restores the serial port (which adds "\nProgram Terminated.\n\n"), puts the
// terminal back and throws program_end.  Never returns.
[[noreturn]] void finish(std::string_view text, exit_status status = exit_status::failed);

// Ends the program with "key pressed" when a signal has asked it to stop.
// Called by loops that run long without waiting on the keyboard.
void check_interrupt();

}  // namespace zentrek

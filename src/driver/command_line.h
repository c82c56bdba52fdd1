// The program's entry: defaults, the two passes over the arguments, the
// serial port, the run mode, the ending.
#pragma once

namespace zentrek {

// The whole run; returns the exit status (0 done, 1 failed).
int run_program(int argc, char** argv);

}  // namespace zentrek

// Running the built program as a user would: its own process, standard
// input from /dev/null, its own scratch directory, and a pseudo-terminal in
// place of a serial port.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zentrek::testing {

// A pseudo-terminal pair; the program is given the slave's path with -S, so
// no run touches the machine's serial ports.  The master stays open (and
// silent) for the test's life.
class pseudo_terminal {
 public:
  pseudo_terminal();
  ~pseudo_terminal();
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

 private:
  int master_ = -1;
  std::string slave_path_;
};

struct program_result {
  int status = -1;     // exit status; -1 when the program did not exit normally
  std::string error;   // everything written to the error stream
  std::string output;  // everything written to standard output
};

// Runs the program with args in directory dir.  When stop_after is not
// empty and the error stream has shown it, the program is sent SIGTERM (as
// an operator ends a wait) so that a run that would wait on the silent line
// for ever ends there; at_stop, when given, sees the running process just
// before.  With stdin_closed the program starts with descriptor 0 closed
// (else standard input is /dev/null).
struct run_options {
  std::string stop_after;
  std::function<void(pid_t)> at_stop;
  bool stdin_closed = false;
};
program_result run_program_in(const std::string& dir, const std::vector<std::string>& args,
                              const run_options& options);
program_result run_program_in(const std::string& dir, const std::vector<std::string>& args,
                              const std::string& stop_after = "");

// A fresh empty directory under the working directory, named after the test.
std::string fresh_directory(const std::string& name);

}  // namespace zentrek::testing

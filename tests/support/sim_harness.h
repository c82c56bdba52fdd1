// End-to-end helpers: start the receiver simulator (gpssim) on a
// pseudo-terminal, and run the real zentrek program against it as a user
// would, with its own working directory, standard input and time limit.
// Paths of the two programs come from GPSSIM_BINARY and ZENTREK_BINARY,
// the compile definitions of every test program (the support library itself
// is built without them, so the functions that name them stay inline here).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zentrek::testing {

// What a finished program left behind.  status is the exit status, 128 + n
// when signal n ended it, and -1 when it overran its time limit (it was then
// killed).
struct program_result {
  int status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

#if defined(ZENTREK_BINARY) && defined(GPSSIM_BINARY)
// Paths of the two built programs.
inline std::string zentrek_binary() { return ZENTREK_BINARY; }
inline std::string gpssim_binary() { return GPSSIM_BINARY; }
#endif

// A running gpssim serving on a pseudo-terminal.  The constructor starts it
// with the given options (never "--" and a command) and waits for the
// terminal's path; the destructor stops it.
class simulator {
 public:
  simulator(const std::vector<std::string>& options, const std::string& binary);
#if defined(GPSSIM_BINARY)
  explicit simulator(const std::vector<std::string>& options) : simulator(options, gpssim_binary()) {}
#endif
  ~simulator();
  simulator(const simulator&) = delete;
  simulator& operator=(const simulator&) = delete;

  // The slave side's path, e.g. /dev/pts/7; empty when the start failed.
  const std::string& pty() const { return pty_; }
  // "-S" followed by the path: the zentrek option that selects it.
  std::string port_option() const { return "-S" + pty_; }

  // Ends it with SIGTERM and returns its exit status (later calls return
  // the same).
  int stop();
  // What it wrote on its error stream so far (fault notes, the seed).
  std::string error_text() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int stdout_fd_ = -1;
  std::string pty_;
  std::string err_path_;
};

// The host's side of the simulator's terminal, opened raw, for tests that
// speak to the simulator byte by byte instead of through zentrek.
class pty_line {
 public:
  explicit pty_line(const std::string& path);
  ~pty_line();
  pty_line(const pty_line&) = delete;
  pty_line& operator=(const pty_line&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void send(const std::vector<unsigned char>& bytes);
  // Reads until count bytes have come or timeout_ms has passed; returns
  // what came.
  std::vector<unsigned char> receive(std::size_t count, int timeout_ms = 5000);
  // Reads whatever comes until the line has been quiet for quiet_ms.
  std::vector<unsigned char> receive_until_quiet(int quiet_ms = 200);

 private:
  int fd_ = -1;
};

// Runs a program with arguments (not counting the program itself) in a
// working directory, feeding stdin_bytes on its standard input (then end of
// file), or /dev/null when there are none, for at most timeout_seconds.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_directory,
                           const std::optional<std::string>& stdin_bytes = std::nullopt,
                           int timeout_seconds = 60);

#if defined(ZENTREK_BINARY)
// run_program with the built zentrek.
inline program_result run_zentrek(const std::vector<std::string>& args, const std::string& working_directory,
                                  const std::optional<std::string>& stdin_bytes = std::nullopt,
                                  int timeout_seconds = 60) {
  return run_program(zentrek_binary(), args, working_directory, stdin_bytes, timeout_seconds);
}
#endif

}  // namespace zentrek::testing

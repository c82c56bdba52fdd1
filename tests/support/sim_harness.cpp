/*
 * Runs programs as child processes and talks to them over pipes and pseudo-terminals. A simulator
 * stays in the background and names its terminal in its first line of output; a pty_line can open
 * that path and exchange raw bytes with it. run_program instead sees one program through to its
 * end, feeding its input and gathering both outputs. Failures come back as empty results, short
 * reads or a status of -1, not as exceptions.
 */
#include "support/sim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zentrek::testing {

namespace {

// A death by signal becomes 128 plus its number, as shells report it: SIGTERM, 15, gives 143.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The pointers lead into the strings of args, which must outlive the result and stay unchanged.
// execv needs the closing null.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The error stream goes to a temporary file and not a pipe, so the simulator can never block on
// text nobody reads. If anything fails, pty_ is left without a path.
simulator::simulator(const std::vector<std::string>& options, const std::string& binary) {
  char tmpl[] = "/tmp/gpssim-err-XXXXXX";
  const int err_fd = mkstemp(tmpl);
  err_path_ = tmpl;
  int out_pipe[2];
  if (err_fd < 0 || pipe(out_pipe) != 0) return;
  std::vector<std::string> args{binary};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = fork();
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_fd, 2);
    close(out_pipe[0]);
    std::vector<char*> argv = argv_of(args);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process. 127 is the
    // shell's status for a command that could not be run.
    _exit(127);
  }
  // While the parent held this write end, the loop below could not see end of file if the child
  // died early.
  close(out_pipe[1]);
  close(err_fd);
  stdout_fd_ = out_pipe[0];
  if (pid_ < 0) return;
  // The first line of its output is the terminal's path.
  std::string line;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    // Worked out afresh each round, so output arriving in pieces cannot stretch the 10 seconds.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {stdout_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = read(stdout_fd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  if (line.find('\n') != std::string::npos) pty_ = line.substr(0, line.find('\n'));
}

simulator::~simulator() {
  stop();
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (!err_path_.empty()) unlink(err_path_.c_str());
}

// May be called again, as the destructor does: once the child is reaped pid_ is -1, so no signal
// reaches a reused process number and the stored status is returned.
int simulator::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = decode_status(status);
    pid_ = -1;
  }
  return status_;
}

std::string simulator::error_text() const { return slurp(err_path_); }

pty_line::pty_line(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct termios t;
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
}

pty_line::~pty_line() {
  if (fd_ >= 0) close(fd_);
}

// Goes on after partial writes and interruptions. Any other error silently drops the rest.
void pty_line::send(const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

std::vector<unsigned char> pty_line::receive(std::size_t count, int timeout_ms) {
  std::vector<unsigned char> got;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (fd_ >= 0 && got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    unsigned char buf[512];
    // Never takes more than is still wanted, leaving later bytes for the next call.
    const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// The quiet time starts again after each read, so a peer that keeps sending holds this loop for as
// long as it does.
std::vector<unsigned char> pty_line::receive_until_quiet(int quiet_ms) {
  std::vector<unsigned char> got;
  for (;;) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, quiet_ms) <= 0) break;
    unsigned char buf[512];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_directory, const std::optional<std::string>& stdin_bytes,
                           int timeout_seconds) {
  program_result result;
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if ((stdin_bytes && pipe(in_pipe) != 0) || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdin_bytes) {
      dup2(in_pipe[0], 0);
      // Holding its own copy of the write end would keep the program from ever seeing the end of
      // its input.
      close(in_pipe[1]);
    } else {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv = argv_of(argv_text);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  int in_fd = -1;
  std::size_t in_offset = 0;
  if (stdin_bytes) {
    close(in_pipe[0]);
    in_fd = in_pipe[1];
    // A blocking write of a large input could hang here while the program itself waits for its
    // full output pipe to be drained.
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    // Empty input is closed at once, so the program reads end of file from a pipe; absent input
    // means /dev/null.
    if (stdin_bytes->empty()) {
      close(in_fd);
      in_fd = -1;
    }
  }
  if (pid < 0) return result;
  // Applies to the whole test process and stays set. The write then fails with an error, which
  // closes in_fd below.
  signal(SIGPIPE, SIG_IGN);  // a program that ends before reading its input
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // Runs until both outputs are closed, which a surviving grandchild holding them can delay up to
  // the deadline.
  while (out_fd >= 0 || err_fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // Finished descriptors are -1, which poll skips, leaving their revents zero.
    struct pollfd p[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(p, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      // A hang-up counts as readable, because the last bytes and the end of file are still to be
      // fetched.
      if (fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
    if (in_fd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, stdin_bytes->data() + in_offset, stdin_bytes->size() - in_offset);
      if (n > 0) in_offset += static_cast<std::size_t>(n);
      if (n < 0 || in_offset >= stdin_bytes->size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // A program that closed its outputs but still reads input gets its end of file here, before the
  // wait below.
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The kill after a timeout would otherwise show as 128 + 9 = 137, like a program that died by
  // itself.
  result.status = result.timed_out ? -1 : decode_status(status);
  return result;
}

}  // namespace zentrek::testing

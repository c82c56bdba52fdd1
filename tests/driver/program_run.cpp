/*
 * Forks the program with its standard output and error on two pipes, then gathers both through one
 * poll loop until each reaches end of file. Only then is the child reaped, so its last words are
 * in the result along with its exit status. Inside the loop the error text collected so far also
 * decides when the child is asked to stop.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace zentrek::testing {

pseudo_terminal::pseudo_terminal() {
  // O_NOCTTY keeps the pair from becoming the test's controlling terminal; O_CLOEXEC keeps the
  // master out of the program started later.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ptsname(master_);
  if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
  slave_path_ = name;
}

pseudo_terminal::~pseudo_terminal() {
  if (master_ >= 0) close(master_);
}

std::string fresh_directory(const std::string& name) {
  char here[PATH_MAX];
  const std::string base = getcwd(here, sizeof here) ? here : ".";
  const std::string path = base + "/scratch-driver-" + name;
  const std::string remove = "rm -rf '" + path + "'";
  if (std::system(remove.c_str()) != 0) {}
  mkdir(path.c_str(), 0777);
  return path;
}

program_result run_program_in(const std::string& dir, const std::vector<std::string>& args,
                              const std::string& stop_after) {
  run_options options;
  options.stop_after = stop_after;
  return run_program_in(dir, args, options);
}

program_result run_program_in(const std::string& dir, const std::vector<std::string>& args,
                              const run_options& options) {
  const std::string& stop_after = options.stop_after;
  int error_pipe[2];
  int output_pipe[2];
  // Close-on-exec drops the original pipe ends at execv, while the copies made by dup2 lack the
  // flag and stay open as descriptors 1 and 2.
  if (pipe2(error_pipe, O_CLOEXEC) != 0 || pipe2(output_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  std::vector<char*> argv;
  std::string program = ZENTREK_BINARY;
  argv.push_back(program.data());
  // argv holds pointers into program and copies, so neither may change or go away before execv.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (chdir(dir.c_str()) != 0 || null_fd < 0) _exit(127);
    if (options.stdin_closed) {
      close(STDIN_FILENO);
    } else {
      dup2(null_fd, STDIN_FILENO);
    }
    dup2(output_pipe[1], STDOUT_FILENO);
    dup2(error_pipe[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's write ends must go, or read would never return 0 and the loop would last until
  // the timeout.
  close(error_pipe[1]);
  close(output_pipe[1]);

  program_result result;
  bool stopped = false;
  pollfd fds[2] = {{error_pipe[0], POLLIN, 0}, {output_pipe[0], POLLIN, 0}};
  std::string* texts[2] = {&result.error, &result.output};
  int open_count = 2;
  while (open_count > 0) {
    // A guard against a program that never ends, not a measure of speed.
    const int ready = poll(fds, 2, 60000);
    // The 60 seconds start again at every poll, so they limit silence, not the whole run. A child
    // killed here leaves status at -1.
    if (ready == 0) {
      kill(child, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
    // Searching all the text so far finds a marker split between two reads. Reading goes on after
    // SIGTERM to catch the closing messages.
    if (!stopped && !stop_after.empty() && result.error.find(stop_after) != std::string::npos) {
      if (options.at_stop) options.at_stop(child);
      kill(child, SIGTERM);
      stopped = true;
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

}  // namespace zentrek::testing

// zentrek started in a process of its own with its standard input on a
// descriptor the test holds (a pipe, or the slave side of a
// pseudo-terminal), so that a key comes when the test chooses.  Standard
// output and the error stream go to files in the current directory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_harness.h"

namespace zentrek::testing {

class keyed_zentrek {
 public:
  // runner, when given, is a program with its options that runs zentrek
  // (the emulated USB unit: usbsim ... --); signals go to it, and it passes
  // them on.
  keyed_zentrek(const std::vector<std::string>& args, int stdin_fd, const char* stdout_file = "stdout.txt",
                const char* stderr_file = "stderr.txt", const std::vector<std::string>& runner = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // a pseudo-terminal on standard input may become its terminal
      dup2(stdin_fd, 0);
      const int out = open(stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = open(stderr_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<std::string> text = runner;
      text.push_back(zentrek_binary());
      text.insert(text.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& t : text) argv.push_back(t.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~keyed_zentrek() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  keyed_zentrek(const keyed_zentrek&) = delete;
  keyed_zentrek& operator=(const keyed_zentrek&) = delete;

  bool started() const { return pid_ > 0; }

  // A signal to the program, as a user or the system would send it.
  void send(int signal_number) { kill(pid_, signal_number); }

  // The exit status once the program has ended (128 + the signal when a
  // signal ended it), or -1 when it has not ended within the limit.
  int wait_for_end(int limit_s) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace zentrek::testing

// The progress line of a download: on a terminal it is drawn and erased; on
// a pipe (every other end-to-end test) the error stream holds none of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

// Runs zentrek (or the program given, which runs it) with its error stream
// on a pseudo-terminal (standard input on /dev/null, standard output
// discarded) and returns what the terminal showed.
std::string error_on_a_terminal(const std::vector<std::string>& args, std::string binary = zentrek_binary()) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "<no pty>";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(slave, 2);
    close(master);
    std::vector<char*> argv;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return shown;
}

TEST(ProgressLine, IsDrawnAndErasedOnATerminal) {
  scratch_directory dir("e2e-progress-terminal");
  simulator sim({"--fixture", e2e_data("receiver.txt")});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const std::string shown = error_on_a_terminal({"-W", "out.txt", sim.port_option()});
  // The first of the six waypoints is always drawn; the line is erased at
  // the end of the transfer, before the closing text.
  EXPECT_NE(shown.find("\rwaypoints 1 of 6, "), std::string::npos) << shown;
  const std::size_t erased = shown.find("\r\033[K");
  ASSERT_NE(erased, std::string::npos) << shown;
  EXPECT_LT(erased, shown.find("All done please come again soon")) << shown;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
}

#ifdef USBSIM_BINARY
// The same over USB, with the emulated USB unit holding the same receiver.
TEST(ProgressLine, IsDrawnAndErasedOnATerminalOverUsb) {
  scratch_directory dir("e2e-progress-terminal-usb");
  const std::string shown = error_on_a_terminal(
      {"--fixture", e2e_data("receiver.txt"), "--", zentrek_binary(), "-W", "out.txt", "-Susb:"}, USBSIM_BINARY);
  EXPECT_NE(shown.find("\rwaypoints 1 of 6, "), std::string::npos) << shown;
  const std::size_t erased = shown.find("\r\033[K");
  ASSERT_NE(erased, std::string::npos) << shown;
  EXPECT_LT(erased, shown.find("All done please come again soon")) << shown;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
}
#endif

TEST(ProgressLine, IsNotWrittenToAPipe) {
  scratch_directory dir("e2e-progress-pipe");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err.find('\r'), std::string::npos);
  EXPECT_EQ(run.result.err.find("waypoints 1 of"), std::string::npos);
}

}  // namespace
}  // namespace zentrek::testing

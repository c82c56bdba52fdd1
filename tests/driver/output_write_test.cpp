// A run whose records could not reach their file has not done its job: a
// full disk must not end with a plain "All done".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "program_run.h"
#include "support/fakes.h"

namespace zentrek::testing {
namespace {

// One waypoint on WGS 84, converted onto the same datum: enough text that
// nothing is written before the end of the run.
const std::string one_waypoint =
    "W  HOME   N51 28.6687 W000 00.0885 Sun Dec 31 00:00:00 1989 GREENWICH\n";

TEST(OutputWrite, FullDiskFailsTheRunAndNamesTheFile) {
  const std::string dir = fresh_directory("output-full-disk");
  write_file(dir + "/in.txt", one_waypoint);
  const program_result r = run_program_in(dir, {"-S/nonexistent/tty", "-X100", "in.txt", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  // The failure is found before the closing text, which is then the error's.
  const std::string tail =
      "Conversion done\n"
      "\nCould not write /dev/full: No space left on device\n"
      "\nProgram Terminated.\n\n";
  ASSERT_GE(r.error.size(), tail.size());
  EXPECT_EQ(r.error.substr(r.error.size() - tail.size()), tail);
}

// Standard output into a pipe that nobody reads any more: the run ends
// through its own ending, reporting the output as not written, rather than
// being killed on the spot with the terminal and the port left as they were.
TEST(OutputWrite, APipeWithoutReaderFailsTheRunInsteadOfKillingIt) {
  const std::string dir = fresh_directory("output-broken-pipe");
  write_file(dir + "/in.txt", one_waypoint);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // the reader is gone before the program writes
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_in = open("/dev/null", O_RDONLY);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null_in, 0);
    dup2(out[1], 1);
    dup2(err, 2);
    execl(ZENTREK_BINARY, ZENTREK_BINARY, "-S/nonexistent/tty", "-X100", "in.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string tail =
      "Conversion done\n"
      "\nCould not write standard output: Broken pipe\n"
      "\nProgram Terminated.\n\n";
  const std::string error = read_file(dir + "/stderr.txt");
  ASSERT_GE(error.size(), tail.size()) << error;
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
}

TEST(OutputWrite, AWrittenFileStillEndsDone) {
  const std::string dir = fresh_directory("output-written");
  write_file(dir + "/in.txt", one_waypoint);
  const program_result r = run_program_in(dir, {"-S/nonexistent/tty", "-X100", "in.txt", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error.find("Could not write"), std::string::npos);
  EXPECT_FALSE(read_file(dir + "/out.txt").empty());
}

}  // namespace
}  // namespace zentrek::testing

// A run whose records could not reach their file has not done its job: a
// full disk must not end with a plain "All done".
#include <gtest/gtest.h>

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
  const std::string tail =
      "Conversion done\n"
      "All done please come again soon"
      "\nCould not write /dev/full: No space left on device\n"
      "\nProgram Terminated.\n\n";
  ASSERT_GE(r.error.size(), tail.size());
  EXPECT_EQ(r.error.substr(r.error.size() - tail.size()), tail);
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

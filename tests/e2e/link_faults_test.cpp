// A receiver that sends fewer records than it announced, and one that goes
// away in the middle of a download: both are named, what came is kept in
// NAME.partial, and the run ends with status 1 at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

std::string here() {
  char path[4096];
  return getcwd(path, sizeof path) ? path : ".";
}

// The six waypoints of the download tests announced as nine.
TEST(LinkFaults, AShortTransferIsNamedWithBothCounts) {
  scratch_directory dir("e2e-link-short-transfer");
  write_file("short.txt", read_file(e2e_data("receiver.txt")) + "count 7 9\n");
  const garmin_run run = run_against({"--fixture", "short.txt"}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            reminder + "The receiver announced 9 waypoints and sent 6\n" +
                "All done please come again soon"
                "\nThe records received are kept in out.txt.partial; out.txt is as it was\n"
                "\nProgram Terminated.\n\n");
  EXPECT_EQ(read_file("out.txt.partial"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(access("out.txt", F_OK), -1);
}

// The big receiver paced at 9600 baud is stopped a second into its
// waypoints (its terminal closes, as when an adapter is pulled out).
TEST(LinkFaults, AReceiverThatGoesAwayEndsTheRunAtOnce) {
  scratch_directory dir("e2e-link-gone");
  simulator sim({"--generate", "big", "--pace"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  std::thread pull([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sim.stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const program_result r = run_zentrek({"-W", "out.txt", sim.port_option()}, here(), std::nullopt, 30);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  pull.join();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_LT(seconds.count(), 10) << "not a wait for the silence limit";
  const std::string ending = "\nThe receiver on " + sim.pty() + " went away\n" +
                             "\nThe records received are kept in out.txt.partial; out.txt is as it was\n"
                             "\nProgram Terminated.\n\n";
  ASSERT_GE(r.err.size(), ending.size());
  EXPECT_EQ(r.err.substr(r.err.size() - ending.size()), ending);
  EXPECT_NE(read_file("out.txt.partial").find("\nW  WP0001 "), std::string::npos) << "the first waypoint came";
}

}  // namespace
}  // namespace zentrek::testing

// Receivers that announce their protocols (the 0xFD capability array sent
// unasked after the product data): the same downloads from the same receiver
// with and without the array give the same file, and the array is
// acknowledged once each time it comes.  A unit that keeps its waypoints as
// D150 (an aviation layout) has them neither downloaded nor uploaded, and says so.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"

#include <unistd.h>

namespace zentrek::testing {
namespace {

struct letters_case {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const letters_case& c, std::ostream* os) { *os << c.name; }

class with_array : public ::testing::TestWithParam<letters_case> {};

TEST_P(with_array, WritesTheFileOfTheSameReceiverWithoutIt) {
  const letters_case& c = GetParam();
  scratch_directory dir(std::string("e2e-protocols-") + c.name);
  std::vector<std::string> args = c.args;
  args.push_back("out.txt");

  const garmin_run plain = run_against({"--fixture", e2e_data("receiver.txt")}, args);
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  const std::string without = read_file("out.txt");
  ASSERT_GT(without.size(), 20u);

  const garmin_run announced = run_against({"--fixture", e2e_data("receiver_protocols.txt")}, args);
  EXPECT_EQ(announced.result.status, 0) << announced.result.err;
  EXPECT_EQ(read_file("out.txt"), without);
  EXPECT_EQ(after_banner(announced.result.err), after_banner(plain.result.err));
  // One array after each product data, each acknowledged once; otherwise
  // the host said the same as to the receiver without it.
  const int arrays = count_of(announced.record, "product_request");
  EXPECT_GE(arrays, 1);
  EXPECT_EQ(count_of(announced.record, "ack 0xfd"), arrays);
  std::vector<std::string> rest;
  for (const std::string& line : announced.record)
    if (line != "ack 0xfd") rest.push_back(line);
  EXPECT_EQ(rest, plain.record);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, with_array,
    ::testing::Values(letters_case{"C", {"-C"}}, letters_case{"V", {"-V"}}, letters_case{"V_W", {"-V", "-W"}},
                      letters_case{"C_T_datum_75", {"-C", "-T", "-D75"}}, letters_case{"W", {"-W"}},
                      letters_case{"all", {"-P", "-V", "-R", "-C", "-T", "-W"}}),
    [](const ::testing::TestParamInfo<letters_case>& info) { return std::string(info.param.name); });

TEST(ProtocolsUnknownLayout, WaypointsAreNotDownloadedAndTheTrackIs) {
  scratch_directory dir("e2e-protocols-d150-download");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver_d150.txt")}, {"-W", "-T", "out.txt"});
  EXPECT_EQ(run.result.status, 1);
  // Part of what was asked could not be done: the track is kept beside the
  // file asked for, which the run does not make.
  EXPECT_EQ(read_file("out.txt.partial"), read_file(e2e_data("download_T_d150.txt")));
  EXPECT_EQ(access("out.txt", F_OK), -1);
  EXPECT_EQ(after_banner(run.result.err),
            reminder + "This receiver sends waypoints as D150, which zentrek cannot read; waypoints not downloaded\n" +
                "All done please come again soon\n"
                "The records received are kept in out.txt.partial; out.txt is as it was\n"
                "\nProgram Terminated.\n\n");
  EXPECT_EQ(count_of(run.record, "command 7"), 0) << "the waypoints are not asked for";
  EXPECT_EQ(count_of(run.record, "command 6"), 1);
}

TEST(ProtocolsUnknownLayout, AnUploadWithWaypointsSendsNothing) {
  scratch_directory dir("e2e-protocols-d150-upload");
  const garmin_run run =
      run_against({"--fixture", e2e_data("receiver_d150.txt")}, {"-U", e2e_data("upload_75.txt")});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            reminder + "This receiver takes waypoints as D150, which zentrek cannot write; nothing uploaded\n" +
                // the unit's route waypoints are D150 as well, and the file has routes
                "This receiver takes routes as D150, which zentrek cannot write; nothing uploaded\n" +
                "\nProgram Terminated.\n\n");
  EXPECT_EQ(run.record, (std::vector<std::string>{"product_request", "ack 0xfd"}));
}

}  // namespace
}  // namespace zentrek::testing

// Downloads end to end: the real zentrek with -S<terminal> against the
// receiver simulator, the written exchange file compared byte for byte with
// files in tests/data/e2e worked out by hand from the line layouts (the
// fixture's semicircles and receiver times turned into degrees, minutes and
// UTC dates), the simulator's record of the host's packets, the error stream
// and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "datum/datum_shift.h"
#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"
#include "datum/coordinates.h"

namespace zentrek::testing {
namespace {

const std::string product_line_file = "\nD  100\tWGS 84\nGPS 38 Softwar\n";  // datum line, product line

struct download_case {
  const char* name;  // scratch directory and legend
  const char* fixture;
  std::vector<std::string> letters;
  const char* expected;
};

// Test names and failures show the legend, not the bytes of the case.
void PrintTo(const download_case& c, std::ostream* os) { *os << c.name; }

class whole_file : public ::testing::TestWithParam<download_case> {};

// Each letter alone, all together (in an order other than the file's), the
// routes of a D200 receiver, a receiver without routes, and one whose
// identifiers and comments hold 8-bit bytes, small letters and a blank
// (written unchanged, and no name counts as shortened).
TEST_P(whole_file, IsWrittenByteForByteWithAnOrderlyEnd) {
  const download_case& c = GetParam();
  scratch_directory dir(std::string("e2e-download-") + c.name);
  std::vector<std::string> args = c.letters;
  args.push_back("out.txt");
  const garmin_run run = run_against({"--fixture", e2e_data(c.fixture)}, args);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data(c.expected)));
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
  EXPECT_EQ(run.result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, whole_file,
    ::testing::Values(download_case{"all", "receiver.txt", {"-W", "-T", "-C", "-R", "-V", "-P"}, "download_all.txt"},
                      download_case{"P", "receiver.txt", {"-P"}, "download_P.txt"},
                      download_case{"V", "receiver.txt", {"-V"}, "download_V.txt"},
                      download_case{"R", "receiver.txt", {"-R"}, "download_R.txt"},
                      download_case{"C", "receiver.txt", {"-C"}, "download_C.txt"},
                      download_case{"T", "receiver.txt", {"-T"}, "download_T.txt"},
                      download_case{"W", "receiver.txt", {"-W"}, "download_W.txt"},
                      download_case{"lower_case_w", "receiver.txt", {"-w"}, "download_W.txt"},
                      download_case{"R_d200", "receiver_d200.txt", {"-R"}, "download_R_d200.txt"},
                      download_case{"R_none", "receiver_empty.txt", {"-R"}, "download_none.txt"},
                      download_case{"latin1_bytes", "receiver_latin1.txt", {"-R", "-W"}, "download_latin1.txt"}),
    [](const ::testing::TestParamInfo<download_case>& info) { return std::string(info.param.name); });

// A coordinate field from degrees by the file's rules: degrees and whole
// minutes cut, ten-thousandths of a minute rounded half up, carries.
std::string coordinate_field(double v, bool latitude) {
  char letter = latitude ? 'N' : 'E';
  if (v < 0) {
    letter = latitude ? 'S' : 'W';
    v = -v;
  }
  int d = static_cast<int>(std::floor(v));
  const double m = (v - d) * 60;
  int n = static_cast<int>(std::floor(m));
  const double f = (m - n) * 10000;
  int t = static_cast<int>(std::floor(f));
  if (f - t >= 0.5) ++t;
  if (t >= 10000) t -= 10000, ++n;
  if (n >= 60) n = 0, ++d;
  char text[32];
  std::snprintf(text, sizeof text, "%c%0*d %02d.%04d", letter, latitude ? 2 : 3, d, n, t);
  return text;
}

// On datum 75 each W line is the WGS 84 line with other coordinate fields
// (columns 10 to 33), worked out here with datum_shift from the fixture's
// semicircles.
TEST(Download, WaypointsOnAnotherDatumDifferOnlyInTheirCoordinates) {
  scratch_directory dir("e2e-download-datum-75");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"-W", "-D75", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  struct position {
    int32_t latitude, longitude;
  };
  const position fixture_positions[] = {{606300894, -13211632}, {-143877851, -919117555}, {614157084, -67033},
                                        {61049206, 84191772},   {485440900, -883393713},  {-403895068, 1804008041}};
  std::string expected = "\nD  75\tOrd Srvy Grt Britn\nGPS 38 Softwar\n";
  const std::vector<std::string> wgs84 = lines_of(read_file(e2e_data("download_W.txt")));
  ASSERT_EQ(wgs84.size(), 4u + std::size(fixture_positions));
  for (std::size_t i = 0; i < std::size(fixture_positions); ++i) {
    double lat = fixture_positions[i].latitude / semicircle_scale();
    double lon = fixture_positions[i].longitude / semicircle_scale();
    datum_shift(shift_direction::from_wgs84, 75, lat, lon);
    std::string line = wgs84[4 + i];
    line.replace(10, 24, coordinate_field(lat, true) + " " + coordinate_field(lon, false));
    expected += "\n" + line;
  }
  EXPECT_EQ(read_file("out.txt"), expected);
}

TEST(Download, TheCommandsGoInTheFixedOrderAndEachRecordIsAcknowledged) {
  scratch_directory dir("e2e-download-record");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"-W", "-T", "-R", "out.txt"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // Routes (4), then track (6), then waypoints (7); every records packet
  // and data packet acknowledged after its line was written.
  std::vector<std::string> expected = {"product_request", "command 4", "ack 0x1b"};
  for (const char* a : {"ack 0x1d", "ack 0x1e", "ack 0x1e", "ack 0x1d", "ack 0x1e"}) expected.push_back(a);
  expected.insert(expected.end(), {"command 6", "ack 0x1b", "ack 0x22", "ack 0x22", "ack 0x22"});
  expected.insert(expected.end(), {"command 7", "ack 0x1b"});
  for (int i = 0; i < 6; ++i) expected.push_back("ack 0x23");
  EXPECT_EQ(run.record, expected);
}

TEST(Download, TurnOffIsSentAfterTheTransfers) {
  scratch_directory dir("e2e-download-turn-off");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"-O", "-C", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.record, (std::vector<std::string>{"product_request", "command 5", "ack 0x0e", "command 8"}));
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_C.txt")));
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
}

// Faults of the line during a waypoint download (-W).  Sent packets of the
// simulator: 1 product data, 2 the records packet, 3 to 8 the waypoints.
TEST(Download, AnUnknownPacketIsNamedAndTheDownloadGoesOn) {
  scratch_directory dir("e2e-download-unknown");
  const garmin_run run =
      run_against({"--fixture", e2e_data("receiver.txt"), "--fault", "unknown@4"}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(after_banner(run.result.err), reminder + "Unknow type 0x40\n" + all_done);
  EXPECT_EQ(count_of(run.record, "ack 0x23"), 6) << "no acknowledgement for the unknown packet";
}

TEST(Download, ABadFrameIsRefusedAndLeavesOneEmptyLine) {
  scratch_directory dir("e2e-download-bad-frame");
  // Packet 3 is the first waypoint, LIGHT.
  const garmin_run run =
      run_against({"--fixture", e2e_data("receiver.txt"), "--fault", "bad-checksum@3"}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const std::string waypoints = read_file(e2e_data("download_W.txt")).substr(product_line_file.size());
  EXPECT_EQ(read_file("out.txt"), product_line_file + "\n" + waypoints);
  EXPECT_EQ(run.record, (std::vector<std::string>{"product_request", "command 7", "ack 0x1b", "nak 0x23",
                                                  "ack 0x23", "ack 0x23", "ack 0x23", "ack 0x23", "ack 0x23",
                                                  "ack 0x23"}));
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
}

// The lines that are not empty (empty lines are also the notes of refused
// frames).
std::vector<std::string> filled_lines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text))
    if (!line.empty()) out.push_back(line);
  return out;
}

// Noise before a packet, and a packet cut off and sent whole after a
// silence: whatever empty lines the refused pieces leave, every line comes
// exactly once and nothing is lost.
TEST(Download, GarbageAndCutFramesLoseNothing) {
  struct row {
    const char* legend;
    const char* fault;
  };
  const row rows[] = {
      {"noise before the records packet", "garbage@2"},
      {"noise before a waypoint", "garbage@5"},
      {"the records packet cut", "truncate@2"},
      {"a waypoint cut", "truncate@6"},
  };
  scratch_directory dir("e2e-download-noise");
  const std::string expected = read_file(e2e_data("download_W.txt"));
  for (const row& r : rows) {
    const garmin_run run = run_against(
        {"--fixture", e2e_data("receiver.txt"), "--fault", r.fault, "--truncate-silence", "50"}, {"-W", "out.txt"});
    EXPECT_EQ(run.result.status, 0) << r.legend << "\n" << run.result.err;
    EXPECT_EQ(filled_lines(read_file("out.txt")), filled_lines(expected)) << r.legend;
    EXPECT_EQ(count_of(run.record, "ack 0x23"), 6) << r.legend;
    EXPECT_EQ(after_banner(run.result.err), reminder + all_done) << r.legend;
  }
}

// The track is down, the waypoint command goes unanswered; a key ends the
// wait.  What was written so far is kept beside the file, which the run
// never made.
void expect_key_ends_the_wait(int stdin_fd, int key_fd) {
  simulator sim({"--fixture", e2e_data("receiver.txt"), "--record", "record.txt", "--fault", "ignore@3"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  keyed_zentrek z({"-T", "-W", "out.txt", sim.port_option()}, stdin_fd);
  ASSERT_TRUE(record_shows("ignored command 7")) << read_file("record.txt");
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(write(key_fd, "k", 1), 1);
  EXPECT_EQ(z.wait_for_end(10), 1);
  EXPECT_EQ(after_banner(read_file("stderr.txt")),
            reminder + "key pressed\nThe records received are kept in out.txt.partial; out.txt is as it was\n"
                       "\nProgram Terminated.\n\n");
  EXPECT_EQ(read_file("out.txt.partial"), read_file(e2e_data("download_T.txt")));
  EXPECT_EQ(access("out.txt", F_OK), -1);
}

TEST(Download, AByteOnStandardInputEndsAWaitingDownload) {
  scratch_directory dir("e2e-download-key-pipe");
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  expect_key_ends_the_wait(keys[0], keys[1]);
  close(keys[0]);
  close(keys[1]);
}

TEST(Download, AKeyAtATerminalEndsTheWaitAndTheTerminalIsRestored) {
  scratch_directory dir("e2e-download-key-terminal");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  expect_key_ends_the_wait(slave, master);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "canonical mode and echo back";
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace zentrek::testing

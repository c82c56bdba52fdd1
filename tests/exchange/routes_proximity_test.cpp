// Routes (R, W, WR, E lines) and proximity waypoints (P lines): what is
// read, what is refused with which message, and what the receiver gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/line_reader.h"
#include "input/readers.h"
#include "input/routes.h"
#include "input/tables.h"
#include "input/upload_harness.h"

namespace zentrek {
namespace {

using testing::sent_frame;
using testing::upload_harness;
using testing::w_line;

std::string wp(const std::string& id) { return w_line(id, "N10 00.0000", "E010 00.0000"); }

// Loads the waypoints of file as the waypoint pass does, then runs pass;
// the status of the ending, -1 when both returned.
int run_pass(upload_harness& h, const std::string& file, void (*pass)()) {
  h.use_file(file);
  h.use_receiver();
  return h.fixture.run([&] {
    tables().waypoint_count = 0;
    read_input_pass(read_waypoint_line);
    pass();
  });
}

int records_read = -1;
void read_routes_only() { records_read = read_routes(); }

std::string id_of(const waypoint_entry& e) { return std::string(e.identifier.begin(), e.identifier.end()); }

std::vector<uint16_t> route_waypoints(int r) {
  const route_entry& e = tables().route_table[r];
  return std::vector<uint16_t>(e.waypoints.begin(), e.waypoints.begin() + e.waypoint_count);
}

// finish restores the line, which the receiver tests install.
const std::string terminated = "\nProgram Terminated.\n\n";
const std::string routes_total_0 = "\n Total number of routes to download is 0\n";

TEST(read_routes, reads_routes_and_their_waypoints) {
  upload_harness h("routes");
  const std::string file = wp("ALPHA ") + wp("BRAVO ") + wp("ABCD  ") +  // lines 1-3
                           "R  01 first route\n" + wp("BRAVO ") +           // 4, 5
                           "WR ALPHA  comment ignored\n" + "WR ABCDe\n" +   // 6, 7
                           "R  02\n" +                                      // 8: closes route 1
                           "WR BRAVO\n" + "E  02\n" +                       // 9, 10
                           "R  00 \n" + "E  00  End of Route data\n";       // 11, 12
  EXPECT_EQ(run_pass(h, file, read_routes_only), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 3\n");
  EXPECT_EQ(records_read, 7);  // three headers, four waypoints and references
  ASSERT_EQ(tables().route_count, 3);
  EXPECT_EQ(tables().route_table[0].number, 1);
  EXPECT_EQ(std::string(tables().route_table[0].comment.begin(), tables().route_table[0].comment.end()),
            "FIRST ROUTE         ");
  EXPECT_EQ(tables().route_table[0].line_number, 4);
  // A lower-case letter of a reference reads as a blank: ABCDe finds ABCD.
  EXPECT_EQ(route_waypoints(0), (std::vector<uint16_t>{1, 0, 2}));
  EXPECT_EQ(tables().route_table[1].number, 2);
  EXPECT_EQ(std::string(tables().route_table[1].comment.begin(), tables().route_table[1].comment.end()),
            std::string(20, ' '));
  EXPECT_EQ(route_waypoints(1), (std::vector<uint16_t>{1}));
  EXPECT_EQ(tables().route_table[2].number, 0);
  EXPECT_EQ(tables().route_table[2].waypoint_count, 0);
}

TEST(read_routes, limits) {
  std::string thirty = "R  01\n";
  for (int i = 0; i < 30; ++i) thirty += "WR ALPHA\n";
  std::string twenty;
  for (int r = 1; r <= 20; ++r) twenty += "R  " + std::string(r < 10 ? "0" : "") + std::to_string(r) + "\nE  \n";
  {
    upload_harness h("thirty");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + thirty + "E  01\n", read_routes_only), -1);
    EXPECT_EQ(tables().route_table[0].waypoint_count, 30);
  }
  {
    upload_harness h("thirty-one");
    // Line 1 the W line, 2 the R line, 3 to 32 the thirty references.
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + thirty + wp("ALPHA ") + "E  01\n", read_routes_only), 1);
    EXPECT_EQ(h.fixture.error_text(),
              "\n There are to many waypoints in route at line 33\nError please correct\n" + terminated);
  }
  {
    upload_harness h("twenty");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + twenty, read_routes_only), -1);
    EXPECT_EQ(tables().route_count, 20);
  }
  {
    upload_harness h("twenty-one");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + twenty + "R  00\nE  00\n", read_routes_only), 1);
    EXPECT_EQ(h.fixture.error_text(), "\nError too many Routes\n" + terminated);
  }
}

TEST(read_routes, refuses_faults_with_their_messages) {
  struct row {
    const char* legend;
    std::string file;  // after one W line of ALPHA (line 1)
    std::string error;
  };
  const std::string please = "\nError please correct\n";
  const row rows[] = {
      {"route 21", "R  21 too far\n", "21 too far\n\n| Route number to big at LINE 2\n" + please},
      {"a one-digit route number", "R  5 five\n", "5 five\n\n | Must be numerical at  LINE 2\n" + please},
      {"a letter first", "R  x5\n", "x5\n\n| Must be numerical at  LINE 2\n" + please},
      {"an R line that stops after one digit", "R  5", "5\n | Must be numerical at  LINE 2\n" + please},
      {"a number used before", "R  07\nE  07\nR  08\nE  08\nR  07\n",
       "\n route at LINE 6 has the same route number as route at LINE 2\n" + please},
      {"WR outside a route", "R  01\nE  01\nWR ALPHA\n",
       "\nRoute waypoint but not in a route at line 4\n" + please},
      {"E outside a route", "\nE  01\n", "\nRoute end but no route at line 3\n" + please},
      {"a reference to no waypoint", "R  01\nWR BRAVO\n",
       "\nSorry but there is a error with waypoint at line 3\n possibly route/proximity waypoint "
       "but no waypoint \n" + please},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h("route-faults");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + r.file, read_routes_only), 1);
    EXPECT_EQ(h.fixture.error_text(), r.error + terminated);
  }
}

// The sent frames as identifiers, with the two-byte value of records and
// transfer-complete packets and the route number of a header.
std::vector<std::string> summary(const std::vector<sent_frame>& frames) {
  std::vector<std::string> out;
  for (const sent_frame& f : frames) {
    EXPECT_TRUE(f.checksum_ok);
    std::string s;
    switch (f.id) {
      case 0x1B: s = "records " + std::to_string(f.u16(0)); break;
      case 0x0C: s = "complete " + std::to_string(f.u16(0)); break;
      case 0x1D: s = "route " + std::to_string(f.data.at(0)) + " " + f.text(1, 20); break;
      case 0x1E: s = "route waypoint " + f.text(0, 6); break;
      case 0x13: s = "proximity " + f.text(0, 6); break;
      default: s = "id " + std::to_string(f.id);
    }
    out.push_back(s);
  }
  return out;
}

TEST(upload_routes, sends_headers_and_waypoints_with_the_record_count) {
  upload_harness h("send-routes");
  const std::string file = wp("A     ") + wp("B     ") + wp("C     ") +
                           "R  01 one\nWR A\nWR B\nWR A\nE  01\n" +
                           "R  02 two\n" + wp("C     ") + "WR B\nWR C\nWR A\nE  02\n";
  EXPECT_EQ(run_pass(h, file, upload_routes), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 2\n");
  const std::string blanks17(17, ' ');
  EXPECT_EQ(summary(h.frames()),
            (std::vector<std::string>{
                "records 9", "route 1 ONE" + blanks17, "route waypoint A     ",
                "route waypoint B     ", "route waypoint A     ", "route 2 TWO" + blanks17,
                "route waypoint C     ", "route waypoint B     ", "route waypoint C     ",
                "route waypoint A     ", "complete 4"}));
}

TEST(upload_routes, closes_a_route_that_the_file_ends_in) {
  upload_harness h("open-route");
  const std::string file = wp("A     ") + "R  03\nWR A\n" + wp("A     ");
  EXPECT_EQ(run_pass(h, file, upload_routes), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 1\n");
  EXPECT_EQ(summary(h.frames()),
            (std::vector<std::string>{"records 3", "route 3 " + std::string(20, ' '),
                                      "route waypoint A     ", "route waypoint A     ",
                                      "complete 4"}));
}

TEST(upload_routes, sends_nothing_without_routes) {
  upload_harness h("no-routes");
  EXPECT_EQ(run_pass(h, wp("A     ") + "E_ not an end line\nWRONG\n", upload_routes), -1);
  EXPECT_EQ(h.fixture.error_text(), routes_total_0);
  EXPECT_TRUE(h.fixture.line.sent.empty());
}

TEST(upload_proximity, stores_and_sends_alarm_distances) {
  upload_harness h("proximity");
  const std::string file = wp("NEAR  ") + "P  NEAR   00.1 alarm nm\n" + wp("FAR   ") +
                           "P  FAR    99.9 alarm nm\n" + "P  NEAR   05.55\n";
  EXPECT_EQ(run_pass(h, file, upload_proximity), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of proximity waypoints to download is 3\n");
  ASSERT_EQ(tables().proximity_count, 3);
  // Nautical miles times 1852.0, cut toward zero to single precision.
  EXPECT_EQ(tables().proximity_table[0].distance, 185.1999969482422f);
  EXPECT_EQ(tables().proximity_table[1].distance, 185014.796875f);
  EXPECT_EQ(tables().proximity_table[2].distance, 10186.0f);  // 5.5 nm: the second 5 is not read
  EXPECT_EQ(id_of(tables().proximity_table[2].waypoint), "NEAR  ");

  const std::vector<sent_frame> frames = h.frames();
  EXPECT_EQ(summary(frames), (std::vector<std::string>{"records 3", "proximity NEAR  ",
                                                       "proximity FAR   ", "proximity NEAR  ",
                                                       "complete 3"}));
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[1].data.size(), 62u);
  EXPECT_EQ(frames[1].f32(58), 185.1999969482422f);
  EXPECT_EQ(frames[2].f32(58), 185014.796875f);
}

TEST(upload_proximity, refuses_faults_with_their_messages) {
  const std::string please = "\nError please correct\n";
  const std::string distance_message =
      "\n         | error should be two digits and one decimal place in Nautical miles" + please;
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "P  NEAR   01.0\n";
  struct row {
    const char* legend;
    std::string file;  // after the W line of NEAR (line 1)
    std::string error;
  };
  const row rows[] = {
      {"a one-digit distance", "P  NEAR   5.5 alarm nm\n",
       "P  NEAR   5.5 alarm nm\n\nError at line 2" + distance_message},
      {"a comma for the point", "\nP  NEAR   05,5 alarm nm\n",
       "P  NEAR   05,5 alarm nm\n\nError at line 3" + distance_message},
      {"a line that stops in the distance", "P  NEAR   05.", "P  NEAR   05.\nError at line 2" + distance_message},
      {"a tenth P line, before its waypoint is looked up", nine + "P  NOSUCH 01.0\n",
       "\nError too many proximity waypoints\n"},
      {"a waypoint that stands only on another P line", "P  NEAR   01.0\nP  OTHER  01.0\n",
       "\nSorry but there is a error with waypoint at line 3\n possibly route/proximity waypoint "
       "but no waypoint \n" + please},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h("proximity-faults");
    EXPECT_EQ(run_pass(h, wp("NEAR  ") + r.file, upload_proximity), 1);
    EXPECT_EQ(h.fixture.error_text(), r.error + terminated);
    EXPECT_TRUE(h.fixture.line.sent.empty());
  }
}

TEST(upload_proximity, sends_nothing_without_p_lines) {
  upload_harness h("no-proximity");
  EXPECT_EQ(run_pass(h, wp("NEAR  ") + "PP NEAR   01.0\n", upload_proximity), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of proximity waypoints to download is 0\n");
  EXPECT_TRUE(h.fixture.line.sent.empty());
}

}  // namespace
}  // namespace zentrek

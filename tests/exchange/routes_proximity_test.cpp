// Routes (R, W, WR, E lines) and proximity waypoints (P lines): what is
// read, what is refused with which message, and what the receiver gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/upload_harness.h"

namespace zentrek {
namespace {

using testing::field;
using testing::sent_frame;
using testing::upload_harness;
using testing::w_line;

// The caller pads id to six characters, since it fills the identifier field of the W line. All
// positions are the same, so a second wp of one id is an exact repeat that the waypoint pass
// accepts; inside a route such a line serves as a route point.
std::string wp(const std::string& id) { return w_line(id, "N10 00.0000", "E010 00.0000"); }

// Loads the waypoints of file as the waypoint pass does, then runs pass;
// the status of the ending, -1 when both returned.
template <typename Pass>
int run_pass(upload_harness& h, const std::string& file, Pass pass) {
  h.use_file(file);
  h.use_receiver();
  return h.fixture.run([&] {
    h.reader().read_waypoints();
    pass();
  });
}

// The records of the routes read: each header, and each waypoint and
// reference line.
int record_count(const std::vector<model::route>& routes) {
  int records = 0;
  for (const model::route& r : routes) records += 1 + static_cast<int>(r.points.size());
  return records;
}

// The index in waypoints of each point of the route.
std::vector<uint16_t> route_waypoints(const model::route& route, const std::vector<model::waypoint>& waypoints) {
  std::vector<uint16_t> indices;
  for (const model::route_point& p : route.points) {
    // A point that equals no waypoint gets waypoints.size() as its index, which no expected list
    // contains. The comparison takes the whole waypoint, so a route point has to be an unaltered
    // copy.
    std::size_t i = 0;
    while (i < waypoints.size() && !(waypoints[i] == p.point)) ++i;
    indices.push_back(static_cast<uint16_t>(i));
  }
  return indices;
}

// finish restores the line, which the receiver tests install.
const std::string terminated = "\nProgram Terminated.\n\n";
const std::string routes_total_0 = "\n Total number of routes to download is 0\n";

TEST(read_routes, reads_routes_and_their_waypoints) {
  const std::string file = wp("ALPHA ") + wp("BRAVO ") + wp("ABCD  ") +  // lines 1-3
                           "R  01 first route\n" + wp("BRAVO ") +           // 4, 5
                           "WR ALPHA  comment ignored\n" + "WR ABCDe\n" +   // 6, 7
                           "R  02\n" +                                      // 8: closes route 1
                           "WR BRAVO\n" + "E  02\n" +                       // 9, 10
                           "R  00 \n" + "E  00  End of Route data\n";       // 11, 12
  {
    upload_harness h("routes");
    std::vector<model::waypoint> waypoints;
    std::vector<model::route> routes;
    EXPECT_EQ(run_pass(h, file,
                       [&] {
                         waypoints = h.reader().read_waypoints();
                         routes = h.reader().read_routes();
                       }),
              -1);
    EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 3\n");
    EXPECT_EQ(record_count(routes), 7);  // three headers, four waypoints and references
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].number, 1);
    // A missing comment would show up here as (none) instead of passing for a blank one; the
    // second route's comment must be present even though its R line has no text.
    EXPECT_EQ(field(routes[0].comment.value_or("(none)"), 20), "FIRST ROUTE         ");
    // A lower-case letter of a reference reads as a blank: ABCDe finds ABCD.
    EXPECT_EQ(route_waypoints(routes[0], waypoints), (std::vector<uint16_t>{1, 0, 2}));
    EXPECT_EQ(routes[1].number, 2);
    EXPECT_EQ(field(routes[1].comment.value_or("(none)"), 20), std::string(20, ' '));
    EXPECT_EQ(route_waypoints(routes[1], waypoints), (std::vector<uint16_t>{1}));
    EXPECT_EQ(routes[2].number, 0);
    EXPECT_EQ(routes[2].points.size(), 0u);
  }
  {
    // The line of the first route is what a later R line with its number
    // names.
    upload_harness h("routes-line");
    EXPECT_EQ(run_pass(h, file + "R  01\n", [&] { h.reader().read_routes(); }), 1);
    EXPECT_EQ(h.fixture.error_text(),
              "\n route at LINE 13 has the same route number as route at LINE 4\n"
              "\nError please correct\n" + terminated);
  }
}

TEST(read_routes, limits) {
  // No E line is included, so the route is still open and the tests below can add a thirty-first
  // point or close it.
  std::string thirty = "R  01\n";
  for (int i = 0; i < 30; ++i) thirty += "WR ALPHA\n";
  std::string twenty;
  for (int r = 1; r <= 20; ++r) twenty += "R  " + std::string(r < 10 ? "0" : "") + std::to_string(r) + "\nE  \n";
  std::vector<model::route> routes;
  {
    upload_harness h("thirty");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + thirty + "E  01\n", [&] { routes = h.reader().read_routes(); }), -1);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].points.size(), 30u);
  }
  {
    upload_harness h("thirty-one");
    // Line 1 the W line, 2 the R line, 3 to 32 the thirty references.
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + thirty + wp("ALPHA ") + "E  01\n", [&] { routes = h.reader().read_routes(); }), 1);
    EXPECT_EQ(h.fixture.error_text(),
              "\n There are to many waypoints in route at line 33\nError please correct\n" + terminated);
  }
  {
    upload_harness h("twenty");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + twenty, [&] { routes = h.reader().read_routes(); }), -1);
    EXPECT_EQ(routes.size(), 20u);
  }
  {
    upload_harness h("twenty-one");
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + twenty + "R  00\nE  00\n", [&] { routes = h.reader().read_routes(); }), 1);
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
    EXPECT_EQ(run_pass(h, wp("ALPHA ") + r.file, [&] { h.reader().read_routes(); }), 1);
    EXPECT_EQ(h.fixture.error_text(), r.error + terminated);
  }
}

// The sent frames as identifiers, with the two-byte value of records and
// transfer-complete packets and the route number of a header.
std::vector<std::string> summary(const std::vector<sent_frame>& frames) {
  std::vector<std::string> out;
  for (const sent_frame& f : frames) {
    // Checking here covers the frames of the tests that use this function. EXPECT is needed
    // because ASSERT returns without a value and so cannot stand in a function that returns one.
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
  EXPECT_EQ(run_pass(h, file, [&] { h.route_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 2\n");
  const std::string blanks17(17, ' ');
  // The first frame announces headers and points together: 2 headers, 3 points of route 1 and 4 of
  // route 2 make 9. Points used twice, such as A in route 1, are sent twice. The 4 of the closing
  // frame is no count: the next test closes with 4 after 3 records.
  EXPECT_EQ(summary(h.frames()),
            (std::vector<std::string>{
                "records 9", "route 1 ONE" + blanks17, "route waypoint A     ",
                "route waypoint B     ", "route waypoint A     ", "route 2 TWO" + blanks17,
                "route waypoint C     ", "route waypoint B     ", "route waypoint C     ",
                "route waypoint A     ", "complete 4"}));
}

TEST(upload_routes, closes_a_route_that_the_file_ends_in) {
  upload_harness h("open-route");
  // The route has no E line, so the end of the file closes it. It has a header, the WR reference
  // and the W line, hence 3 records.
  const std::string file = wp("A     ") + "R  03\nWR A\n" + wp("A     ");
  EXPECT_EQ(run_pass(h, file, [&] { h.route_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of routes to download is 1\n");
  EXPECT_EQ(summary(h.frames()),
            (std::vector<std::string>{"records 3", "route 3 " + std::string(20, ' '),
                                      "route waypoint A     ", "route waypoint A     ",
                                      "complete 4"}));
}

TEST(upload_routes, sends_nothing_without_routes) {
  upload_harness h("no-routes");
  // These lines begin with E and W but lack the blanks of the prefix, so they are passed over and
  // not refused as an E line outside a route or a faulty waypoint.
  EXPECT_EQ(run_pass(h, wp("A     ") + "E_ not an end line\nWRONG\n", [&] { h.route_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), routes_total_0);
  EXPECT_TRUE(h.fixture.line.sent.empty());
}

TEST(upload_proximity, stores_and_sends_alarm_distances) {
  upload_harness h("proximity");
  // NEAR is given two P lines, and both are kept and sent with their own distances. FAR's waypoint
  // comes after the first P line, which does no harm as the waypoint pass reads the file to its
  // end beforehand.
  const std::string file = wp("NEAR  ") + "P  NEAR   00.1 alarm nm\n" + wp("FAR   ") +
                           "P  FAR    99.9 alarm nm\n" + "P  NEAR   05.55\n";
  std::vector<model::proximity_waypoint> proximity;
  EXPECT_EQ(run_pass(h, file, [&] { proximity = h.proximity_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of proximity waypoints to download is 3\n");
  ASSERT_EQ(proximity.size(), 3u);
  // Nautical miles times 1852.0, cut toward zero to single precision.
  EXPECT_EQ(proximity[0].point.proximity, 185.1999969482422f);
  EXPECT_EQ(proximity[1].point.proximity, 185014.796875f);
  EXPECT_EQ(proximity[2].point.proximity, 10186.0f);  // 5.5 nm: the second 5 is not read
  EXPECT_EQ(field(proximity[2].point.name, 6), "NEAR  ");

  const std::vector<sent_frame> frames = h.frames();
  EXPECT_EQ(summary(frames), (std::vector<std::string>{"records 3", "proximity NEAR  ",
                                                       "proximity FAR   ", "proximity NEAR  ",
                                                       "complete 3"}));
  ASSERT_EQ(frames.size(), 5u);
  // The distance takes the last four of the 62 bytes, from offset 58, and goes out with the same
  // value as it has in the model.
  EXPECT_EQ(frames[1].data.size(), 62u);
  EXPECT_EQ(frames[1].f32(58), 185.1999969482422f);
  EXPECT_EQ(frames[2].f32(58), 185014.796875f);
}

TEST(upload_proximity, refuses_faults_with_their_messages) {
  const std::string please = "\nError please correct\n";
  // The tail shared by the distance faults. Before it the whole P line is echoed, prefix included,
  // and then a newline, so a line with its own line end leaves an empty line and the one that
  // stops at "05." does not.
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
    EXPECT_EQ(run_pass(h, wp("NEAR  ") + r.file, [&] { h.proximity_pass(); }), 1);
    EXPECT_EQ(h.fixture.error_text(), r.error + terminated);
    // Nine good P lines precede the fault in one row and still nothing is sent, since the whole
    // file is read before the first frame goes out.
    EXPECT_TRUE(h.fixture.line.sent.empty());
  }
}

TEST(upload_proximity, sends_nothing_without_p_lines) {
  upload_harness h("no-proximity");
  EXPECT_EQ(run_pass(h, wp("NEAR  ") + "PP NEAR   01.0\n", [&] { h.proximity_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of proximity waypoints to download is 0\n");
  EXPECT_TRUE(h.fixture.line.sent.empty());
}

}  // namespace
}  // namespace zentrek

// W and T lines into the model: positions, identifiers, comments,
// duplicates and the limits of one upload.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exchange/line_fields.h"
#include "modes/upload_harness.h"
#include "support/arithmetic.h"

namespace zentrek {
namespace {

using testing::field;
using testing::t_line;
using testing::upload_harness;
using testing::w_line;

// Reads the whole file as the waypoint pass does into waypoints; the status
// of the ending, -1 when the pass returned.
int load_waypoints(upload_harness& h, const std::string& file, std::vector<model::waypoint>& waypoints) {
  h.use_file(file);
  return h.fixture.run([&] { waypoints = h.reader().read_waypoints(); });
}

// The track counterpart of load_waypoints, with the same status: -1 when the pass returned,
// otherwise the status the run ended with. A refused file leaves points as the caller passed it.
int load_tracks(upload_harness& h, const std::string& file, std::vector<model::track_point>& points) {
  h.use_file(file);
  return h.fixture.run([&] { points = h.reader().read_tracks(); });
}

// Builds a distinct six-character identifier from a number: 7 gives "P00007", which fills the
// identifier field without blanks. i has to stay within 0 to 99999; a larger number would shift
// the columns that follow it in a W line.
std::string identifier(int i) {
  char id[8];
  std::snprintf(id, sizeof id, "P%05d", i);
  return id;
}

TEST(read_waypoint_line, converts_positions_as_written) {
  // The expected values rely on products being cut toward zero; where the platform does not keep
  // that rounding mode they could differ by one, so the test is skipped.
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  struct row {
    const char* legend;
    const char* lat;
    const char* lon;
    // Negative for south and west. 45 degrees would be exactly 2^29 = 536870912, but the scale
    // leaves the product just under it and the cut gives 536870911. In the same way 180 degrees
    // gives 2147483647, the largest int32_t, where 2^31 itself would not fit. A westward 19.88
    // becomes -19, not -20, because the cut goes toward zero and not downward.
    int32_t latitude;
    int32_t longitude;
  };
  // 2^31 semicircles are 180 degrees; the scale lies a little below
  // 2^31/180 and products are cut toward zero.
  const row rows[] = {
      {"zero, and a negative zero", "S00 00.0000", "W000 00.0000", 0, 0},
      {"45 degrees falls one short of 2^29", "N45 00.0000", "E045 00.0000", 536870911, 536870911},
      {"south and west are the negatives", "S45 00.0000", "W045 00.0000", -536870911, -536870911},
      {"E180 00.0000 still fits", "N90 00.0000", "E180 00.0000", 1073741823, 2147483647},
      {"W180 00.0000", "S90 00.0000", "W180 00.0000", -1073741823, -2147483647},
      // 1/600000 degree is 19.88 semicircles.
      {"one ten-thousandth of a minute", "N00 00.0001", "W000 00.0001", 19, -19},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h(std::string("positions"));
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, w_line("ABC   ", r.lat, r.lon), waypoints), -1);
    ASSERT_EQ(waypoints.size(), 1u);
    EXPECT_EQ(waypoints[0].where.latitude, r.latitude);
    EXPECT_EQ(waypoints[0].where.longitude, r.longitude);
    EXPECT_EQ(h.fixture.error_text(), "");
  }
}

TEST(read_waypoint_line, refuses_a_latitude_beyond_90_degrees) {
  upload_harness h("lat-out-of-range");
  // 95 degrees and 75 minutes make 96.25 degrees. Minutes above 59 draw no message of their own;
  // the fault is the range, marked at column 8 of the text after the prefix, where the latitude
  // degrees start.
  const std::string line = w_line("FAR   ", "N95 75.0000", "E000 00.0000");
  std::vector<model::waypoint> waypoints;
  EXPECT_EQ(load_waypoints(h, line, waypoints), 1);
  EXPECT_EQ(h.fixture.error_text(), line.substr(3) + "\n" + std::string(8, ' ') +
                                        "| Error position out of range at LINE 1\n"
                                        "\nError please correct\n");
}

TEST(read_waypoint_line, refuses_a_longitude_beyond_180_degrees) {
  upload_harness h("out-of-range");
  const std::string line = w_line("FAR   ", "N10 00.0000", "E180 00.0001");
  std::vector<model::waypoint> waypoints;
  EXPECT_EQ(load_waypoints(h, "\n" + line, waypoints), 1);
  EXPECT_EQ(h.fixture.error_text(), line.substr(3) + "\n" + std::string(20, ' ') +
                                        "| Error position out of range at LINE 2\n"
                                        "\nError please correct\n");
}

TEST(read_waypoint_line, keeps_identifier_time_and_comment) {
  const std::string file =
      w_line("ABC   ", "N51 30.0000", "W000 07.0000", "Mon Jan 01 00:00:00 1990", "hello World 1-2") +
      w_line("ABC-  ", "N51 30.0000", "W000 07.0000", "Xyz Dec 31 00:00:00 1989",
             "a comment of more than forty characters that goes on") +
      w_line("NOCOMM", "N51 30.0000", "W000 07.0000").substr(0, 3 + 56) + "\r\n";
  {
    upload_harness h("fields");
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, file, waypoints), -1);
    ASSERT_EQ(waypoints.size(), 3u);
    const model::waypoint& a = waypoints[0];
    const model::waypoint& b = waypoints[1];
    const model::waypoint& c = waypoints[2];
    // The model holds the texts without the blanks that fill their fields.
    EXPECT_EQ(field(a.name, 6), "ABC   ");
    EXPECT_EQ(field(b.name, 6), "ABC-  ");
    // Dec 31 1989 at midnight is the receiver's epoch itself, so Jan 01 1990 lies 86400 seconds
    // after it. The weekday Xyz of the second line has no effect on the time.
    EXPECT_EQ(a.time, calendar::receiver_epoch_since_1970 + 86400);
    EXPECT_EQ(b.time, calendar::receiver_epoch_since_1970);
    EXPECT_EQ(field(a.comment, 40), "HELLO WORLD 1-2                         ");
    EXPECT_EQ(field(b.comment, 40), "A COMMENT OF MORE THAN FORTY CHARACTERS ");
    EXPECT_EQ(field(c.comment, 40), std::string(40, ' '));
  }
  // The line of each waypoint is what a moved repeat names.
  for (const auto& [name, line] : {std::pair<std::string, int>{"ABC   ", 1}, {"NOCOMM", 3}}) {
    SCOPED_TRACE(name);
    upload_harness h("fields-lines");
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, file + w_line(name, "N51 30.0000", "W000 07.0001"), waypoints), 1);
    EXPECT_EQ(h.fixture.error_text(),
              "\n Error waypoint at line 4 has the same ID as waypoint at line " + std::to_string(line) +
                  " but not\nthe same lat long. Please correct\n");
  }
}

TEST(read_waypoint_line, drops_exact_repeats_and_refuses_moved_ones) {
  {
    upload_harness h("repeat");
    // The second SAME line differs in time, comment and the case of its hemisphere letters, but
    // the position is equal, so it is dropped and the first one's time and comment stay. The T
    // line between them would fail the track layout; the waypoint pass passes over it.
    const std::string file =
        w_line("SAME  ", "N10 00.0000", "E010 00.0000", "Mon Jan 01 00:00:00 1990", "first") +
        "T  a track line\n" +
        w_line("SAME  ", "n10 00.0000", "e010 00.0000", "Tue Jan 02 00:00:00 1990", "second");
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, file, waypoints), -1);
    ASSERT_EQ(waypoints.size(), 1u);
    EXPECT_EQ(waypoints[0].time, calendar::receiver_epoch_since_1970 + 86400);
    EXPECT_EQ(waypoints[0].comment[0], 'F');
    EXPECT_EQ(h.fixture.error_text(), "");
  }
  {
    upload_harness h("moved");
    const std::string file = w_line("SAME  ", "N10 00.0000", "E010 00.0000") + "\n\n" +
                             w_line("OTHER ", "N10 00.0000", "E010 00.0000") +
                             w_line("SAME  ", "N10 00.0000", "E010 00.0001");
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, file, waypoints), 1);
    EXPECT_EQ(h.fixture.error_text(),
              "\n Error waypoint at line 5 has the same ID as waypoint at line 1 but not\n"
              "the same lat long. Please correct\n");
  }
}

TEST(read_waypoint_line, holds_500_waypoints) {
  std::string file;
  for (int i = 0; i < 500; ++i) file += w_line(identifier(i), "N10 00.0000", "E010 00.0000");
  {
    upload_harness h("500");
    // Exact repeats are still accepted once the table is full.
    std::vector<model::waypoint> waypoints;
    EXPECT_EQ(load_waypoints(h, file + w_line(identifier(7), "N10 00.0000", "E010 00.0000"), waypoints), -1);
    EXPECT_EQ(waypoints.size(), 500u);
  }
  {
    upload_harness h("501");
    std::vector<model::waypoint> waypoints;
    // A new identifier needs a 501st place and is refused, whereas the repeat of P00007 above
    // needed none. This message names no line.
    EXPECT_EQ(load_waypoints(h, file + w_line("EXTRA ", "N10 00.0000", "E010 00.0000"), waypoints), 1);
    EXPECT_EQ(h.fixture.error_text(), "\nError too many Waypoints\n");
  }
}

TEST(read_track_line, holds_1000_track_points) {
  std::string file;
  // The thousand lines are identical and yet all of them are kept: track points are not compared
  // with one another as waypoints are.
  for (int i = 0; i < 1000; ++i) file += t_line("N10 00.0000", "E010 00.0000");
  {
    upload_harness h("1000");
    std::vector<model::track_point> points;
    EXPECT_EQ(load_tracks(h, file + w_line("WAYPT ", "N10 00.0000", "E010 00.0000") + "\n", points), -1);
    EXPECT_EQ(points.size(), 1000u);
  }
  {
    upload_harness h("1001");
    std::vector<model::track_point> points;
    EXPECT_EQ(load_tracks(h, file + t_line("N10 00.0000", "E010 00.0000"), points), 1);
    EXPECT_EQ(h.fixture.error_text(), "\nError too many tracks\n");
  }
}

TEST(read_track_line, converts_position_and_time) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  upload_harness h("track");
  std::vector<model::track_point> points;
  // Both lines carry the same time, ten seconds after the epoch, and stay two points in file
  // order. The lower-case s and e are read as S and E.
  EXPECT_EQ(load_tracks(h,
                        t_line("s45 00.0000", "e045 00.0000", "Sun Dec 31 00:00:10 1989") +
                            t_line("N45 00.0000", "W045 00.0000", "Sun Dec 31 00:00:10 1989"),
                        points),
            -1);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].where.latitude, -536870911);
  EXPECT_EQ(points[0].where.longitude, 536870911);
  EXPECT_EQ(points[0].time, calendar::receiver_epoch_since_1970 + 10);
  EXPECT_EQ(points[1].where.longitude, -536870911);
}

// A waypoint is looked up by the identifier of a proximity (or route
// reference) line, which names its own line when none has it.
TEST(find_waypoint, names_the_referring_line) {
  const std::string file = w_line("HERE  ", "N10 00.0000", "E010 00.0000") + "\nP  HERE   01.0\n";
  {
    upload_harness h("lookup");
    h.use_file(file);
    std::vector<model::waypoint> waypoints;
    std::vector<model::proximity_waypoint> found;
    EXPECT_EQ(h.fixture.run([&] {
                // The waypoints have to be read first, because the proximity pass resolves its
                // identifiers among them.
                waypoints = h.reader().read_waypoints();
                found = h.reader().read_proximity();
              }),
              -1);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(waypoints.size(), 1u);
    // The point found should be a copy of the whole waypoint with its proximity filled in. Taking
    // that field from the result leaves the comparison to check the others; the distance itself is
    // not judged here.
    model::waypoint index_0 = waypoints[0];
    index_0.proximity = found[0].point.proximity;
    EXPECT_EQ(found[0].point, index_0);
  }
  {
    upload_harness h("lookup-missing");
    h.use_file(file + "\n\n\n\n\nP  HERE-  01.0\n");  // line 9
    EXPECT_EQ(h.fixture.run([&] {
                h.reader().read_waypoints();
                h.reader().read_proximity();
              }),
              1);
    EXPECT_EQ(h.fixture.error_text(),
              "\nSorry but there is a error with waypoint at line 9\n possibly route/proximity "
              "waypoint but no waypoint \n\nError please correct\n");
  }
}

TEST(copy_text_field, upper_cases_and_fills_with_blanks) {
  struct row {
    const char* legend;
    const char* source;
    const char* expected;  // 8 characters
  };
  const row rows[] = {
      {"short text", "ab", "AB      "},
      {"stops at the line end", "ab\ncd", "AB      "},
      {"stops at a carriage return", "x\r\n", "X       "},
      {"long text is cut", "abcdefghij", "ABCDEFGH"},
      {"other characters kept", "1-2 \xC1z", "1-2 \xC1Z  "},
  };
  for (const row& r : rows) {
    // The field has no room for a terminating null, so the text is compared through its length of
    // 8. Within this loop the name hides the helper function field.
    char field[8];
    copy_text_field(r.source, field, 8);
    EXPECT_EQ(std::string(field, 8), r.expected) << r.legend;
  }
}

}  // namespace
}  // namespace zentrek

// W and T lines into the tables: positions, identifiers, comments,
// duplicates and the table limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/line_reader.h"
#include "input/readers.h"
#include "input/tables.h"
#include "input/upload_harness.h"
#include "support/arithmetic.h"

namespace zentrek {
namespace {

using testing::t_line;
using testing::upload_harness;
using testing::w_line;

// Reads the whole file as the waypoint pass does; the status of the ending,
// -1 when the pass returned.
int load_waypoints(upload_harness& h, const std::string& file) {
  h.use_file(file);
  return h.fixture.run([] {
    tables().waypoint_count = 0;
    read_input_pass(read_waypoint_line);
  });
}

int load_tracks(upload_harness& h, const std::string& file) {
  h.use_file(file);
  return h.fixture.run([] {
    tables().track_count = 0;
    read_input_pass(read_track_line);
  });
}

std::string identifier(int i) {
  char id[8];
  std::snprintf(id, sizeof id, "P%05d", i);
  return id;
}

TEST(read_waypoint_line, converts_positions_as_written) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  struct row {
    const char* legend;
    const char* lat;
    const char* lon;
    int32_t latitude;
    int32_t longitude;
  };
  // 2^31 semicircles are 180 degrees; the scale lies a little below
  // 2^31/180 and products are cut toward zero.
  const row rows[] = {
      {"zero, and a negative zero", "S00 00.0000", "W000 00.0000", 0, 0},
      {"45 degrees falls one short of 2^29", "N45 00.0000", "E045 00.0000", 536870911, 536870911},
      {"south and west are the negatives", "S45 00.0000", "W045 00.0000", -536870911, -536870911},
      {"latitude above 90 taken as written (96.25 degrees)", "N95 75.0000", "E000 00.0000",
       1148307228, 0},
      {"E180 00.0000 still fits", "N90 00.0000", "E180 00.0000", 1073741823, 2147483647},
      {"W180 00.0000", "S90 00.0000", "W180 00.0000", -1073741823, -2147483647},
      // 1/600000 degree is 19.88 semicircles.
      {"one ten-thousandth of a minute", "N00 00.0001", "W000 00.0001", 19, -19},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h(std::string("positions"));
    EXPECT_EQ(load_waypoints(h, w_line("ABC   ", r.lat, r.lon)), -1);
    ASSERT_EQ(tables().waypoint_count, 1);
    EXPECT_EQ(tables().waypoint_table[0].latitude, r.latitude);
    EXPECT_EQ(tables().waypoint_table[0].longitude, r.longitude);
    EXPECT_EQ(h.fixture.error_text(), "");
  }
}

TEST(read_waypoint_line, refuses_a_longitude_beyond_180_degrees) {
  upload_harness h("out-of-range");
  const std::string line = w_line("FAR   ", "N10 00.0000", "E180 00.0001");
  EXPECT_EQ(load_waypoints(h, "\n" + line), 1);
  EXPECT_EQ(h.fixture.error_text(), line.substr(3) + "\n" + std::string(20, ' ') +
                                        "| Error position out of range at LINE 2\n"
                                        "\nError please correct\n");
}

TEST(read_waypoint_line, keeps_identifier_time_and_comment) {
  upload_harness h("fields");
  const std::string file =
      w_line("ABC   ", "N51 30.0000", "W000 07.0000", "Mon Jan 01 00:00:00 1990", "hello World 1-2") +
      w_line("ABC-  ", "N51 30.0000", "W000 07.0000", "Xyz Dec 31 00:00:00 1989",
             "a comment of more than forty characters that goes on") +
      w_line("NOCOMM", "N51 30.0000", "W000 07.0000").substr(0, 3 + 56) + "\r\n";
  EXPECT_EQ(load_waypoints(h, file), -1);
  ASSERT_EQ(tables().waypoint_count, 3);
  const waypoint_entry& a = tables().waypoint_table[0];
  const waypoint_entry& b = tables().waypoint_table[1];
  const waypoint_entry& c = tables().waypoint_table[2];
  EXPECT_EQ(std::string(a.identifier.begin(), a.identifier.end()), "ABC   ");
  EXPECT_EQ(std::string(b.identifier.begin(), b.identifier.end()), "ABC-  ");
  EXPECT_EQ(a.time, 86400u);
  EXPECT_EQ(b.time, 0u);
  EXPECT_EQ(std::string(a.comment.begin(), a.comment.end()),
            "HELLO WORLD 1-2                         ");
  EXPECT_EQ(std::string(b.comment.begin(), b.comment.end()),
            "A COMMENT OF MORE THAN FORTY CHARACTERS ");
  EXPECT_EQ(std::string(c.comment.begin(), c.comment.end()), std::string(40, ' '));
  EXPECT_EQ(a.line_number, 1);
  EXPECT_EQ(c.line_number, 3);
}

TEST(read_waypoint_line, drops_exact_repeats_and_refuses_moved_ones) {
  {
    upload_harness h("repeat");
    const std::string file =
        w_line("SAME  ", "N10 00.0000", "E010 00.0000", "Mon Jan 01 00:00:00 1990", "first") +
        "T  a track line\n" +
        w_line("SAME  ", "n10 00.0000", "e010 00.0000", "Tue Jan 02 00:00:00 1990", "second");
    EXPECT_EQ(load_waypoints(h, file), -1);
    ASSERT_EQ(tables().waypoint_count, 1);
    EXPECT_EQ(tables().waypoint_table[0].time, 86400u);
    EXPECT_EQ(tables().waypoint_table[0].comment[0], 'F');
    EXPECT_EQ(h.fixture.error_text(), "");
  }
  {
    upload_harness h("moved");
    const std::string file = w_line("SAME  ", "N10 00.0000", "E010 00.0000") + "\n\n" +
                             w_line("OTHER ", "N10 00.0000", "E010 00.0000") +
                             w_line("SAME  ", "N10 00.0000", "E010 00.0001");
    EXPECT_EQ(load_waypoints(h, file), 1);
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
    EXPECT_EQ(load_waypoints(h, file + w_line(identifier(7), "N10 00.0000", "E010 00.0000")), -1);
    EXPECT_EQ(tables().waypoint_count, 500);
  }
  {
    upload_harness h("501");
    EXPECT_EQ(load_waypoints(h, file + w_line("EXTRA ", "N10 00.0000", "E010 00.0000")), 1);
    EXPECT_EQ(h.fixture.error_text(), "\nError too many Waypoints\n");
  }
}

TEST(read_track_line, holds_1000_track_points) {
  std::string file;
  for (int i = 0; i < 1000; ++i) file += t_line("N10 00.0000", "E010 00.0000");
  {
    upload_harness h("1000");
    EXPECT_EQ(load_tracks(h, file + w_line("WAYPT ", "N10 00.0000", "E010 00.0000") + "\n"), -1);
    EXPECT_EQ(tables().track_count, 1000);
  }
  {
    upload_harness h("1001");
    EXPECT_EQ(load_tracks(h, file + t_line("N10 00.0000", "E010 00.0000")), 1);
    EXPECT_EQ(h.fixture.error_text(), "\nError too many tracks\n");
  }
}

TEST(read_track_line, converts_position_and_time) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  upload_harness h("track");
  EXPECT_EQ(load_tracks(h, t_line("s45 00.0000", "e045 00.0000", "Sun Dec 31 00:00:10 1989") +
                               t_line("N45 00.0000", "W045 00.0000", "Sun Dec 31 00:00:10 1989")),
            -1);
  ASSERT_EQ(tables().track_count, 2);
  EXPECT_EQ(tables().track_table[0].latitude, -536870911);
  EXPECT_EQ(tables().track_table[0].longitude, 536870911);
  EXPECT_EQ(tables().track_table[0].time, 10u);
  EXPECT_EQ(tables().track_table[1].longitude, -536870911);
}

TEST(find_waypoint, names_the_referring_line) {
  upload_harness h("lookup");
  EXPECT_EQ(load_waypoints(h, w_line("HERE  ", "N10 00.0000", "E010 00.0000")), -1);
  int index = -1;
  EXPECT_EQ(h.fixture.run([&] { index = find_waypoint("HERE  ", 3); }), -1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(h.fixture.run([&] { find_waypoint("HERE- ", 9); }), 1);
  EXPECT_EQ(h.fixture.error_text(),
            "\nSorry but there is a error with waypoint at line 9\n possibly route/proximity "
            "waypoint but no waypoint \n\nError please correct\n");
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
    char field[8];
    copy_text_field(r.source, field, 8);
    EXPECT_EQ(std::string(field, 8), r.expected) << r.legend;
  }
}

}  // namespace
}  // namespace zentrek

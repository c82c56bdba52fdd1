// The values and lengths a line of the exchange file may hold: each field at
// its limit passes, one past it is a line fault with the marker under the
// field; a line that goes on past its last field is refused with the marker
// at the first column past the end; datum lines without a number, lines
// longer than 255 characters, carriage-return line ends and files that hold
// no record line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exchange/line_check.h"
#include "exchange/line_reader.h"
#include "exchange/reader.h"
#include "exchange/writer.h"
#include "modes/upload_harness.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::upload_harness;

// A W line of the writer's layout: 100 characters.  Positions after the
// prefix: latitude degrees 8, minutes 11; longitude degrees 20, minutes 24;
// day 40, hour 43, minute 46, second 49, year 52; comment 57 to 96.
std::string w_text(const std::string& lat, const std::string& lon, const std::string& date,
                   const std::string& comment = "HOUSE") {
  std::string c = comment;
  c.resize(40, ' ');
  return "ABC    " + lat + " " + lon + " Wed " + date + " " + c;
}

// A T line: 52 characters; the same fields 7 positions to the left, and
// nothing after the year (position 48).
std::string t_text(const std::string& lat, const std::string& lon, const std::string& date) {
  return lat + " " + lon + " Wed " + date;
}

const char* const good_lat = "N51 30.0000";
const char* const good_lon = "W000 05.0000";
const char* const good_date = "Feb 05 14:03:09 1997";

struct limit_case {
  const char* legend;
  std::string text;  // after the prefix
  line_kind kind;
  int position;      // -1: passes
  const char* message;
};

const char* const out_of_range = "| Error position out of range at LINE %d\n";
const char* const minutes_60 = "| Error minutes should be below 60 at LINE %d\n";
const char* const bad_day = "| Error day is not in the month at LINE %d\n";
const char* const bad_hour = "| Error hour should be 00 to 23 at LINE %d\n";
const char* const bad_minute = "| Error minute should be 00 to 59 at LINE %d\n";
const char* const bad_second = "| Error second should be 00 to 59 at LINE %d\n";
const char* const past_end = "| Error the line should end here at LINE %d\n";

std::vector<limit_case> limit_cases() {
  const line_kind w = line_kind::waypoint;
  const line_kind t = line_kind::track;
  return {
      {"latitude 90 degrees", w_text("N90 00.0000", good_lon, good_date), w, -1, nullptr},
      {"latitude 91 degrees", w_text("N91 00.0000", good_lon, good_date), w, 8, out_of_range},
      {"latitude a ten-thousandth past 90", w_text("S90 00.0001", good_lon, good_date), w, 8, out_of_range},
      {"latitude minutes 59", w_text("N51 59.9999", good_lon, good_date), w, -1, nullptr},
      {"latitude minutes 60", w_text("N51 60.0000", good_lon, good_date), w, 11, minutes_60},
      {"latitude N91 75.0000: degrees first", w_text("N91 75.0000", good_lon, good_date), w, 8, out_of_range},
      {"longitude 180 degrees", w_text(good_lat, "E180 00.0000", good_date), w, -1, nullptr},
      {"longitude 181 degrees", w_text(good_lat, "W181 00.0000", good_date), w, 20, out_of_range},
      {"longitude minutes 60", w_text(good_lat, "W000 60.0000", good_date), w, 24, minutes_60},
      {"31 January", w_text(good_lat, good_lon, "Jan 31 14:03:09 1997"), w, -1, nullptr},
      {"32 January", w_text(good_lat, good_lon, "Jan 32 14:03:09 1997"), w, 40, bad_day},
      {"day 00", w_text(good_lat, good_lon, "Jan 00 14:03:09 1997"), w, 40, bad_day},
      {"29 February of a leap year", w_text(good_lat, good_lon, "Feb 29 14:03:09 1996"), w, -1, nullptr},
      {"29 February of a common year", w_text(good_lat, good_lon, "Feb 29 14:03:09 1997"), w, 40, bad_day},
      {"29 February 1900", w_text(good_lat, good_lon, "Feb 29 14:03:09 1900"), w, 40, bad_day},
      {"29 February 2000", w_text(good_lat, good_lon, "Feb 29 14:03:09 2000"), w, -1, nullptr},
      {"30 April", w_text(good_lat, good_lon, "Apr 30 14:03:09 1997"), w, -1, nullptr},
      {"31 April", w_text(good_lat, good_lon, "Apr 31 14:03:09 1997"), w, 40, bad_day},
      {"45 December", w_text(good_lat, good_lon, "Dec 45 14:03:09 1997"), w, 40, bad_day},
      {"hour 23", w_text(good_lat, good_lon, "Feb 05 23:59:59 1997"), w, -1, nullptr},
      {"hour 24", w_text(good_lat, good_lon, "Feb 05 24:00:00 1997"), w, 43, bad_hour},
      {"minute 60", w_text(good_lat, good_lon, "Feb 05 14:60:09 1997"), w, 46, bad_minute},
      {"second 60", w_text(good_lat, good_lon, "Feb 05 14:03:60 1997"), w, 49, bad_second},
      {"Cur: the day and time are not read", w_text(good_lat, good_lon, "Cur 45 99:99:99 2026"), w, -1, nullptr},
      {"a W line of 100 characters", w_text(good_lat, good_lon, good_date, std::string(40, 'X')), w, -1,
       nullptr},
      {"a W line with blanks after its comment", w_text(good_lat, good_lon, good_date) + "   ", w, -1, nullptr},
      {"a W line of 101 characters", w_text(good_lat, good_lon, good_date, std::string(40, 'X')) + "Y", w, 97,
       past_end},
      {"a W line with another run onto it",
       w_text(good_lat, good_lon, good_date) + "W  MYHOME N51 30.0000 W000 05.0000 Wed Cur 23 18:00:00 2026", w, 97,
       past_end},
      {"a T line's latitude 91", t_text("N91 00.0000", good_lon, good_date), t, 1, out_of_range},
      {"a T line's latitude minutes 60", t_text("N51 60.0000", good_lon, good_date), t, 4, minutes_60},
      {"a T line's longitude 181", t_text(good_lat, "E181 00.0000", good_date), t, 13, out_of_range},
      {"a T line's longitude minutes 60", t_text(good_lat, "E001 60.0000", good_date), t, 17, minutes_60},
      {"a T line's 32 March", t_text(good_lat, good_lon, "Mar 32 14:03:09 1997"), t, 33, bad_day},
      {"a T line's hour 24", t_text(good_lat, good_lon, "Mar 05 24:03:09 1997"), t, 36, bad_hour},
      {"a T line's minute 60", t_text(good_lat, good_lon, "Mar 05 14:60:09 1997"), t, 39, bad_minute},
      {"a T line's second 60", t_text(good_lat, good_lon, "Mar 05 14:03:60 1997"), t, 42, bad_second},
      {"a T line of 52 characters", t_text(good_lat, good_lon, good_date), t, -1, nullptr},
      {"a T line of 53 characters", t_text(good_lat, good_lon, good_date) + "7", t, 49, past_end},
  };
}

TEST(line_limits, each_value_at_its_limit_passes_and_one_past_it_is_marked) {
  for (const limit_case& c : limit_cases()) {
    SCOPED_TRACE(c.legend);
    const std::string text = c.text + "\n";
    const std::optional<line_fault> fault = check_line(text.c_str(), c.kind);
    if (c.position < 0) {
      EXPECT_FALSE(fault.has_value()) << (fault ? fault->message : "");
      continue;
    }
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->position, c.position);
    EXPECT_STREQ(fault->message, c.message);
  }
}

// Reads file with one pass of the reader; the ending's status (-1 when the
// pass returned) and the error stream.
template <typename Pass>
int run_pass(upload_harness& h, const std::string& file, Pass pass) {
  h.use_file(file);
  return h.fixture.run([&] { pass(h.reader()); });
}

TEST(line_limits, a_line_appended_to_a_download_is_refused_and_nothing_is_read) {
  // A downloaded file ends without a line end after its last W line; a line
  // appended by hand joins it.
  const std::string last = "W  " + w_text("N51 28.6111", "W000 00.0300", "Feb 05 09:03:07 1997", "ROYAL OBSERVATORY");
  const std::string appended = "W  MYHOME N51 30.0000 W000 05.0000 Wed Cur 23 18:00:00 2026 MY HOUSE\n";
  upload_harness h("appended");
  std::vector<model::waypoint> read;
  EXPECT_EQ(run_pass(h, "\nD  100\tWGS 84\n" + last + appended,
                     [&](exchange_reader& r) { read = r.read_waypoints(); }),
            1);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(h.fixture.error_text(), last.substr(3) + appended + "\n" + std::string(97, ' ') +
                                        "| Error the line should end here at LINE 3\n"
                                        "\nError please correct\n");
}

TEST(line_limits, p_r_and_wr_lines_end_after_their_last_field) {
  const std::string w = "W  " + w_text("N10 00.0000", "E010 00.0000", good_date) + "\n";
  struct row {
    const char* legend;
    std::string line;
    std::string error;  // "" when the line passes
  };
  const std::vector<row> rows = {
      {"a P line as the writer writes it: 23 characters", "P  ABC    01.5 alarm nm\n", ""},
      {"a P line of 24 characters", "P  ABC    01.5 alarm nmX\n",
       "P  ABC    01.5 alarm nmX\n\n" + std::string(23, ' ') + "| Error the line should end here at LINE 2\n"},
      {"an R line with a comment of 20", "R  01 " + std::string(20, 'C') + "\n", ""},
      {"an R line with a comment of 21", "R  01 " + std::string(21, 'C') + "\n",
       "01 " + std::string(21, 'C') + "\n\n" + std::string(23, ' ') + "| Error the line should end here at LINE 2\n"},
      {"a WR line of 9 characters", "R  01\nWR ABC   \n", ""},
      {"a WR line of 10 characters", "R  01\nWR ABC   X\n",
       "WR ABC   X\n\n" + std::string(9, ' ') + "| Error the line should end here at LINE 3\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h("p-r-wr");
    const int status = run_pass(h, w + r.line, [&](exchange_reader& reader) {
      reader.show_totals(false);
      reader.read_waypoints();
      reader.read_routes();
      reader.read_proximity();
    });
    if (r.error.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(h.fixture.error_text(), "");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(h.fixture.error_text(), r.error + "\nError please correct\n");
    }
  }
}

TEST(line_limits, a_datum_line_needs_a_datum_number) {
  struct row {
    const char* legend;
    std::string line;
    int datum;  // -1: refused
  };
  const std::vector<row> rows = {
      {"D  0", "D  0\n", 0},
      {"D  101", "D  101\n", 101},
      {"D  AB", "D  AB\n", -1},
      {"D  and nothing", "D  \n", -1},
      {"a sign alone", "D  +\n", -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h("datum-number");
    int datum = -2;
    const int status = run_pass(h, r.line, [&](exchange_reader& reader) { datum = reader.file_datum(100); });
    if (r.datum >= 0) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(datum, r.datum);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(h.fixture.error_text(), "\n" + r.line + "Error datum at line 1 is not a datum number 0 to 101\n");
    }
  }
}

TEST(line_limits, a_line_of_256_characters_is_refused_and_255_pass) {
  {
    upload_harness h("line-255");
    EXPECT_EQ(run_pass(h, std::string(255, 'x') + "\nD  5\n",
                       [&](exchange_reader& reader) { EXPECT_EQ(reader.file_datum(100), 5); }),
              -1);
  }
  upload_harness h("line-256");
  EXPECT_EQ(run_pass(h, std::string(256, 'x') + "\n", [&](exchange_reader& reader) { reader.file_datum(100); }), 1);
  EXPECT_EQ(h.fixture.error_text(), std::string(255, 'x') + "\n" + std::string(255, ' ') +
                                        "| Error line longer than 255 characters at LINE 1\n"
                                        "\nError please correct\n");
}

TEST(line_limits, a_carriage_return_alone_ends_a_line) {
  const std::string a = "W  " + w_text("N10 00.0000", "E010 00.0000", good_date) + "\r";
  const std::string b = "W  DEF    N11 00.0000 E011 00.0000 Wed " + std::string(good_date) + " \r";
  upload_harness h("carriage-return");
  std::vector<model::waypoint> read;
  EXPECT_EQ(run_pass(h, a + b + "T  N12 00.0000 E012 00.0000 Wed Feb 05 14:03:09 1997\r\n" + "D  75\r",
                     [&](exchange_reader& reader) {
                       EXPECT_EQ(reader.file_datum(100), 75);
                       read = reader.read_waypoints();
                       EXPECT_EQ(reader.read_tracks().size(), 1u);
                     }),
            -1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "ABC");
  EXPECT_EQ(read[0].comment, "HOUSE");
  EXPECT_EQ(read[1].name, "DEF");
  EXPECT_EQ(h.fixture.error_text(), "");
}

TEST(line_limits, a_file_holds_records_only_with_a_record_line) {
  const std::vector<std::pair<std::string, bool>> files = {
      {"", false},
      {"\nD  100\tWGS 84\nGPS 38 Softwar\nsome words\nE  01\n", false},
      {std::string("\x01\xfe\x80 random\x7f bytes", 17), false},
      {"W  \n", true},
      {"T  \n", true},
      {"R  01\n", true},
      {"WR ABC\n", true},
      {"P  ABC 01.0\n", true},
  };
  for (const auto& [file, holds] : files) {
    SCOPED_TRACE(file);
    upload_harness h("holds-records");
    bool found = !holds;
    EXPECT_EQ(run_pass(h, file, [&](exchange_reader& reader) { found = reader.holds_records(); }), -1);
    EXPECT_EQ(found, holds);
  }
}

TEST(line_limits, a_distance_outside_the_p_line_is_written_as_its_nearest_and_named) {
  struct row {
    const char* legend;
    float metres;
    const char* written;
    const char* named;  // "" when the distance fits
  };
  const row rows[] = {
      {"99.9 nm fits", 185014.796875f, "99.9", ""},
      {"100 nm", 185200.0f, "99.9", "\nThe alarm distance of LIGHT, 100.0 nm, does not fit the P line: written as 99.9\n"},
      {"a negative distance", -1852.0f, "00.0",
       "\nThe alarm distance of LIGHT, -1.0 nm, does not fit the P line: written as 00.0\n"},
      {"nothing", 0.0f, "00.0", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    testing::program_fixture fixture;
    exchange_writer writer(fixture.output(), 100, fixture.error());
    model::proximity_waypoint p;
    p.point.name = "LIGHT";
    p.point.where = {0, 0};
    p.point.time = model::receiver_epoch_utc;
    p.point.proximity = r.metres;
    writer.proximity(p);
    const std::string out = fixture.output_text();
    EXPECT_EQ(out.substr(out.size() - 24), std::string("P  LIGHT  ") + r.written + " alarm nm\n");
    EXPECT_EQ(fixture.error_text(), r.named);
  }
}

}  // namespace
}  // namespace zentrek

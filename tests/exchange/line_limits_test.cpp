// The values and lengths a line of the exchange file may hold: each field at
// its limit passes, one past it is a line fault with the marker under the
// field; what follows a line's last field is not read; a line that holds a
// whole W, T or P line run onto it is refused with the marker where that
// line begins; datum lines without a number, lines longer than 255
// characters read in pieces, carriage-return line ends and files that hold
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
  // The fixed width makes every field start at a known position whatever the comment's length. The
  // comment is padded or cut to 40 characters, so a case that needs a longer one has to append the
  // surplus to the returned text.
  std::string c = comment;
  c.resize(40, ' ');
  // The weekday is the same for every date, so dates on other weekdays pass with it as well: 31
  // January 1997 was a Friday, yet its case expects no fault.
  return "ABC    " + lat + " " + lon + " Wed " + date + " " + c;
}

// A T line: 52 characters; the same fields 7 positions to the left, and
// nothing after the year (position 48).
std::string t_text(const std::string& lat, const std::string& lon, const std::string& date) {
  // The text starts at the latitude, with no prefix and no line end. The hemisphere letter is at
  // 0, so the latitude's degrees start at 1, the longitude's at 13, and the year fills 45 to 48.
  return lat + " " + lon + " Wed " + date;
}

// These three values pass every check. Most cases replace just one of them, so a fault can only
// come from the field under test.
const char* const good_lat = "N51 30.0000";
const char* const good_lon = "W000 05.0000";
const char* const good_date = "Feb 05 14:03:09 1997";

// One line text and the outcome check_line should give for it.
struct limit_case {
  const char* legend;
  std::string text;  // after the prefix
  line_kind kind;
  // Counted from 0 at the first character after the three-character prefix, which is also how the
  // reader prints a faulty line. The marker therefore stands under the field without any
  // correction for the prefix.
  int position;      // -1: passes
  // Compared only when a fault is expected, so passing cases leave it null.
  const char* message;
};

// These are the format strings as check_line returns them, with %d still in place. The line number
// is filled in only when the reader reports the fault.
const char* const out_of_range = "| Error position out of range at LINE %d\n";
const char* const minutes_60 = "| Error minutes should be below 60 at LINE %d\n";
const char* const bad_day = "| Error day is not in the month at LINE %d\n";
// The range is what 32 bits of seconds from the receiver's epoch can hold: 4294967295 seconds
// after Dec 31 1989 00:00:00 is Feb 06 2126 06:28:15.
const char* const date_range = "| Error date should be Dec 31 1989 to Feb 06 2126 at LINE %d\n";
const char* const bad_hour = "| Error hour should be 00 to 23 at LINE %d\n";
const char* const bad_minute = "| Error minute should be 00 to 59 at LINE %d\n";
const char* const bad_second = "| Error second should be 00 to 59 at LINE %d\n";

std::vector<limit_case> limit_cases() {
  const line_kind w = line_kind::waypoint;
  const line_kind t = line_kind::track;
  // Some rows fix the order of the checks. N91 75.0000 breaks two rules and must report the
  // degrees. 29 February 1900 is neither a real day nor within the date range, and must report the
  // day. S90 00.0001 has degrees and minutes that are each acceptable alone, but together they
  // pass 90, and the marker goes under the degrees. With 200 extra digits the last row makes 249
  // characters, or 252 with a prefix, so it still fits in one piece of 255.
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
      {"a W line of 101 characters: what follows the comment is not read",
       w_text(good_lat, good_lon, good_date, std::string(40, 'X')) + "Y", w, -1, nullptr},
      {"a W line with a comment of 50 characters", w_text(good_lat, good_lon, good_date) + std::string(50, 'C'), w,
       -1, nullptr},
      {"a T line's latitude 91", t_text("N91 00.0000", good_lon, good_date), t, 1, out_of_range},
      {"a T line's latitude minutes 60", t_text("N51 60.0000", good_lon, good_date), t, 4, minutes_60},
      {"a T line's longitude 181", t_text(good_lat, "E181 00.0000", good_date), t, 13, out_of_range},
      {"a T line's longitude minutes 60", t_text(good_lat, "E001 60.0000", good_date), t, 17, minutes_60},
      {"a T line's 32 March", t_text(good_lat, good_lon, "Mar 32 14:03:09 1997"), t, 33, bad_day},
      {"a T line's hour 24", t_text(good_lat, good_lon, "Mar 05 24:03:09 1997"), t, 36, bad_hour},
      {"a T line's minute 60", t_text(good_lat, good_lon, "Mar 05 14:60:09 1997"), t, 39, bad_minute},
      {"a T line's second 60", t_text(good_lat, good_lon, "Mar 05 14:03:60 1997"), t, 42, bad_second},
      {"a T line of 52 characters", t_text(good_lat, good_lon, good_date), t, -1, nullptr},
      {"a T line of 53 characters: a letter after the year is not read", t_text(good_lat, good_lon, good_date) + "x",
       t, -1, nullptr},
      {"a digit right after a T line's year joins it, as atoi reads it: 19977 is past 2126",
       t_text(good_lat, good_lon, good_date) + "7", t, 45, date_range},
      {"a T line at the receiver's first second", t_text(good_lat, good_lon, "Dec 31 00:00:00 1989"), t, -1, nullptr},
      {"a T line a second before it", t_text(good_lat, good_lon, "Dec 30 23:59:59 1989"), t, 45, date_range},
      {"a T line at the receiver's last second", t_text(good_lat, good_lon, "Feb 06 06:28:15 2126"), t, -1, nullptr},
      {"a T line a second after it", t_text(good_lat, good_lon, "Feb 06 06:28:16 2126"), t, 45, date_range},
      {"a W line in 9999", w_text(good_lat, good_lon, "Dec 31 23:59:59 9999"), w, 52, date_range},
      {"a T line's year of as many digits as the line holds", t_text(good_lat, good_lon, good_date) + std::string(200, '9'),
       t, 45, date_range},
  };
}

TEST(line_limits, each_value_at_its_limit_passes_and_one_past_it_is_marked) {
  for (const limit_case& c : limit_cases()) {
    SCOPED_TRACE(c.legend);
    // The cases are stored without a line end, and it is added here so that check_line sees the
    // text as a line of a file.
    const std::string text = c.text + "\n";
    const std::optional<line_fault> fault = check_line(text.c_str(), c.kind);
    if (c.position < 0) {
      // If a fault turns up where none was expected, its message is printed to show which check
      // refused the line.
      EXPECT_FALSE(fault.has_value()) << (fault ? fault->message : "");
      continue;
    }
    // The fault is dereferenced below, so a missing one has to stop the test here. The cases after
    // it are then not run.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->position, c.position);
    EXPECT_STREQ(fault->message, c.message);
  }
}

// Reads file with one pass of the reader; the ending's status (-1 when the
// pass returned) and the error stream.
template <typename Pass>
int run_pass(upload_harness& h, const std::string& file, Pass pass) {
  // Callers make a new harness for each file, so the error text they compare holds the messages of
  // that one pass.
  h.use_file(file);
  // The reader is obtained inside the lambda, so that step runs under the fixture as well as the
  // pass itself.
  return h.fixture.run([&] { pass(h.reader()); });
}

// Hand-typed lines, each run onto a line of a download without the line end
// between them: a download's last W line has none after it; the other lines
// have lost theirs in an edit.
const std::string appended_w = "W  MYHOME N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997 MY HOUSE";
const std::string appended_t = "T  N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997";
// The whole tail "alarm nm" in lower case matters. The look-alike texts further down end in "KM",
// "alarm km" or "ALARM NM" and must not count as a joined P line.
const std::string appended_p = "P  MYHOME 01.5 alarm nm";

struct joined_case {
  const char* legend;
  std::string line;    // the joined line, without its line end
  // Counted from 0 at the start of the whole line, prefix included, unlike the positions in
  // limit_case. A full W line has 100 characters, so a line run onto it begins at column 100.
  std::size_t column;  // where the second line begins
};

std::vector<joined_case> joined_cases() {
  const std::string w = "W  " + w_text("N51 28.6111", "W000 00.0300", "Feb 05 09:03:07 1997", "ROYAL OBSERVATORY");
  // Keeps the 3 characters of prefix and positions 0 to 55, which ends the line right after the
  // year. The appended W then touches the last digit, as in "1997W  MYHOME".
  const std::string w_no_comment = w.substr(0, 59);
  const std::string t = "T  " + t_text(good_lat, good_lon, good_date);
  const std::string p = "P  ABC    01.5 alarm nm";
  // The last three texts are not record lines, and a record run onto them must still be found.
  // They end in a digit or a letter, so the search cannot rely on a blank before the second line.
  const std::string clock = "GPS Clock 5/2/1997 09:03:07";
  const std::string product = "GPS 38 Softwar";
  const std::string note = "a note line";
  return {
      {"a W line after a W line", w + appended_w, 100},
      {"a T line after a W line", w + appended_t, 100},
      {"a W line after a W line without a comment", w_no_comment + appended_w, 59},
      {"a W line after a T line", t + appended_w, 52},
      {"a P line after a T line", t + appended_p, 52},
      {"a W line after a P line", p + appended_w, 23},
      {"a W line after the clock line", clock + appended_w, 27},
      {"a T line after the clock line", clock + appended_t, 27},
      {"a W line after the product line", product + appended_w, 14},
      {"a P line after a note line", note + appended_p, 11},
      {"a W line after a note line", note + appended_w, 11},
      {"a W line with a Cur date after a W line",
       w + "W  MYHOME N51 30.0000 W000 05.0000 Wed Cur 23 18:00:00 2026", 100},
  };
}

TEST(line_limits, a_line_run_onto_another_is_refused_with_the_marker_where_it_begins) {
  const std::string datum = "\nD  100\tWGS 84\n";  // lines 1 and 2: the joined line is line 3
  for (const joined_case& c : joined_cases()) {
    SCOPED_TRACE(c.legend);
    // The column is checked directly first, on the text without its line end. The same line then
    // goes through the reader, which has to refuse it at the same column.
    EXPECT_EQ(joined_line_column(c.line.data(), c.line.size()), std::optional<std::size_t>(c.column));
    upload_harness h("joined");
    std::vector<model::waypoint> read;
    EXPECT_EQ(run_pass(h, datum + c.line + "\n", [&](exchange_reader& r) { read = r.read_waypoints(); }), 1);
    // The run ends inside read_waypoints, so the assignment never happens and not even the first
    // of the two joined waypoints reaches the caller.
    EXPECT_TRUE(read.empty());
    // The message repeats the whole line with its prefix, because the column counts from the
    // line's start. A fault in a field shows the line without the prefix instead.
    EXPECT_EQ(h.fixture.error_text(), c.line + "\n\n" + std::string(c.column, ' ') +
                                          "| Error a line end is missing before this column at LINE 3\n"
                                          "\nError please correct\n");
  }
}

// Each row comes close to a joined line but lacks something. In "W  LIGHT  N45 ..." the T at
// column 7, its two blanks and the fields after them read exactly like a T line, yet they are the
// W line's own identifier and position. The malformed note fails only by its day, 32 February, so
// a joined W line has to hold a real date to be recognised.
TEST(line_limits, texts_that_only_look_like_a_line_are_read_as_they_stand) {
  const struct {
    const char* legend;
    std::string line;
  } rows[] = {
      {"a comment holding \"W  \"", "W  " + w_text(good_lat, good_lon, good_date, "MEET AT W  GATE")},
      {"a comment holding \"T  \" and \"P  \"", "W  " + w_text(good_lat, good_lon, good_date, "T  12 P  AB 1.5")},
      {"a five-letter identifier ending in T: its blanks and fields look like a T line",
       "W  LIGHT  N45 00.0000 W022 30.0000 Sun Dec 31 00:00:00 1989 HARBOUR LIGHT"},
      {"a note holding a malformed W line", "see W  MYHOME N51 30.0000 W000 05.0000 Wed Feb 32 09:03:07 1997"},
      {"a note holding a W line without its date", "see W  MYHOME N51 30.0000 W000 05.0000"},
      {"a note holding a P line without its distance", "see P  MYHOME alarm"},
      {"a note holding a T line with a lower-case prefix",
       "see t  N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997"},
      {"the clock line", "GPS Clock 5/2/1997 09:03:07"},
      {"a position line", "N51 28.6111 W000 00.0300 \tWed Feb 05 09:03:07 1997"},
      {"an E line with the tail", "E  03  End of Route data"},
      {"a comment naming a proximity waypoint and its distance",
       "W  " + w_text("N51 28.6111", "W000 00.0300", "Feb 05 09:03:07 1997", "SEE P  NORTH  01.5 KM")},
      {"a note naming a proximity waypoint and its distance", "Parking: see P  NORTH  02.5 km from gate"},
      {"a note holding a P line with other words after its distance", "see P  NORTH  02.5 alarm km"},
      {"a note holding a P line with its alarm in capitals", "see P  NORTH  02.5 ALARM NM"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(joined_line_column(r.line.data(), r.line.size()), std::nullopt);
  }
}

TEST(line_limits, text_after_the_last_field_of_p_r_wr_and_e_lines_is_not_read) {
  // Defines ABC, the identifier that the P and WR lines in the rows refer to. It stands first in
  // the file and is read first.
  const std::string w = "W  " + w_text("N10 00.0000", "E010 00.0000", good_date) + "\n";
  struct row {
    const char* legend;
    std::string line;
    std::size_t routes;
    std::size_t proximity;
  };
  const std::vector<row> rows = {
      {"a P line as the writer writes it: 23 characters", "P  ABC    01.5 alarm nm\n", 0, 1},
      {"a P line of 24 characters", "P  ABC    01.5 alarm nmX\n", 0, 1},
      {"a P line whose distance has a second decimal", "P  ABC    01.55\n", 0, 1},
      {"an R line with a comment of 20", "R  01 " + std::string(20, 'C') + "\nWR ABC\nE  01\n", 1, 0},
      {"an R line with a comment of 21", "R  01 " + std::string(21, 'C') + "\nWR ABC\nE  01\n", 1, 0},
      {"a WR line of 9 characters", "R  01\nWR ABC   \nE  01\n", 1, 0},
      {"a WR line with a note after its identifier", "R  01\nWR ABC    (defined after its route)\nE  01\n", 1, 0},
      {"an E line with text after its number", "R  01\nWR ABC\nE  01 the end of my walk\n", 1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    upload_harness h("p-r-wr");
    std::vector<model::route> routes;
    std::vector<model::proximity_waypoint> proximity;
    const int status = run_pass(h, w + r.line, [&](exchange_reader& reader) {
      reader.show_totals(false);
      reader.read_waypoints();
      routes = reader.read_routes();
      proximity = reader.read_proximity();
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(h.fixture.error_text(), "");
    // These two stop the test on a wrong count, so that the element at index 0 is never read from
    // an empty vector.
    ASSERT_EQ(routes.size(), r.routes);
    ASSERT_EQ(proximity.size(), r.proximity);
    if (!routes.empty()) {
      EXPECT_EQ(routes[0].points.size(), 1u);
      // Only the two rows that test the comment contain five Cs in a row. Both expect 20
      // characters, so the 21st C is dropped without a fault.
      if (r.line.find("CCCCC") != std::string::npos) {
        EXPECT_EQ(routes[0].comment, std::string(20, 'C')) << "the comment is its 20 characters";
      }
    }
    if (!proximity.empty()) {
      // 1.5 nautical miles of 1852 m are 2778 m, which a float holds exactly, so plain equality
      // works. The row with 01.55 expects the same value: its second decimal is ignored, not
      // rounded.
      EXPECT_EQ(proximity[0].point.proximity, static_cast<float>(1.5 * 1852.0));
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
    // Neither a datum number nor the -1 that marks a refused row, so a pass that returned without
    // setting it would be noticed.
    int datum = -2;
    const int status = run_pass(h, r.line, [&](exchange_reader& reader) { datum = reader.file_datum(100); });
    if (r.datum >= 0) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(datum, r.datum);
    } else {
      EXPECT_EQ(status, 1);
      // The text of the row already ends in a line end, which is why none is added before the
      // message. The sign alone is refused like letters are: at least one digit is needed.
      EXPECT_EQ(h.fixture.error_text(), "\n" + r.line + "Error datum at line 1 is not a datum number 0 to 101\n");
    }
  }
}

TEST(line_limits, a_line_longer_than_255_characters_is_read_in_pieces_each_a_line) {
  {
    upload_harness h("line-255");
    // Exactly 255 characters still count as one line, and the datum line after it is found.
    EXPECT_EQ(run_pass(h, std::string(255, 'x') + "\nD  5\n",
                       [&](exchange_reader& reader) { EXPECT_EQ(reader.file_datum(100), 5); }),
              -1);
  }
  // The second piece of a long note line is a line of its own: its W line
  // is read, and a fault after it names the line by the pieces' count.
  const std::string w = "W  " + w_text(good_lat, good_lon, good_date);
  {
    upload_harness h("line-256");
    std::vector<model::waypoint> read;
    // The 255 x's fill the first piece completely, so the second starts exactly at the W prefix.
    // With one x more or fewer, the prefix would not stand at the start of a piece. No missing
    // line end is reported here, because the two parts are never seen as one line.
    EXPECT_EQ(run_pass(h, std::string(255, 'x') + w + "\n", [&](exchange_reader& r) { read = r.read_waypoints(); }),
              -1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "ABC");
    EXPECT_EQ(h.fixture.error_text(), "");
  }
  upload_harness h("line-300-fault");
  const std::string bad = "W  " + w_text("N91 00.0000", good_lon, good_date);
  EXPECT_EQ(run_pass(h, std::string(300, 'x') + "\n" + bad + "\n", [&](exchange_reader& r) { r.read_waypoints(); }),
            1);
  EXPECT_EQ(h.fixture.error_text(), bad.substr(3) + "\n\n" + std::string(8, ' ') +
                                        "| Error position out of range at LINE 3\n"
                                        "\nError please correct\n");
}

TEST(line_limits, a_carriage_return_alone_ends_a_line) {
  const std::string a = "W  " + w_text("N10 00.0000", "E010 00.0000", good_date) + "\r";
  // This line has a single blank after its date and no comment, so it is also much shorter than a
  // full W line.
  const std::string b = "W  DEF    N11 00.0000 E011 00.0000 Wed " + std::string(good_date) + " \r";
  upload_harness h("carriage-return");
  std::vector<model::waypoint> read;
  // The file mixes carriage returns alone with one carriage return and line feed pair, and its
  // datum line comes last. The datum is asked for first, so the later passes must still find the
  // waypoints and the track point that stand before it.
  EXPECT_EQ(run_pass(h, a + b + "T  N12 00.0000 E012 00.0000 Wed Feb 05 14:03:09 1997\r\n" + "D  75\r",
                     [&](exchange_reader& reader) {
                       EXPECT_EQ(reader.file_datum(100), 75);
                       read = reader.read_waypoints();
                       EXPECT_EQ(reader.read_tracks().size(), 1u);
                     }),
            -1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "ABC");
  // The blanks that pad the comment to 40 characters are not part of what is read back.
  EXPECT_EQ(read[0].comment, "HOUSE");
  EXPECT_EQ(read[1].name, "DEF");
  EXPECT_EQ(h.fixture.error_text(), "");
}

TEST(line_limits, a_file_holds_records_only_with_a_record_line) {
  // The prefix alone decides: "W  " with no fields after it counts as a record line. Datum,
  // product and E lines do not count, nor do words or arbitrary bytes.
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
    // Starts as the wrong answer, so the test fails if the pass never sets it.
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
  // The field has two digits and one decimal, so it holds 00.0 to 99.9. The first distance is the
  // float nearest to 99.9 * 1852 = 185014.8 and lies slightly below it. It must come out as 99.9,
  // so the writer has to round and not cut, and it must not be named as too large.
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
    // The model counts time from 1970, so this is second 0 of the receiver's own count.
    p.point.time = calendar::receiver_epoch_since_1970;
    p.point.proximity = r.metres;
    writer.proximity(p);
    const std::string out = fixture.output_text();
    // The P line has 23 characters and a line end, so the last 24 characters are the whole of it.
    // Whatever the writer puts before that line is not compared.
    EXPECT_EQ(out.substr(out.size() - 24), std::string("P  LIGHT  ") + r.written + " alarm nm\n");
    EXPECT_EQ(fixture.error_text(), r.named);
  }
}

}  // namespace
}  // namespace zentrek

// The column test of W and T lines: which fault is reported, where the
// marker stands, and the exact text on the error stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exchange/line_check.h"
#include "exchange/line_reader.h"
#include "exchange/reader.h"
#include "support/arithmetic.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

// A good waypoint line; positions after the prefix: identifier 0-5,
// latitude N at 7, its degrees 8-9, minutes 11-12, ten-thousandths 14-17,
// longitude W at 19, degrees 20-22, minutes 24-25, ten-thousandths 27-30,
// weekday 32-34, month 36-38, day 40-41, hour 43-44, minute 46-47, second
// 49-50, year 52-55, comment from 57.
const std::string good_w = "W  ABCDEF N51 30.1234 W000 07.5678 Wed Feb 05 14:03:09 1997 A COMMENT\n";
// A good track line: the same fields 7 positions to the left.
const std::string good_t = "T  N51 30.1234 W000 07.5678 Wed Feb 05 14:03:09 1997\n";

// good with the characters at a position after the prefix replaced.
std::string with(std::string line, int position, const std::string& text) {
  // The text replaces as many characters as it has, so the line keeps its length and the other
  // fields their columns. position counts from after the three-character prefix: 7 changes the
  // latitude letter of a waypoint line.
  line.replace(3 + position, text.size(), text);
  return line;
}

text_line as_line(const std::string& s) {
  // length counts a line end, when s has one, but not the closing null. s and that null have to
  // fit into line.text.
  text_line line;
  std::memcpy(line.text.data(), s.data(), s.size());
  line.text[s.size()] = '\0';
  line.length = s.size();
  return line;
}

const char* const spaces_msg = "| Spaces can only be at the end at LINE 7\n";
const char* const id_msg = "| ID must be in uppercase,number and - at LINE 7n";
const char* const ns_msg = "| Error Should be N or S at LINE 7\n";
const char* const ew_msg = "| Error Should be E or W at LINE 7\n";
const char* const digit_msg = "| Error Should a numerical at LINE 7\n";
const char* const month_msg =
    "| Error be Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Cur at LINE 7\n";
const char* const range_msg = "| Error position out of range at LINE 7\n";

struct bad_line {
  const char* legend;
  std::string line;     // as read, prefix included
  int marker;           // column of the "|" under the text after the prefix
  const char* message;  // formatted with line number 7
};

// The rows named as hiding a fault fix the order of the tests: identifier, latitude letter,
// longitude letter, digits, month. An identifier padded with blanks also needs the blank at
// position 6, so X there is marked at 5, and so is "AB" with four blanks where the text ends. A
// text that stops after the longitude is marked at the next digit column, the day at 40, or 33 in
// a track line. With 9999 at 20 the blank at 23 is overwritten and the degrees read as 9999.
const bad_line bad_lines[] = {
    {"blank between letters of the identifier", with(good_w, 0, "AB CD "), 2, spaces_msg},
    {"identifier ending in a blank needs a blank at position 6", with(good_w, 5, " X"), 5, spaces_msg},
    {"lower-case letter in the identifier", with(good_w, 0, "ABcDEF"), 2, id_msg},
    {"punctuation in the identifier", with(good_w, 0, "AB*DEF"), 2, id_msg},
    {"byte of 128 or more in the identifier", with(good_w, 1, "\xC1"), 1, id_msg},
    {"a bad identifier hides a bad hemisphere", with(with(good_w, 0, "a"), 7, "X"), 0, id_msg},
    {"latitude hemisphere X", with(good_w, 7, "X"), 7, ns_msg},
    {"latitude hemisphere E", with(good_w, 7, "E"), 7, ns_msg},
    {"longitude hemisphere N", with(good_w, 19, "N"), 19, ew_msg},
    {"a bad latitude letter hides a bad longitude letter", with(with(good_w, 7, "X"), 19, "X"), 7, ns_msg},
    {"a bad longitude letter hides a bad digit", with(with(good_w, 19, "X"), 8, "x"), 19, ew_msg},
    {"latitude degrees", with(good_w, 9, "x"), 9, digit_msg},
    {"latitude ten-thousandths", with(good_w, 17, " "), 17, digit_msg},
    {"longitude degrees", with(good_w, 20, "-"), 20, digit_msg},
    {"longitude ten-thousandths", with(good_w, 30, "o"), 30, digit_msg},
    {"day", with(good_w, 40, " "), 40, digit_msg},
    {"hour", with(good_w, 44, "x"), 44, digit_msg},
    {"second", with(good_w, 49, ":"), 49, digit_msg},
    {"year", with(good_w, 55, "x"), 55, digit_msg},
    {"digits are tested in table order", with(with(good_w, 55, "x"), 27, "x"), 27, digit_msg},
    {"a bad digit after the month hides a bad month", with(with(good_w, 36, "Foo"), 55, "x"), 55, digit_msg},
    {"month Foo", with(good_w, 36, "Foo"), 36, month_msg},
    {"month Ja and a blank", with(good_w, 36, "Ja "), 36, month_msg},
    {"line that stops after the longitude", "W  ABCDEF N51 30.1234 W000 07.5678\n", 40, digit_msg},
    {"line that stops inside the identifier", "W  AB\n", 2, id_msg},
    {"line that stops after the identifier's blanks", "W  AB    ", 5, spaces_msg},
    {"line with no line end stopping before the year", good_w.substr(0, 3 + 53), 53, digit_msg},
    {"longitude above 180 degrees", with(good_w, 19, "E180 00.0001"), 20, range_msg},
    {"longitude of 999 degrees", with(good_w, 19, "W999 00.0000"), 20, range_msg},
    {"a digit in a separator lengthens the degrees out of range", with(good_w, 20, "9999"), 20, range_msg},
    {"track: latitude hemisphere at position 0", with(good_t, 0, "X"), 0, ns_msg},
    {"track: longitude hemisphere at position 12", with(good_t, 12, "x"), 12, ew_msg},
    {"track: latitude degrees at position 1", with(good_t, 1, "x"), 1, digit_msg},
    {"track: year at position 48", with(good_t, 48, "x"), 48, digit_msg},
    {"track: month Foo at position 29", with(good_t, 29, "Foo"), 29, month_msg},
    {"track: line that stops after the longitude", "T  N51 30.1234 W000 07.5678\n", 33, digit_msg},
    {"track: longitude above 180 degrees", with(good_t, 12, "E200 00.0000"), 13, range_msg},
};

TEST(validate_line, reports_the_first_fault_under_its_character) {
  for (const bad_line& row : bad_lines) {
    SCOPED_TRACE(row.legend);
    program_fixture f;
    const text_line line = as_line(row.line);
    const bool track = row.line[0] == 'T';
    // The line as a reading pass meets it: checked, and the run ended on a
    // fault.  These lines never reach the input stream.
    exchange_reader reader(nullptr, f.error(), f.keyboard);
    // waypoint_of and track_point_of test the layout and end the run with status 1 on a fault, so
    // neither returns here and their results are dropped.
    const int status = f.run([&] {
      if (track)
        reader.track_point_of(line, 7);
      else
        reader.waypoint_of(line, 7);
    });
    EXPECT_EQ(status, 1);
    // The echoed text keeps its own line end, so a row that has one shows an empty line between
    // text and marker, and a row without one does not. Comparing the whole error stream also shows
    // that a second fault in the same line is not reported.
    const std::string expected = row.line.substr(3) + "\n" + std::string(row.marker, ' ') +
                                 row.message + "\nError please correct\n";
    EXPECT_EQ(f.error_text(), expected);
  }
}

struct good_line {
  const char* legend;
  std::string line;
};

// Letters are accepted in either case in the hemispheres and the month, and Cur counts as a month.
// Separators may be other characters, here x, comma and hyphen at 10, 26 and 45; a digit in the
// blank after the degrees is another matter, as it joins the number before it.
const good_line good_lines[] = {
    {"the layout as written", good_w},
    {"identifier ABC and three blanks", with(good_w, 0, "ABC   ")},
    {"identifier with digits and hyphens", with(good_w, 0, "A-1-2-")},
    {"lower-case hemispheres n and e", with(with(good_w, 7, "n"), 19, "e")},
    {"lower-case hemispheres s and w", with(with(good_w, 7, "s"), 19, "w")},
    {"month in lower case", with(good_w, 36, "jan")},
    {"month in upper case", with(good_w, 36, "DEC")},
    {"Cur in place of the month", with(good_w, 36, "cur")},
    {"any weekday", with(good_w, 32, "Xyz")},
    {"separators are not tested", with(with(with(good_w, 10, "x"), 26, ","), 45, "-")},
    {"line without a comment", good_w.substr(0, 3 + 57) + "\n"},
    {"line end after a carriage return", good_w.substr(0, good_w.size() - 1) + "\r\n"},
    {"longitude E180 00.0000", with(good_w, 19, "E180 00.0000")},
    {"longitude W180 00.0000", with(good_w, 19, "W180 00.0000")},
    {"track line as written", good_t},
    {"track line with lower-case hemispheres", with(with(good_t, 0, "s"), 12, "e")},
};

TEST(validate_line, passes_lines_that_keep_the_layout) {
  // The rows at exactly 180 degrees lie on the edge of the range, where the direction of rounding
  // can decide.
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  for (const good_line& row : good_lines) {
    SCOPED_TRACE(row.legend);
    program_fixture f;
    // validate_line gets the text after the prefix, so the kind, and with it the columns, has to
    // be given separately.
    const line_kind kind = row.line[0] == 'T' ? line_kind::track : line_kind::waypoint;
    // Starts at a value other than 0, so that a call that did not finish cannot pass for a good
    // line.
    int result = -1;
    EXPECT_EQ(f.run([&] { result = validate_line(f.error(), row.line.c_str() + 3, 7, kind); }), -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.error_text(), "");
  }
}

TEST(validate_line, returns_one_and_leaves_the_ending_to_the_caller) {
  program_fixture f;
  int result = -1;
  const std::string text = with(good_w, 7, "X").substr(3);
  // Status -1 means that the run was not ended: validate_line writes the message and returns 1,
  // and "Error please correct", which follows when a reading method meets the fault, is absent.
  // The 12 in the message is the line number passed here, and the seven blanks lead to the
  // latitude letter.
  EXPECT_EQ(f.run([&] { result = validate_line(f.error(), text.c_str(), 12, line_kind::waypoint); }), -1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(f.error_text(), text + "\n       | Error Should be N or S at LINE 12\n");
}

}  // namespace
}  // namespace zentrek

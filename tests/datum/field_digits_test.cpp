// The coordinate and date fields written digit by digit: edge values against
// the texts of the field layouts (N51 28.6111, 11 characters; W000 00.0300,
// 12; Wed Feb 05 09:03:07 1997, 24).  A value wider than its field keeps all
// its digits, and the text stops where the field's array ends (15
// characters for a coordinate, 24 for a date).  Calendar seconds were worked
// out from 1970-01-01 (a Thursday); receiver time is 631065600 less.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "datum/coordinates.h"
#include "support/arithmetic.h"

namespace zentrek {
namespace {

struct coordinate_row {
  const char* legend;
  double degrees;
  axis which;
  const char* expected;
};

const coordinate_row coordinate_rows[] = {
    {"the latitude of the layout", 51 + 28.6111 / 60, axis::latitude, "N51 28.6111"},
    {"the longitude of the layout", -(0.03 / 60), axis::longitude, "W000 00.0300"},
    {"59.99996 minutes carry into the degrees", 10 + 59.99996 / 60, axis::latitude, "N11 00.0000"},
    {"59.99994 minutes do not", 10 + 59.99994 / 60, axis::latitude, "N10 59.9999"},
    {"0.99996 minutes carry into the minutes alone", 0.99996 / 60, axis::latitude, "N00 01.0000"},
    {"the carry reaches 180 degrees east", 179 + 59.99996 / 60, axis::longitude, "E180 00.0000"},
    {"and 180 degrees west", -(179 + 59.99996 / 60), axis::longitude, "W180 00.0000"},
    {"negative zero latitude is north", -0.0, axis::latitude, "N00 00.0000"},
    {"negative zero longitude is east", -0.0, axis::longitude, "E000 00.0000"},
    {"three-digit latitude degrees are all written", 123.25, axis::latitude, "N123 15.0000"},
    {"four-digit longitude degrees are all written", 1000.5, axis::longitude, "E1000 30.0000"},
    {"a text past 15 characters stops there", 123456789.5, axis::latitude, "N123456789 30.0"},
    {"so does one of two thousand million degrees", -2e9, axis::longitude, "W2000000000 00."},
    {"and one past the 32-bit range", 5e9, axis::longitude, "E5000000000 00."},
    {"a value that is no number shows its letter alone", std::numeric_limits<double>::quiet_NaN(), axis::latitude,
     "N"},
};

TEST(FieldDigits, CoordinateFields) {
  for (const coordinate_row& r : coordinate_rows) {
    EXPECT_EQ(std::string(format_coordinate(r.degrees, r.which).data()), r.expected) << r.legend;
  }
}

struct date_row {
  const char* legend;
  int64_t seconds_since_1970;
  const char* expected;
};

const date_row date_rows[] = {
    {"the date of the layout", 855133387, "Wed Feb 05 09:03:07 1997"},
    {"the start of 1970", 0, "Thu Jan 01 00:00:00 1970"},
    {"one second before", -1, "Wed Dec 31 23:59:59 1969"},
    {"the last second of year 9999", 253402300799, "Fri Dec 31 23:59:59 9999"},
    {"year 10000 is cut to the field's 24 characters", 253402300800, "Sat Jan 01 00:00:00 1000"},
    {"a three-digit year gets a leading zero", -30610224001, "Tue Dec 31 23:59:59 0999"},
    {"year 0", -62162035200, "Wed Mar 01 00:00:00 0000"},
    {"a year before it is cut after its sign and three digits", -62167305600, "Fri Dec 31 00:00:00 -000"},
};

TEST(FieldDigits, CalendarDateFields) {
  for (const date_row& r : date_rows) {
    EXPECT_EQ(std::string(format_calendar_date(r.seconds_since_1970).data()), r.expected) << r.legend;
  }
}

TEST(FieldDigits, ReceiverDateField) {
  EXPECT_EQ(std::string(format_date(855133387 - 631065600).data()), "Wed Feb 05 09:03:07 1997");
}

// format_position puts the text of write_position into a buffer, without a
// NUL, and gives its length.
TEST(FieldDigits, PositionText) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  char text[32];
  std::size_t length = format_position(text, 614154207, -17597, 100);
  EXPECT_EQ(std::string(text, length), "N51 28.6687 W000 00.0885");
  length = format_position(text, 614154207, -17597, 75);
  EXPECT_EQ(std::string(text, length), "N51 28.6409 E000 00.0074");
}

}  // namespace
}  // namespace zentrek

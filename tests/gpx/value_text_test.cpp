// Degrees, measurements and times.  Expected texts were worked out by hand:
// degrees = semicircles * 180 / 2^31 (one semicircle is 0.0000000838190317
// degrees), receiver time 0 is 1989-12-31T00:00:00Z and 2000-01-01 is
// 3653 days (315619200 seconds) later.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gpx/value_text.h"
#include "toward_zero.h"

namespace zentrek::gpx {
namespace {

using units = testing::toward_zero;

// format_degrees returns the length of what it wrote, and the string is built from that count, so
// no terminating zero is needed. The longest text, "-180.000000000", takes 14 of the 16
// characters.
std::string degrees(int32_t semicircles) {
  char text[16];
  return std::string(text, format_degrees(semicircles, text));
}

// A text that fails to parse is reported and then counts as 0, so the test goes on with its other
// values.
int32_t back(const std::string& text) {
  const auto value = parse_decimal_degrees(text);
  EXPECT_TRUE(value) << text;
  return semicircles_nearest(value.value_or(0));
}

TEST_F(units, degrees_are_written_with_nine_decimals) {
  struct row {
    int32_t semicircles;
    const char* text;
  };
  // One semicircle gives 0.000000084 and not ...083, which shows that the last digit is rounded
  // although the fixture sets rounding toward zero.
  const std::vector<row> rows = {
      {0, "0.000000000"},
      {1, "0.000000084"},
      {-1, "-0.000000084"},
      {1 << 29, "45.000000000"},
      {-(1 << 29), "-45.000000000"},
      {1 << 30, "90.000000000"},
      {std::numeric_limits<int32_t>::min(), "-180.000000000"},
      {std::numeric_limits<int32_t>::max(), "179.999999916"},
      {524288, "0.043945313"},      // 0.0439453125 exactly: a half rounds away from zero
      {-524288, "-0.043945313"},
      {1572864, "0.131835938"},     // 0.1318359375
      {477218588, "39.999999963"},  // the semicircle nearest 40 degrees
  };
  for (const row& r : rows) EXPECT_EQ(degrees(r.semicircles), r.text) << r.semicircles;
}

// Nine decimals are enough for this: a semicircle is about 84 steps of the last digit, so an error
// of half a step in the text stays far below half a semicircle.
TEST_F(units, every_semicircle_value_comes_back_from_its_degrees) {
  std::vector<int64_t> values;
  // The values are held in 64 bits so that the loop counters can step past the largest int32_t and
  // end the loop without overflowing.
  constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
  // About 65,550 samples over the whole range. The step is odd, so the low bits vary from one
  // sample to the next.
  for (int64_t s = low; s <= high; s += 65521) values.push_back(s);
  // Runs of 1001 neighbouring values start at -180, -90, 0 and 90 degrees, and a last run ends at
  // the largest value.
  for (int64_t edge : {low, int64_t{0}, -(int64_t{1} << 30), int64_t{1} << 30, high - 1000})
    for (int64_t s = edge; s <= edge + 1000 && s <= high; ++s) values.push_back(s);
  values.push_back(high);
  for (int64_t s : values) {
    const auto value = static_cast<int32_t>(s);
    // Stops at the first mismatch instead of reporting thousands of them.
    ASSERT_EQ(back(degrees(value)), value) << degrees(value);
  }
}

TEST_F(units, semicircles_nearest_rounds_to_nearest_and_clamps) {
  struct row {
    const char* text;
    int32_t semicircles;
  };
  // 180 degrees is 2^31, which does not fit and is clamped to the largest value, while -180 is
  // -2^31 and fits exactly. The texts around 0.0000000419, half a semicircle, show where rounding
  // changes over.
  const std::vector<row> rows = {
      {"180", std::numeric_limits<int32_t>::max()},
      {"-180", std::numeric_limits<int32_t>::min()},
      {"-180.000000000", std::numeric_limits<int32_t>::min()},
      {"90", 1 << 30},
      {"40", 477218588},            // 477218588.444...
      {"0.000000042", 1},           // 0.501 semicircles
      {"0.000000041", 0},           // 0.489 semicircles
      {"-0.000000042", -1},
      {"+45", 1 << 29},
      {".5", 5965232},              // 5965232.355...
  };
  for (const row& r : rows) EXPECT_EQ(back(r.text), r.semicircles) << r.text;
}

TEST_F(units, decimals_and_measures_refuse_what_is_not_a_number) {
  // Degrees take no exponent, no blanks and no comma. A measure, further down, does take an
  // exponent, so "1e3" is refused here while "-3e2" is read there.
  for (const char* text : {"", "-", ".", "abc", "1e3", "1,5", "0x10", "nan", "inf", " 1", "1 "})
    EXPECT_FALSE(parse_decimal_degrees(text)) << text;
  for (const char* text : {"", "e3", "1e", "nan", "INF", "1.2.3", "--1"}) EXPECT_FALSE(parse_measure(text)) << text;
  EXPECT_EQ(parse_measure("-3e2"), -300.0f);
  EXPECT_EQ(parse_measure("0.1"), 0.1f);  // nearest, not toward zero
  EXPECT_EQ(parse_unsigned("255"), 255u);
  EXPECT_FALSE(parse_unsigned("-1"));
  EXPECT_FALSE(parse_unsigned("1.5"));
}

// Shortest means the fewest digits that still name the same float: 0.1f is really about
// 0.1000000015 but is written "0.1". Fixed means no exponent, so 1e10f is written out in full.
TEST_F(units, measures_are_written_in_the_shortest_fixed_form) {
  struct row {
    float value;
    const char* text;
  };
  const std::vector<row> rows = {{12.5f, "12.5"}, {-3.0f, "-3"}, {0.1f, "0.1"}, {1e-3f, "0.001"},
                                 {123456.7f, "123456.7"}, {1e10f, "10000000000"}};
  char text[64];
  for (const row& r : rows) EXPECT_EQ(std::string(text, format_measure(r.value, text)), r.text);
  // A length of 0 tells the caller that there is no text for this value.
  EXPECT_EQ(format_measure(std::numeric_limits<float>::quiet_NaN(), text), 0u);
  EXPECT_EQ(format_measure(std::numeric_limits<float>::infinity(), text), 0u);
}

TEST_F(units, times_are_written_in_utc) {
  struct row {
    // Seconds on the receiver's counter. The epoch is added before the call, since format_time
    // counts from 1970. The last row is the largest value 32 bits hold.
    uint32_t receiver;
    const char* text;
  };
  const std::vector<row> rows = {{0, "1989-12-31T00:00:00Z"},
                                 {86399, "1989-12-31T23:59:59Z"},
                                 {315619200, "2000-01-01T00:00:00Z"},
                                 {1078144496, "2024-02-29T12:34:56Z"},
                                 {4294967295u, "2126-02-06T06:28:15Z"}};
  char text[24];
  for (const row& r : rows)
    EXPECT_EQ(std::string(text, format_time(calendar::receiver_epoch_since_1970 + r.receiver, text)), r.text);
  // Times no receiver field holds, which GPX keeps.
  EXPECT_EQ(std::string(text, format_time(631065599, text)), "1989-12-30T23:59:59Z");
  EXPECT_EQ(std::string(text, format_time(0, text)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(std::string(text, format_time(-1, text)), "1969-12-31T23:59:59Z");
  // The first second of 1900 is also the earliest time parse_time accepts; the second before it is
  // before_1900 in the next test.
  EXPECT_EQ(std::string(text, format_time(-2208988800, text)), "1900-01-01T00:00:00Z");
  EXPECT_EQ(std::string(text, format_time(253402300799, text)), "9999-12-31T23:59:59Z");
}

TEST_F(units, times_are_read_with_fractions_and_zones) {
  struct row {
    const char* text;
    time_status status;
    int64_t utc;  // seconds since 1970
  };
  // An offset is subtracted to reach UTC: 01:30 at +01:30 is 00:00, and 22:00 at -02:00 is 24:00,
  // midnight of the next day. Among the malformed rows, 2001 has no 29 February, an offset needs
  // two digits for the hour, and a point needs a digit after it.
  const std::vector<row> rows = {
      {"2000-01-01T00:00:00Z", time_status::ok, 946684800},
      {"2000-01-01T00:00:00", time_status::ok, 946684800},           // no zone: UTC
      {"2000-01-01T00:00:00.999Z", time_status::ok, 946684800},      // the fraction is dropped
      {"2000-01-01T01:30:00+01:30", time_status::ok, 946684800},
      {"1999-12-31T22:00:00-02:00", time_status::ok, 946684800},
      {" 2024-02-29T12:34:56Z\n", time_status::ok, 1709210096},
      {"1989-12-30T23:59:59Z", time_status::ok, 631065599},         // before the receiver's counter: kept
      {"1900-01-01T00:00:00Z", time_status::ok, -2208988800},
      {"9999-12-31T23:59:59Z", time_status::ok, 253402300799},
      {"1899-12-31T23:59:59Z", time_status::before_1900, 0},
      {"2000-13-01T00:00:00Z", time_status::malformed, 0},
      {"2001-02-29T00:00:00Z", time_status::malformed, 0},
      {"2000-01-01T24:00:00Z", time_status::malformed, 0},
      {"2000-01-01 00:00:00Z", time_status::malformed, 0},
      {"2000-01-01T00:00:00+1:00", time_status::malformed, 0},
      {"2000-01-01T00:00:00.Z", time_status::malformed, 0},
      {"2000-01-01T00:00:00ZZ", time_status::malformed, 0},
      {"2000-01-01", time_status::malformed, 0},
      {"", time_status::malformed, 0},
  };
  for (const row& r : rows) {
    const parsed_time t = parse_time(r.text);
    EXPECT_EQ(t.status, r.status) << r.text;
    // Rows that fail carry a 0 in utc as a filler, so the value is compared only when the time was
    // read.
    if (r.status == time_status::ok) {
      EXPECT_EQ(t.utc, r.utc) << r.text;
    }
  }
}

}  // namespace
}  // namespace zentrek::gpx

// Coordinate fields, semicircles and date fields.
//
// Expected fields follow the layouts of the exchange file: N05 07.0250 (11
// characters), W001 52.3333 (12), Wed Feb 05 14:03:09 1997 (24).  Receiver
// times were worked out as calendar seconds since 1970 minus 631065600; the
// weekday counts on from Thursday 1970-01-01.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "datum/coordinates.h"
#include "support/arithmetic.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

enum class kind {
  latitude,               // value: degrees
  longitude,              // value: degrees
  latitude_semicircles,   // value: semicircles
  longitude_semicircles,  // value: semicircles
  to_semicircles,         // value: degrees; expected: the truncated semicircles
  fits_semicircles,       // value: degrees; expected: "yes" or "no"
  date,                   // value: receiver time
  position,               // value, second: WGS 84 semicircles; datum: shown in
};

struct row {
  const char* legend;
  kind what;
  long double value;
  const char* expected;
  long double second = 0;
  int datum = 100;
};

constexpr long double two_30 = 1073741824.0L;
constexpr long double two_31 = 2147483648.0L;

const row rows[] = {
    // Degrees to semicircles: the scale lies below 2^31/180 and the product
    // is truncated toward zero.
    {"45 degrees is one short of 2^29", kind::to_semicircles, 45, "536870911"},
    {"-45 degrees truncates toward zero", kind::to_semicircles, -45, "-536870911"},
    {"180 degrees stays inside 32 bits", kind::to_semicircles, 180, "2147483647"},
    {"-180 degrees", kind::to_semicircles, -180, "-2147483647"},
    {"0 degrees", kind::to_semicircles, 0, "0"},
    {"180 degrees fits", kind::fits_semicircles, 180, "yes"},
    {"just below -180 degrees fits (truncates to -2^31)", kind::fits_semicircles,
     -180.0000000001L, "yes"},
    {"... and gives -2^31", kind::to_semicircles, -180.0000000001L, "-2147483648"},
    {"180.0001 degrees does not fit", kind::fits_semicircles, 180.0001L, "no"},
    {"-180.001 degrees does not fit", kind::fits_semicircles, -180.001L, "no"},

    // Semicircles to coordinate fields.
    {"2^30 semicircles of latitude is the north pole", kind::latitude_semicircles, two_30,
     "N90 00.0000"},
    {"-2^30 semicircles of latitude is the south pole", kind::latitude_semicircles, -two_30,
     "S90 00.0000"},
    {"-2^31 semicircles of longitude", kind::longitude_semicircles, -two_31, "W180 00.0000"},
    {"0 semicircles of latitude", kind::latitude_semicircles, 0, "N00 00.0000"},
    {"0 semicircles of longitude", kind::longitude_semicircles, 0, "E000 00.0000"},
    {"-1 semicircle keeps its hemisphere", kind::latitude_semicircles, -1, "S00 00.0000"},
    {"-1 semicircle of longitude", kind::longitude_semicircles, -1, "W000 00.0000"},

    // Degrees to coordinate fields: rounding half up at the fourth decimal
    // of the minute, with carry into minutes and degrees.
    {"minutes that round to 60 carry into the degrees", kind::latitude, 10.9999999L,
     "N11 00.0000"},
    {"minutes just short of the carry", kind::latitude, 10.999999L, "N10 59.9999"},
    {"51.99999999 carries twice", kind::latitude, 51.99999999L, "N52 00.0000"},
    {"a western half degree", kind::longitude, -0.5L, "W000 30.0000"},
    {"degrees and minutes zero-padded", kind::latitude, 5 + 7.025L / 60, "N05 07.0250"},
    {"three-digit degrees zero-padded", kind::longitude, -(1 + 52.3333L / 60), "W001 52.3333"},
    {"two-digit longitude degrees", kind::longitude, 12.5L, "E012 30.0000"},
    {"a ten-thousandth above the half rounds up", kind::latitude, 1 + 0.00006L / 60,
     "N01 00.0001"},
    {"a ten-thousandth below the half rounds down", kind::latitude, 1 + 0.00004L / 60,
     "N01 00.0000"},
    {"negative zero is north", kind::latitude, -0.0L, "N00 00.0000"},
    {"the eastern edge", kind::longitude, 179.99999999L, "E180 00.0000"},

    // Receiver times to date fields.
    {"receiver time 0", kind::date, 0, "Sun Dec 31 00:00:00 1989"},
    {"one day on, a new year", kind::date, 86400, "Mon Jan 01 00:00:00 1990"},
    {"the example of the layout", kind::date, 224085789, "Wed Feb 05 14:03:09 1997"},
    {"a leap day", kind::date, 320760000, "Tue Feb 29 12:00:00 2000"},
    {"past 2038", kind::date, 1577923200, "Sun Jan 01 00:00:00 2040"},
    {"2100 has no leap day", kind::date, 3476476800.0L, "Mon Mar 01 00:00:00 2100"},
    {"the last second of a 32-bit count since 1970", kind::date, 3663901695.0L,
     "Sun Feb 07 06:28:15 2106"},
    {"the sum is taken in 64 bits: no wrap to 1970", kind::date, 3663901696.0L, "Sun Feb 07 06:28:16 2106"},
    {"the largest receiver time is in 2126", kind::date, 4294967294.0L, "Wed Feb 06 06:28:14 2126"},
    {"0xFFFFFFFF too", kind::date, 4294967295.0L, "Wed Feb 06 06:28:15 2126"},

    // Positions: semicircles on WGS 84, shown on a datum.
    {"Greenwich on WGS 84", kind::position, 614154207, "N51 28.6687 W000 00.0885", -17597, 100},
    {"Greenwich on Ord Srvy Grt Britn", kind::position, 614154207, "N51 28.6409 E000 00.0074",
     -17597, 75},
    {"the poles and the date line on WGS 84", kind::position, -two_30, "S90 00.0000 W180 00.0000",
     -two_31, 100},
};

std::string actual(program_fixture& program, const row& r) {
  switch (r.what) {
    case kind::latitude:
      return format_coordinate(static_cast<double>(r.value), axis::latitude).data();
    case kind::longitude:
      return format_coordinate(static_cast<double>(r.value), axis::longitude).data();
    case kind::latitude_semicircles:
      return format_coordinate(semicircles_to_degrees(static_cast<int32_t>(r.value)),
                               axis::latitude)
          .data();
    case kind::longitude_semicircles:
      return format_coordinate(semicircles_to_degrees(static_cast<int32_t>(r.value)),
                               axis::longitude)
          .data();
    case kind::to_semicircles:
      return std::to_string(semicircles_toward_zero(r.value));
    case kind::fits_semicircles:
      return degrees_fit_semicircles(r.value) ? "yes" : "no";
    case kind::date:
      return format_date(static_cast<uint32_t>(r.value)).data();
    case kind::position: {
      const std::size_t before = program.output_text().size();
      write_position(program.output(), static_cast<int32_t>(r.value), static_cast<int32_t>(r.second), r.datum);
      return program.output_text().substr(before);
    }
  }
  return "";
}

TEST(Coordinates, Fields) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  program_fixture program;
  for (const row& r : rows) {
    EXPECT_EQ(actual(program, r), r.expected) << r.legend;
  }
}

TEST(Coordinates, ScaleLiesJustBelowTheQuotient) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  const long double exact = 2147483648.0L / 180;  // 11930464.7111...
  EXPECT_LT(static_cast<long double>(semicircle_scale()), 11930464.711111111111L);
  EXPECT_GT(static_cast<long double>(semicircle_scale()), exact - 1e-8L);
}

// The field alone, nothing before or after it: two fields written one after
// the other touch.
TEST(Coordinates, WriteCoordinateWritesTheFieldAlone) {
  program_fixture program;
  std::fputs(format_coordinate(-(1 + 52.3333 / 60), axis::longitude).data(), program.output());
  std::fputs(format_coordinate(5 + 7.025 / 60, axis::latitude).data(), program.output());
  EXPECT_EQ(program.output_text(), "W001 52.3333N05 07.0250");
}

}  // namespace
}  // namespace zentrek

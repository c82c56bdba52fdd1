// The datum shift between WGS 84 and the other datums.
//
// Expected values were worked out from the geocentric translation by hand
// and at double precision outside the program; where a case names a
// tolerance of 1e-9 degrees, the figure is given to twelve decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "datum/datum_shift.h"
#include "datum/datum_tables.h"
#include "support/arithmetic.h"

namespace zentrek {
namespace {

struct shifted {
  double latitude;
  double longitude;
};

shifted shift(int direction, double latitude, int datum, double longitude) {
  datum_shift(static_cast<shift_direction>(direction), datum, latitude, longitude);
  return {latitude, longitude};
}

uint64_t bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(DatumShift, WorkedExamplesToSixDecimals) {
  struct row {
    const char* legend;
    int direction;
    double latitude, longitude;
    long long latitude_millionths, longitude_millionths;  // the result, rounded
  } const rows[] = {
      {"Greenwich on WGS 84 to Ord Srvy Grt Britn", 0, 51.477811, -0.001475, 51477348, 123},
      {"Greenwich on Ord Srvy Grt Britn to WGS 84", 1, 51.4773, 0.0, 51477763, -1598},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    const shifted s = shift(r.direction, r.latitude, osgb_datum, r.longitude);
    EXPECT_EQ(std::llround(s.latitude * 1e6), r.latitude_millionths) << s.latitude;
    EXPECT_EQ(std::llround(s.longitude * 1e6), r.longitude_millionths) << s.longitude;
  }
}

TEST(DatumShift, WgsEightyFourIsTheIdentityBitForBit) {
  const double values[] = {0.0, -0.0, 51.477811, -0.001475, 90.0, -90.0, 180.0, -180.0,
                           1e-300, std::numeric_limits<double>::quiet_NaN()};
  for (int direction : {0, 1, 2}) {
    for (double latitude : values) {
      for (double longitude : values) {
        double lat = latitude, lon = longitude;
        datum_shift(static_cast<shift_direction>(direction), wgs84_datum, lat, lon);
        EXPECT_EQ(bits(lat), bits(latitude)) << "direction " << direction << " " << latitude;
        EXPECT_EQ(bits(lon), bits(longitude)) << "direction " << direction << " " << longitude;
      }
    }
  }
}

TEST(DatumShift, AnyDirectionOtherThanZeroLeadsToWgsEightyFour) {
  for (int direction : {2, -1, 255}) {
    const shifted one = shift(1, 51.4773, osgb_datum, 0.0);
    const shifted other = shift(direction, 51.4773, osgb_datum, 0.0);
    EXPECT_EQ(bits(other.latitude), bits(one.latitude)) << direction;
    EXPECT_EQ(bits(other.longitude), bits(one.longitude)) << direction;
  }
}

// The places where the formula takes another branch: the poles (Z = +-b), the equator
// (psi = 0), the 90 degree meridians (X = 0, no tangent of the longitude)
// and the 180 degree meridian (X < 0; the side follows the sign of Y' after
// the translation).
TEST(DatumShift, PolesEquatorAndMeridiansOfNinetyAndOneEighty) {
  struct row {
    const char* legend;
    int direction;
    double latitude;
    int datum;
    double longitude;
    double expected_latitude, expected_longitude;
  } const rows[] = {
      {"north pole to OSGB: the translation alone names the meridian", 0, 90, 75, 30,
       89.996498298142, 163.511246294067},
      {"north pole from OSGB", 1, 90, 75, 30, 89.996498584124, -16.488753705850},
      {"south pole to OSGB", 0, -90, 75, -30, -89.996498772954, 163.511246294122},
      {"south pole from OSGB", 1, -90, 75, -30, -89.996498109249, -16.488753705905},
      {"north pole on NAD83 stays at the pole and on its meridian", 0, 90, 66, 30, 90.0, 30.0},
      {"south pole on NAD83", 1, -90, 66, -30, -90.0, -30.0},
      {"equator at Greenwich to OSGB", 0, 0, 75, 0, -0.003897968071, 0.000997188595},
      {"equator at Greenwich from OSGB", 1, 0, 75, 0, 0.003897953815, -0.000997161015},
      {"equator on NAD83 stays on the equator", 0, 0, 66, 10, 0.0, 10.0},
      {"longitude 90 to OSGB", 0, 0, 75, 90, -0.003897671053, 90.003368623687},
      {"longitude -90 to OSGB", 0, 30, 75, -90, 29.996529747162, -90.003886640962},
      {"longitude 90 from OSGB", 1, 30, 75, 90, 30.004466586462, 89.996112997860},
      {"longitude 90 on NAD27 Central: X' = 0, Y' > 0", 0, 45, 60, 90, 45.001696465145, 90.0},
      {"longitude -90 on NAD27 Central: X' = 0, Y' < 0", 1, 45, 60, -90, 44.999888888069, -90.0},
      {"longitude 180 to OSGB: Y' > 0", 0, 0, 75, 180, -0.003897509739, 179.999002928657},
      {"longitude -180 to OSGB: Y' > 0 after the translation", 0, 0, 75, -180, -0.003897509739,
       179.999002928657},
      {"longitude 180 from OSGB: Y' < 0 after the translation", 1, 0, 75, 180, 0.003898412240,
       -179.999002721712},
      {"longitude -180 from OSGB", 1, 0, 75, -180, 0.003898412240, -179.999002721712},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    const shifted s = shift(r.direction, r.latitude, r.datum, r.longitude);
    EXPECT_NEAR(s.latitude, r.expected_latitude, 1e-9);
    EXPECT_NEAR(s.longitude, r.expected_longitude, 1e-9);
  }
}

TEST(DatumShift, ExactResults) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  // X' = 0 on a 90 degree meridian of a datum without dx: the longitude
  // stays on that meridian exactly.
  for (int datum : {58, 60, 66, 99}) {
    for (int direction : {0, 1}) {
      SCOPED_TRACE("datum " + std::to_string(datum) + " direction " + std::to_string(direction));
      EXPECT_EQ(shift(direction, 20, datum, 90).longitude, 90.0);
      EXPECT_EQ(shift(direction, -20, datum, -90).longitude, -90.0);
    }
  }
  // Psi = 0 at the equator and no translation: the latitude stays 0.
  EXPECT_EQ(shift(0, 0, 66, 25).latitude, 0.0);
  EXPECT_EQ(shift(1, 0, 66, -25).latitude, 0.0);
  // The 180 degree meridian without translation stays on its own side.
  const shifted east = shift(0, 10, 66, 180);
  EXPECT_LT(east.longitude, 180.0);
  EXPECT_GT(east.longitude, 180.0 - 1e-9);
  const shifted west = shift(0, 10, 66, -180);
  EXPECT_GE(west.longitude, -180.0);
  EXPECT_LT(west.longitude, -180.0 + 1e-9);
}

TEST(DatumShift, NadEightyThreeMovesOnlyByTheFlattening) {
  // GRS 80 is a little flatter than WGS 84: about 9.4e-10 degrees at 45.
  const shifted from_nad83 = shift(1, 45, 66, 10);
  EXPECT_LT(from_nad83.latitude, 45 - 5e-10);
  EXPECT_GT(from_nad83.latitude, 45 - 2e-9);
  EXPECT_NEAR(from_nad83.longitude, 10, 1e-12);
  const shifted to_nad83 = shift(0, 45, 66, 10);
  EXPECT_GT(to_nad83.latitude, 45 + 5e-10);
  EXPECT_LT(to_nad83.latitude, 45 + 2e-9);
  EXPECT_NEAR(to_nad83.longitude, 10, 1e-12);
}

TEST(DatumShift, ThereAndBackOnEveryDatum) {
  const double longitudes[] = {-179.5, -135, -90, -45.25, -0.001, 0, 10, 90, 135, 179.5};
  for (int datum = 0; datum < datum_count; ++datum) {
    double worst = 0;
    for (int latitude = -79; latitude <= 79; ++latitude) {
      for (double longitude : longitudes) {
        double lat = latitude, lon = longitude;
        datum_shift(shift_direction::from_wgs84, datum, lat, lon);
        datum_shift(shift_direction::to_wgs84, datum, lat, lon);
        worst = std::fmax(worst, std::fabs(lat - latitude));
        worst = std::fmax(worst, std::fabs(lon - longitude));
      }
    }
    EXPECT_LE(worst, 1e-5) << "datum " << datum << " " << datum_table[static_cast<std::size_t>(datum)].name;
  }
}

}  // namespace
}  // namespace zentrek

// The live fix's UTC time with the week rollover rule, and the sentence
// frame.  Expected times are worked out by hand: 1989-12-31 00:00 UTC is
// 631065600 s after 1970; 2024-06-06 00:00 UTC is 1717632000 s; 1024 weeks
// are 619315200 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/live_sentences.h"

namespace zentrek {
namespace {

model::pvt_fix fix_of(uint32_t days, double tow, int16_t leap) {
  model::pvt_fix f;
  f.week_days = days;
  f.time_of_week = tow;
  f.leap_seconds = leap;
  f.fix = 3;
  return f;
}

TEST(live_time, utc_from_days_time_of_week_and_leap_seconds) {
  struct row {
    const char* legend;
    uint32_t days;
    double tow;
    int16_t leap;
    int64_t utc_ms;
  };
  // 12572 days after 1989-12-31 is Sunday 2024-06-02; 388800.25 s into
  // the week is Thursday 12:00:00.25 GPS time.
  const int64_t thursday_noon_utc = (1717632000LL + 12 * 3600 - 18) * 1000 + 250;
  const row rows[] = {
      {"a unit on its true date", 12572, 388800.25, 18, thursday_noon_utc},
      {"a unit past the rollover: 1024 weeks early with the leap count of 2024", 12572 - 7168, 388800.25, 18,
       thursday_noon_utc},
      {"an early date with the leap count of its own time is left as it is", 12572 - 7168, 388800.25, 13,
       (1717632000LL - 619315200 + 12 * 3600 - 13) * 1000 + 250},
      {"a date after the release is never moved, whatever its leap count", 13874, 0.0, 19,
       (631065600LL + 13874LL * 86400 - 19) * 1000},
      {"a time of week of x.999 stays in its second", 12572, 388800.999, 18,
       (1717632000LL + 12 * 3600 - 18) * 1000 + 999},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pvt_utc_milliseconds(fix_of(r.days, r.tow, r.leap)), r.utc_ms);
  }
}

TEST(live_time, leap_seconds_in_force) {
  // 1999-01-01 is day 10592 after 1970, 2017-01-01 day 17167.
  EXPECT_EQ(leap_seconds_on(10591), 12);
  EXPECT_EQ(leap_seconds_on(10592), 13);
  EXPECT_EQ(leap_seconds_on(17166), 17);
  EXPECT_EQ(leap_seconds_on(17167), 18);
}

TEST(live_sentences, checksum_and_frame) {
  // The GGA example of the NMEA literature, with its known checksum.
  EXPECT_EQ(nmea_sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
            "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
}

// GGA's altitude and geoid separation: a value that rounds to zero is
// written 0.00, never with a sign (NMEA readers take "-0.00" as a sign
// error or a negative height).
TEST(live_sentences, no_negative_zero) {
  struct row {
    const char* legend;
    float altitude, msl_height;
    const char* altitude_field;
    const char* geoid_field;
  };
  const row rows[] = {
      {"msl_hght 0", 200.0f, 0.0f, "200.00", "0.00"},
      {"msl_hght a thousandth: the separation rounds to zero", 200.0f, 0.001f, "200.00", "0.00"},
      {"a height a hair below sea level", -0.004f, 0.0f, "0.00", "0.00"},
      {"a separation below the geoid keeps its sign", 10.0f, 25.5f, "35.50", "-25.50"},
  };
  for (const row& r : rows) {
    model::pvt_fix f = fix_of(12000, 300000.0, 18);
    f.altitude = r.altitude;
    f.msl_height = r.msl_height;
    const std::string text = live_sentences(f, nullptr);
    ASSERT_EQ(text.rfind("$GPGGA,", 0), 0u) << r.legend;
    std::vector<std::string> fields;
    std::size_t at = 0;
    const std::string gga = text.substr(0, text.find('*'));
    for (std::size_t comma; (comma = gga.find(',', at)) != std::string::npos; at = comma + 1)
      fields.push_back(gga.substr(at, comma - at));
    fields.push_back(gga.substr(at));
    ASSERT_EQ(fields.size(), 15u) << r.legend << ": " << gga;
    EXPECT_EQ(fields[9], r.altitude_field) << r.legend;
    EXPECT_EQ(fields[11], r.geoid_field) << r.legend;
    EXPECT_EQ(text.find("-0.00"), std::string::npos) << r.legend << ": " << text;
    EXPECT_EQ(text.find(",-0."), std::string::npos) << r.legend << ": " << text;
  }
}

TEST(live_sentences, satellite_numbers) {
  EXPECT_EQ(nmea_satellite_number(1), 1);
  EXPECT_EQ(nmea_satellite_number(32), 32);
  EXPECT_EQ(nmea_satellite_number(33), 120);   // the first SBAS satellite
  EXPECT_EQ(nmea_satellite_number(51), 138);   // EGNOS
}

}  // namespace
}  // namespace zentrek

// The live fix (D800) and the satellite record, from packet images written
// by hand at the Garmin document's offsets (alt 0, epe 4, eph 8, epv 12,
// fix 16, tow 18, lat 26, lon 34, east 42, north 46, up 50, msl_hght 54,
// leap_scnds 58, wn_days 60; 64 bytes) and gpsd's reading of packet 114
// (svid, snr, elevation, azimuth, status: 7 bytes a channel).
#include <gtest/gtest.h>

#include "layouts/codecs.h"
#include "layouts/packet_bytes.h"

namespace zentrek::layouts::test {
namespace {

// IEEE doubles, little-endian.
const bytes d_0_5 = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};           // 0.5
const bytes d_m1 = {0, 0, 0, 0, 0, 0, 0xF0, 0xBF};            // -1.0
const bytes d_388800_25 = {0, 0, 0, 0, 0x01, 0xBB, 0x17, 0x41};  // 388800.25 = 0x4117BB0100000000
const bytes f_2 = {0x00, 0x00, 0x00, 0x40};                   // 2.0
const bytes f_m47_5 = {0x00, 0x00, 0x3E, 0xC2};               // -47.5

const bytes d800 = cat({f_100, f_25_5, f_2, f_0, {0x03, 0x00}, d_388800_25, d_0_5, d_m1, f_m12_5, f_2, f_0, f_m47_5,
                        {0x12, 0x00}, {0x1C, 0x31, 0x00, 0x00}});

TEST(live_fix_layout, d800_fields_at_their_offsets) {
  ASSERT_EQ(d800.size(), 64u);
  const decoded<model::pvt_fix> got = decode_pvt(pvt_layout::d800, d800);
  EXPECT_TRUE(got.sound());
  model::pvt_fix want;
  want.altitude = 100.0f;
  want.epe = 25.5f;
  want.eph = 2.0f;
  want.epv = 0.0f;
  want.fix = 3;
  want.time_of_week = 388800.25;
  want.latitude = 0.5;
  want.longitude = -1.0;
  want.east = -12.5f;
  want.north = 2.0f;
  want.up = 0.0f;
  want.msl_height = -47.5f;
  want.leap_seconds = 18;
  want.week_days = 12572;
  EXPECT_EQ(got.record, want);
  EXPECT_EQ(encode_pvt(pvt_layout::d800, want), d800);
}

TEST(live_fix_layout, a_fix_cut_short_is_a_fault) {
  const bytes cut(d800.begin(), d800.begin() + 60);
  EXPECT_FALSE(decode_pvt(pvt_layout::d800, cut).sound());
}

TEST(satellite_record, channels_of_seven_bytes) {
  // svid 5, snr 4200 (0x1068), elevation 45, azimuth 300 (0x012C), status 5;
  // then an empty channel.
  const bytes data = {5, 0x68, 0x10, 45, 0x2C, 0x01, 5, 255, 0xFF, 0xFF, 0, 0, 0, 0};
  const decoded<model::satellite_view> got = decode_satellites(data);
  EXPECT_TRUE(got.sound());
  ASSERT_EQ(got.record.channels.size(), 2u);
  EXPECT_EQ(got.record.channels[0], (model::satellite{5, 4200, 45, 300, 5}));
  EXPECT_EQ(got.record.channels[1].svid, 255);
  EXPECT_EQ(got.record.channels[1].snr, -1);
  EXPECT_EQ(encode_satellites(got.record), data);
  const bytes cut(data.begin(), data.begin() + 10);
  EXPECT_FALSE(decode_satellites(cut).sound());
}

}  // namespace
}  // namespace zentrek::layouts::test

// The waypoint, route and track passes of an upload and the packets they
// build, seen through the frames that reach the fake receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datum/coordinates.h"
#include "datum/datum_shift.h"
#include "link/unit_records.h"
#include "link/garmin_link.h"
#include "modes/modes.h"
#include "modes/upload_harness.h"
#include "support/arithmetic.h"

namespace zentrek {
namespace {

using testing::sent_frame;
using testing::t_line;
using testing::upload_harness;
using testing::w_line;

// Puts the text under the reader and the acknowledging receiver on the line before the passes run,
// and hands back the run's result: the tests below expect -1 when the passes come to their end and
// 1 when a bad line ends the program.
int run(upload_harness& h, const std::string& file, const std::function<void()>& passes) {
  h.use_file(file);
  h.use_receiver();
  return h.fixture.run(passes);
}

// Comparing the whole list of identifiers checks number and order of the frames at once, so the
// tests assert on it before they index single frames.
std::vector<uint8_t> ids(const std::vector<sent_frame>& frames) {
  std::vector<uint8_t> out;
  for (const sent_frame& f : frames) out.push_back(f.id);
  return out;
}

// N51 30.0000 is 51.5 degrees, 614418932.6 semicircles; W000 07.5000 is
// -0.125 degrees, -1491308.1 semicircles.  Both are cut toward zero.
const std::string two_waypoints =
    w_line("HOME  ", "N51 30.0000", "W000 07.5000", "Mon Jan 01 00:00:00 1990", "my house") +
    "a line for the reader only\n" +
    w_line("EQ-1  ", "S00 00.0000", "E045 00.0000", "Sun Dec 31 00:00:10 1989");

TEST(upload_waypoints, sends_each_entry_with_its_own_semicircles_on_wgs84) {
  // The expected semicircles are exact to the unit, so they hold only where the rounding mode
  // toward zero takes effect.
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  upload_harness h("waypoints-100");
  std::vector<model::waypoint> read;
  EXPECT_EQ(run(h, two_waypoints, [&] { read = h.waypoint_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of waypoint to upload is 2\n");
  const std::vector<sent_frame> frames = h.frames();
  ASSERT_EQ(ids(frames), (std::vector<uint8_t>{0x1B, 0x23, 0x23, 0x0C}));
  // The opening frame carries the number of records to come. The closing one carries a number that
  // depends on the pass: 7 after waypoints, 4 after routes, 6 after tracks.
  EXPECT_EQ(frames[0].u16(0), 2);
  EXPECT_EQ(frames[3].u16(0), 7);
  for (const sent_frame& f : frames) EXPECT_TRUE(f.checksum_ok);

  const sent_frame& home = frames[1];
  // 58 bytes are the name (6), latitude, longitude and time (4 each, at 6, 10 and 14) and the
  // comment (40, from 18).
  ASSERT_EQ(home.data.size(), 58u);
  EXPECT_EQ(home.text(0, 6), "HOME  ");
  EXPECT_EQ(home.i32(6), 614418932);
  EXPECT_EQ(home.i32(10), -1491308);
  // Times count seconds from Dec 31 1989 00:00:00, so Jan 01 1990 is one day, 86400, and the
  // second waypoint's 00:00:10 gives 10.
  EXPECT_EQ(home.u32(14), 86400u);
  // The comment goes out in capitals, filled with blanks to its 40 columns: 8 letters and 32
  // blanks.
  EXPECT_EQ(home.text(18, 40), "MY HOUSE" + std::string(32, ' '));
  // The record's own values, not one semicircle nearer zero.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(home.i32(6), read[0].where.latitude);
  EXPECT_EQ(home.i32(10), read[0].where.longitude);

  const sent_frame& eq = frames[2];
  EXPECT_EQ(eq.text(0, 6), "EQ-1  ");
  EXPECT_EQ(eq.i32(6), 0);
  // 45 degrees is a quarter of 180, nominally 2^29 = 536870912; the scaled value falls just short
  // of that and is cut to one less.
  EXPECT_EQ(eq.i32(10), 536870911);
  EXPECT_EQ(eq.u32(14), 10u);
}

TEST(upload_waypoints, shifts_each_packet_from_the_files_datum_and_keeps_the_entry) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  upload_harness h("waypoints-75");
  // Points at the reader's own list, not a copy, so the checks after the run would see a shift
  // made in place. It stays valid because the harness, and the reader in it, outlive the run.
  const std::vector<model::waypoint>* kept = nullptr;
  EXPECT_EQ(run(h, two_waypoints, [&] { kept = &h.waypoint_pass(75); }), -1);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 2u);
  const std::vector<sent_frame> frames = h.frames();
  ASSERT_EQ(ids(frames), (std::vector<uint8_t>{0x1B, 0x23, 0x23, 0x0C}));
  const int32_t file_latitude[] = {614418932, 0};
  const int32_t file_longitude[] = {-1491308, 536870911};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The waypoint the reader keeps is left as the file gave it.
    const model::waypoint& entry = (*kept)[static_cast<std::size_t>(i)];
    EXPECT_EQ(entry.where.latitude, file_latitude[i]);
    EXPECT_EQ(entry.where.longitude, file_longitude[i]);
    // The expected figures take the same way as the packet's: the file's semicircles back to
    // degrees, the shift, then scaling and a cut toward zero. Starting from the degrees in the
    // text instead would bring back the fraction already cut off and could differ by a unit.
    double lat = file_latitude[i] / semicircle_scale();
    double lon = file_longitude[i] / semicircle_scale();
    datum_shift(shift_direction::to_wgs84, 75, lat, lon);
    const sent_frame& f = frames[1 + i];
    EXPECT_EQ(f.i32(6), static_cast<int32_t>(static_cast<long double>(lat) * semicircle_scale()));
    EXPECT_EQ(f.i32(10), static_cast<int32_t>(static_cast<long double>(lon) * semicircle_scale()));
    EXPECT_NE(f.i32(6), file_latitude[i]);  // the Airy ellipsoid moves Britain by about 100 m
  }
}

// Were the shift written back into the entry, the second packet would be shifted twice and differ
// from the first. The packets are sent directly, without a pass around them, so no count or
// closing frame appears.
TEST(send_waypoint_packet, sends_the_same_packet_twice_from_the_same_entry) {
  upload_harness h("twice");
  const model::waypoint* first = nullptr;
  EXPECT_EQ(run(h, two_waypoints, [&] {
              first = &h.reader().read_waypoints()[0];
              h.link().send_acked(waypoint_packet(h.link(), 0x23, on_wgs84(*first, 75)));
              h.link().send_acked(waypoint_packet(h.link(), 0x23, on_wgs84(*first, 75)));
            }),
            -1);
  const std::vector<sent_frame> frames = h.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].data, frames[1].data);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->where.latitude, 614418932);
}

TEST(upload_waypoints, sends_a_waypoint_again_inside_each_route) {
  upload_harness h("waypoints-routes");
  const std::string file = two_waypoints + "R  01\nWR HOME\nE  01\nR  02\n" +
                           w_line("HOME  ", "N51 30.0000", "W000 07.5000") + "WR EQ-1\nE  02\n";
  EXPECT_EQ(run(h, file, [&] {
              // The waypoint pass has to come first: a WR line gives only a name, and the
              // position, date and comment come from the waypoints the reader kept.
              h.waypoint_pass(75);
              h.route_pass(75);
            }),
            -1);
  EXPECT_EQ(h.fixture.error_text(),
            "\n Total number of waypoint to upload is 2\n\n Total number of routes to download is 2\n");
  const std::vector<sent_frame> frames = h.frames();
  ASSERT_EQ(ids(frames), (std::vector<uint8_t>{0x1B, 0x23, 0x23, 0x0C, 0x1B, 0x1D, 0x1E, 0x1D,
                                               0x1E, 0x1E, 0x0C}));
  // The count covers headers and points together: two 0x1D headers and three 0x1E points make 5,
  // while the total on the error stream counts the 2 routes.
  EXPECT_EQ(frames[4].u16(0), 5);
  EXPECT_EQ(frames[10].u16(0), 4);
  // Every copy of HOME carries the same bytes: each packet starts from the
  // file's position, not from the one before.
  EXPECT_EQ(frames[6].data, frames[1].data);
  // The second route names HOME by a full W line with another date and no comment, yet the packet
  // equals that of the listed waypoint: the entry kept from the waypoint pass is sent, not the
  // line's own fields. Nor does that line add to the waypoint total of 2.
  EXPECT_EQ(frames[8].data, frames[1].data);
  EXPECT_EQ(frames[9].data, frames[2].data);
}

TEST(upload_tracks, sends_one_segment_from_the_first_point) {
  if (!testing::rounding_toward_zero_honoured()) GTEST_SKIP() << testing::rounding_not_honoured;
  upload_harness h("tracks");
  // The W lines and the note between the track points are passed over and do not start a new
  // segment; only the first point has its flag, byte 12, set to 1.
  const std::string file = t_line("N51 30.0000", "W000 07.5000", "Sun Dec 31 00:00:01 1989") +
                           two_waypoints + t_line("S45 00.0000", "E045 00.0000") +
                           t_line("N00 00.0001", "W000 00.0001", "Sun Dec 31 00:00:03 1989");
  EXPECT_EQ(run(h, file, [&] { h.track_pass(); }), -1);
  EXPECT_EQ(h.fixture.error_text(), "\n Total number of track to upload is 3\n");
  const std::vector<sent_frame> frames = h.frames();
  ASSERT_EQ(ids(frames), (std::vector<uint8_t>{0x1B, 0x22, 0x22, 0x22, 0x0C}));
  EXPECT_EQ(frames[0].u16(0), 3);
  EXPECT_EQ(frames[4].u16(0), 6);
  // 0.0001 minutes is about 19.88 semicircles. Cutting toward zero gives 19 and -19, where
  // rounding down would give -20 in the west.
  const int32_t latitude[] = {614418932, -536870911, 19};
  const int32_t longitude[] = {-1491308, 536870911, -19};
  const uint8_t flag[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const sent_frame& f = frames[1 + i];
    ASSERT_EQ(f.data.size(), 13u);
    EXPECT_EQ(f.i32(0), latitude[i]);
    EXPECT_EQ(f.i32(4), longitude[i]);
    EXPECT_EQ(f.data[12], flag[i]);
  }
  EXPECT_EQ(frames[1].u32(8), 1u);
  EXPECT_EQ(frames[3].u32(8), 3u);
}

// A line counts by its whole keyword, so "WR X" is no waypoint and "TT no track" no track point.
// Both totals are still written, but an empty pass sends neither a count nor a closing frame.
TEST(upload_passes, send_nothing_for_an_empty_pass) {
  upload_harness h("empty");
  EXPECT_EQ(run(h, "Route Data\nR  01\nE  01\nWR X\nTT no track\n", [&] {
              h.waypoint_pass();
              h.track_pass();
            }),
            -1);
  EXPECT_EQ(h.fixture.error_text(),
            "\n Total number of waypoint to upload is 0\n\n Total number of track to upload is 0\n");
  EXPECT_TRUE(h.fixture.line.sent.empty());
}

TEST(upload_passes, send_nothing_of_a_pass_whose_line_12_is_bad) {
  std::string file;
  // Eleven good lines, W on the odd numbers and T on the even ones, come before the bad one. The
  // reported 12 thus shows that lines of the other kind are counted too.
  for (int i = 1; i <= 11; ++i)
    file += i % 2 ? w_line("OK" + std::to_string(i / 10) + std::to_string(i % 10) + "  ", "N10 00.0000", "E010 00.0000")
                  : t_line("N10 00.0000", "E010 00.0000");
  {
    upload_harness h("bad-waypoint");
    const std::string bad = w_line("BAD   ", "N10 00.0000", "X010 00.0000");
    EXPECT_EQ(run(h, file + bad + w_line("LATER ", "N10 00.0000", "E010 00.0000"), [&] { h.waypoint_pass(); }), 1);
    // The message repeats the line without its first three characters, and its own line feed gives
    // the empty line after it. The mark stands under the bad character: 6 for the name, a blank,
    // 11 for the latitude and a blank put the X at column 19.
    EXPECT_EQ(h.fixture.error_text(), bad.substr(3) + "\n" + std::string(19, ' ') +
                                          "| Error Should be E or W at LINE 12\n"
                                          "\nError please correct\n\nProgram Terminated.\n\n");
    // A pass reads all its records before it sends the first, so the six good waypoints ahead of
    // the error do not go out either.
    EXPECT_TRUE(h.fixture.line.sent.empty());
  }
  {
    upload_harness h("bad-track");
    const std::string bad = t_line("N10 0x.0000", "E010 00.0000");
    EXPECT_EQ(run(h, file + bad, [&] { h.track_pass(); }), 1);
    // With "T  " dropped, the x of "N10 0x.0000" is at column 5, counted from 0.
    EXPECT_EQ(h.fixture.error_text(), bad.substr(3) + "\n" + std::string(5, ' ') +
                                          "| Error Should a numerical at LINE 12\n"
                                          "\nError please correct\n\nProgram Terminated.\n\n");
    EXPECT_TRUE(h.fixture.line.sent.empty());
  }
}

TEST(upload_waypoints, in_plotter_mode_sends_no_receiver_packet) {
  upload_harness h("plotter");
  // The plotter mode opens the file by name and sends on the run's line.
  h.write_input(two_waypoints);
  h.fixture.open_line();
  mode_io io = h.fixture.io();
  EXPECT_EQ(h.fixture.run([&] { plotter_upload(io, *h.fixture.context.port, "upload.txt", 100); }), -1);
  const std::string total = "\n Total number of waypoint to upload is 2\n";
  EXPECT_EQ(h.fixture.error_text().substr(0, total.size()), total);
  // The plotter gets text sentences; no byte of a Garmin frame (DLE) goes out.
  const std::vector<uint8_t>& sent = h.fixture.line.sent;
  // Without this check the count of DLE bytes below would also be 0 for a line on which nothing
  // was sent.
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), uint8_t{0x10}), 0);
}

// The whole upload of run mode 0, after the product record: each pass's
// total as the mode writes it, then "Upload done".
TEST(garmin_transfer, uploads_after_the_product_record_with_the_total_of_each_pass) {
  upload_harness h("transfer");
  h.write_input(two_waypoints);
  // The transfer begins by asking for the product, so the peer must answer 0xFE with a product
  // record as well as acknowledge it.
  h.use_receiver();
  mode_io io = h.fixture.io();
  // Starts as true so that the check below fails if the call does not come back to set it.
  bool incomplete = true;
  EXPECT_EQ(h.fixture.run([&] {
              incomplete = garmin_transfer(io, h.link(), transfer_request{}, 100, std::string("upload.txt"));
            }),
            -1);
  EXPECT_FALSE(incomplete);
  EXPECT_EQ(h.fixture.error_text(),
            "\n Total number of waypoint to upload is 2\n"
            "\n Total number of routes to download is 0\n"
            "\n Total number of proximity waypoints to download is 0\n"
            "\n Total number of track to upload is 0\n"
            "Upload done");
  // The three empty passes leave only their totals on the error stream; after the product request,
  // the waypoint frames are all that is sent.
  EXPECT_EQ(ids(h.frames()), (std::vector<uint8_t>{0xFE, 0x1B, 0x23, 0x23, 0x0C}));
}

}  // namespace
}  // namespace zentrek

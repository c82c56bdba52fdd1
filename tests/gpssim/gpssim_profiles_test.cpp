// Tests of the simulator's unit profiles and line speed change: a test
// speaks to the simulator's terminal with frames built here and checks the
// records of a waypoint, route and track download against byte images
// worked out by hand from the Garmin layouts' field order, the decoded
// record lines of an upload in the same layouts, and the answers to a rate
// request.  Little-endian throughout; 1.0e25 (the layouts' unknown float)
// is the IEEE single 0x69045951.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

using data = std::vector<unsigned char>;

struct packet {
  unsigned char id = 0;
  data body;
  bool operator==(const packet& o) const { return id == o.id && body == o.body; }
  bool operator!=(const packet& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& os, const packet& p) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x:", p.id);
  os << buf;
  for (unsigned char b : p.body) {
    std::snprintf(buf, sizeof buf, " %02x", b);
    os << buf;
  }
  return os;
}

data cat(std::initializer_list<data> parts) {
  data all;
  for (const data& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

data le16(unsigned v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}; }
data le32(unsigned long v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 24)};
}
// Text padded with spaces to a fixed width.
data padded(const std::string& s, std::size_t width) {
  data d(s.begin(), s.end());
  d.resize(width, ' ');
  return d;
}
// A NUL-terminated string.
data cstr(const std::string& s) {
  data d(s.begin(), s.end());
  d.push_back(0);
  return d;
}

const data unknown_float = {0x51, 0x59, 0x04, 0x69};  // 1.0e25
const data unknown_time = {0xFF, 0xFF, 0xFF, 0xFF};
const data two_point_five = {0x00, 0x00, 0x20, 0x40};  // 2.5
// The subclass of a record that belongs to no map feature.
const data no_subclass = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const data six_empty_strings = {0, 0, 0, 0, 0, 0};

// The frame on the wire: DLE, id, size, data, checksum (two's complement of
// the byte sum), DLE ETX, every 0x10 of size, data and checksum doubled.
data frame_of(unsigned char id, const data& body) {
  data f = {0x10, id};
  unsigned sum = id + static_cast<unsigned>(body.size());
  auto put = [&](unsigned char b) {
    f.push_back(b);
    if (b == 0x10) f.push_back(0x10);
  };
  put(static_cast<unsigned char>(body.size()));
  for (unsigned char b : body) {
    put(b);
    sum += b;
  }
  put(static_cast<unsigned char>(-sum & 0xFF));
  f.push_back(0x10);
  f.push_back(0x03);
  return f;
}

data ack_of(unsigned char id) { return frame_of(0x06, {id, 0x00}); }

// Reads one frame and gives its id and data (id 0 when none came in time).
packet read_packet(pty_line& line) {
  packet p;
  auto next = [&](unsigned char* b) {
    const data got = line.receive(1, 5000);
    if (got.empty()) return false;
    *b = got[0];
    return true;
  };
  unsigned char b = 0;
  do {
    if (!next(&b)) return {};
  } while (b != 0x10);
  if (!next(&p.id)) return {};
  data body;
  for (;;) {
    if (!next(&b)) return {};
    if (b == 0x10) {
      if (!next(&b)) return {};
      if (b == 0x03) break;
    }
    body.push_back(b);
  }
  if (body.size() >= 2) p.body.assign(body.begin() + 1, body.end() - 1);  // less size and checksum
  return p;
}

// Runs a download: the command, then every packet acknowledged until the
// transfer complete.  Gives the records packet, the data and the transfer
// complete.
std::vector<packet> download(pty_line& line, unsigned command) {
  line.send(frame_of(0x0A, le16(command)));
  std::vector<packet> got;
  if (read_packet(line) != packet{0x06, {0x0A, 0x00}}) return got;
  for (;;) {
    const packet p = read_packet(line);
    if (p.id == 0) return got;
    got.push_back(p);
    if (p.id == 0x0C) return got;
    line.send(ack_of(p.id));
  }
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& l : lines)
    if (l == wanted) return true;
  return false;
}

std::string write_fixture(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// One fixture for every profile: each record is encoded into the layouts of
// the profile's unit.  Positions 0x01020304 and -2, 1 and 2, 3 and 4, 5 and
// 6 semicircles; time 0x0A0B0C0D.
const char records_fixture[] =
    "wpt \"HOME\" 16909060 -2 comment=\"PARK\" symbol=8 altitude=2.5 time=168496141\n"
    "rte 7 \"WALK\"\n"
    "rte_wpt \"A\" 1 2\n"
    "rte_wpt \"B\" 3 4\n"
    "trk \"RUN\"\n"
    "trkpt 5 6 time=168496141 altitude=2.5 heart=120 cadence=80\n";

const data time_0a0b0c0d = {0x0D, 0x0C, 0x0B, 0x0A};
const data home_position = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF};
const data track_position = cat({le32(5), le32(6)});

struct profile_case {
  const char* profile;
  data product;        // data of the 0xFF packet
  bool sends_array;
  packet waypoint;     // answer to command 7
  std::vector<packet> route;  // answer to command 4, between records and transfer complete
  std::vector<packet> track;  // answer to command 6, likewise
  std::string decoded_waypoint;  // the record line of an upload of the waypoint image
  std::string decoded_track;     // and of the track point image
};

// D103: ident[6] posn unused cmnt[40] smbl(1) dspl(1).
data d103(const std::string& ident, const data& posn, const std::string& comment, unsigned char symbol) {
  return cat({padded(ident, 6), posn, {0, 0, 0, 0}, padded(comment, 40), {symbol, 0x00}});
}

// D108: class colour dspl attr(0x60) smbl(2) subclass[18] posn alt dpth dist
// state[2] cc[2] ident comment facility city addr cross_road.
data d108(const std::string& ident, const data& posn, const data& alt, const std::string& comment, unsigned symbol) {
  return cat({{0x00, 0xFF, 0x00, 0x60}, le16(symbol), no_subclass, posn, alt, unknown_float, unknown_float,
              padded("", 4), cstr(ident), cstr(comment), {0, 0, 0, 0}});
}

// D110: dtyp(1) class dspl_color (colour 0x1F, display 0) attr(0x80) smbl(2)
// subclass[18] posn alt dpth dist state[2] cc[2] ete temp time wpt_cat(2)
// ident comment facility city addr cross_road.
data d110(const std::string& ident, const data& posn, const data& alt, const data& time, const std::string& comment,
          unsigned symbol) {
  return cat({{0x01, 0x00, 0x1F, 0x80}, le16(symbol), no_subclass, posn, alt, unknown_float, unknown_float,
              padded("", 4), unknown_time, unknown_float, time, le16(0), cstr(ident), cstr(comment), {0, 0, 0, 0}});
}

// D210: class(2, 3 = direct) subclass[18] ident.
const data direct_link = cat({le16(3), no_subclass, cstr("")});

const char subclass_text[] =
    "subclass=\"\\x00\\x00\\x00\\x00\\x00\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\"";

std::vector<profile_case> profile_cases() {
  return {
      {"gps12xl",
       cat({le16(77), le16(460), cstr("GPS 12XL Software Version 4.60")}),
       false,
       {0x23, d103("HOME", home_position, "PARK", 8)},
       {{0x1D, cat({{7}, padded("WALK", 20)})},
        {0x1E, d103("A", cat({le32(1), le32(2)}), "", 0)},
        {0x1E, d103("B", cat({le32(3), le32(4)}), "", 0)}},
       // D300: posn time new_trk.
       {{0x22, cat({track_position, time_0a0b0c0d, {0x01}})}},
       "decoded waypoint D103 ident=\"HOME  \" lat=16909060 lon=-2 unused=0 comment=\"PARK" + std::string(36, ' ') +
           "\" symbol=8 display=0",
       "decoded track D300 lat=5 lon=6 time=168496141 new=1"},
      {"etrex-vista",
       cat({le16(169), le16(360), cstr("eTrex Vista Software Version 3.60")}),
       true,
       {0x23, d108("HOME", home_position, two_point_five, "PARK", 8)},
       {{0x1D, cstr("WALK")},
        {0x1E, d108("A", cat({le32(1), le32(2)}), unknown_float, "", 18)},
        {0x62, direct_link},
        {0x1E, d108("B", cat({le32(3), le32(4)}), unknown_float, "", 18)}},
       // D310: dspl colour(0xFF) ident; D301: posn time alt dpth new_trk.
       {{0x63, cat({{0x01, 0xFF}, cstr("RUN")})},
        {0x22, cat({track_position, time_0a0b0c0d, two_point_five, unknown_float, {0x01}})}},
       std::string("decoded waypoint D108 class=0 colour=255 display=0 attr=96 symbol=8 ") + subclass_text +
           " lat=16909060 lon=-2 altitude=2.5 depth=unknown distance=unknown state=\"  \" country=\"  \" "
           "ident=\"HOME\" comment=\"PARK\" facility=\"\" city=\"\" address=\"\" crossroad=\"\"",
       "decoded track D301 lat=5 lon=6 time=168496141 altitude=2.5 depth=unknown new=1"},
      {"forerunner",
       cat({le16(484), le16(250), cstr("Forerunner 305 Software Version 2.50")}),
       true,
       {0x23, d110("HOME", home_position, two_point_five, time_0a0b0c0d, "PARK", 8)},
       {{0x1D, cstr("WALK")},
        {0x1E, d110("A", cat({le32(1), le32(2)}), unknown_float, unknown_time, "", 18)},
        {0x62, direct_link},
        {0x1E, d110("B", cat({le32(3), le32(4)}), unknown_float, unknown_time, "", 18)}},
       // D311: index; D304: posn time alt distance heart_rate cadence sensor.
       {{0x63, le16(0)},
        {0x22, cat({track_position, time_0a0b0c0d, two_point_five, unknown_float, {120, 80, 0}})}},
       std::string("decoded waypoint D110 dtyp=1 class=0 colour=31 display=0 attr=128 symbol=8 ") + subclass_text +
           " lat=16909060 lon=-2 altitude=2.5 depth=unknown distance=unknown state=\"  \" country=\"  \" "
           "ete=unknown temperature=unknown time=168496141 category=0 ident=\"HOME\" comment=\"PARK\" "
           "facility=\"\" city=\"\" address=\"\" crossroad=\"\"",
       "decoded track D304 lat=5 lon=6 time=168496141 altitude=2.5 distance=unknown heart=120 cadence=80 "
       "sensor=0"},
  };
}

std::vector<packet> transfer(unsigned command, const std::vector<packet>& records) {
  std::vector<packet> all = {{0x1B, le16(static_cast<unsigned>(records.size()))}};
  all.insert(all.end(), records.begin(), records.end());
  all.push_back({0x0C, le16(command)});
  return all;
}

TEST(SimulatorProfiles, DownloadsAreInTheProfilesLayoutsAndUploadsAreDecodedInThem) {
  const std::string fixture = write_fixture("gpssim_profiles_fixture.txt", records_fixture);
  for (const profile_case& c : profile_cases()) {
    SCOPED_TRACE(c.profile);
    const std::string record = ::testing::TempDir() + "gpssim_profiles_record.txt";
    simulator sim({"--profile", c.profile, "--fixture", fixture, "--record", record});
    ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
    pty_line line(sim.pty());
    ASSERT_TRUE(line.is_open());

    line.send(frame_of(0xFE, {}));
    EXPECT_EQ(read_packet(line), (packet{0x06, {0xFE, 0x00}}));
    EXPECT_EQ(read_packet(line), (packet{0xFF, c.product}));
    if (c.sends_array) {
      EXPECT_EQ(read_packet(line).id, 0xFD);
    }

    EXPECT_EQ(download(line, 7), transfer(7, {c.waypoint}));
    EXPECT_EQ(download(line, 4), transfer(4, c.route));
    EXPECT_EQ(download(line, 6), transfer(6, c.track));

    // An upload of the same images: each acknowledged, each decoded.
    const packet track_point = c.track.back();
    for (const packet& p : {packet{0x1B, le16(2)}, c.waypoint, track_point, packet{0x0C, le16(7)}}) {
      line.send(frame_of(p.id, p.body));
      EXPECT_EQ(read_packet(line), (packet{0x06, {p.id, 0x00}}));
    }
    const std::vector<std::string> lines = lines_of(record);
    EXPECT_TRUE(has_line(lines, c.decoded_waypoint)) << c.decoded_waypoint;
    EXPECT_TRUE(has_line(lines, c.decoded_track)) << c.decoded_track;
    EXPECT_EQ(sim.stop(), 0);
  }
}

TEST(SimulatorProfiles, RouteLinksAndTrackHeadersOfAnUploadAreDecoded) {
  const std::string record = ::testing::TempDir() + "gpssim_links_record.txt";
  simulator sim({"--profile", "etrex-venture-hc", "--record", record});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  pty_line line(sim.pty());
  // D210 of class 0 (line) naming "A2"; D312 hidden (0), colour 4, "DAY 1".
  const std::vector<packet> upload = {{0x62, cat({le16(0), no_subclass, cstr("A2")})},
                                      {0x63, cat({{0x00, 0x04}, cstr("DAY 1")})}};
  for (const packet& p : upload) {
    line.send(frame_of(p.id, p.body));
    EXPECT_EQ(read_packet(line), (packet{0x06, {p.id, 0x00}}));
  }
  const std::vector<std::string> lines = lines_of(record);
  EXPECT_TRUE(has_line(lines, std::string("decoded route_link D210 class=0 ") + subclass_text + " ident=\"A2\""));
  EXPECT_TRUE(has_line(lines, "decoded track_header D312 display=0 colour=4 ident=\"DAY 1\""));
}

struct rate_case {
  const char* name;
  std::vector<std::string> options;
  unsigned long asked;
  unsigned char answer_id;    // 0x06: acknowledged; 0x15: refused
  unsigned long answer_rate;  // in the 0x31 that follows; 0: none follows
  std::string record_line;
};

TEST(SimulatorProfiles, RateRequestsAreAcceptedCappedRefusedOrIgnored) {
  const std::vector<rate_case> cases = {
      {"accepted", {"--rate-change", "accept"}, 57600, 0x06, 57600, "rate_request asked=57600 answer=57600"},
      {"capped", {"--rate-change", "accept:19200"}, 57600, 0x06, 19200, "rate_request asked=57600 answer=19200"},
      {"refused", {"--rate-change", "refuse"}, 57600, 0x15, 0, "rate_request asked=57600 refused"},
      {"ignored", {"--profile", "gpsv"}, 38400, 0x06, 0, "rate_request asked=38400 ignored"},
  };
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = ::testing::TempDir() + "gpssim_rate_record.txt";
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--rate-confirm-ms", "0", "--record", record});
    simulator sim(options);
    ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
    pty_line line(sim.pty());

    // Requests off (0x1C), then the rate request 0x30 with the rate.
    line.send(frame_of(0x1C, le16(0)));
    EXPECT_EQ(read_packet(line), (packet{0x06, {0x1C, 0x00}}));
    line.send(frame_of(0x30, le32(c.asked)));
    EXPECT_EQ(read_packet(line), (packet{c.answer_id, {0x30, 0x00}}));
    if (c.answer_rate != 0) {
      EXPECT_EQ(read_packet(line), (packet{0x31, le32(c.answer_rate)}));
      // The host takes the rate, then confirms it with two pings (command 0x3A).
      line.send(ack_of(0x31));
      for (int i = 0; i < 2; ++i) {
        line.send(frame_of(0x0A, le16(0x3A)));
        EXPECT_EQ(read_packet(line), (packet{0x06, {0x0A, 0x00}}));
      }
      // And back to 9600 the same way.
      line.send(frame_of(0x30, le32(9600)));
      EXPECT_EQ(read_packet(line), (packet{0x06, {0x30, 0x00}}));
      EXPECT_EQ(read_packet(line), (packet{0x31, le32(9600)}));
      line.send(ack_of(0x31));
      for (int i = 0; i < 2; ++i) {
        line.send(frame_of(0x0A, le16(0x3A)));
        EXPECT_EQ(read_packet(line), (packet{0x06, {0x0A, 0x00}}));
      }
    }
    // Nothing else was sent: the next frame is the answer to a product request.
    line.send(frame_of(0xFE, {}));
    EXPECT_EQ(read_packet(line), (packet{0x06, {0xFE, 0x00}}));

    const std::vector<std::string> lines = lines_of(record);
    EXPECT_TRUE(has_line(lines, c.record_line)) << c.record_line;
    if (c.answer_rate != 0) {
      const std::string rate = std::to_string(c.answer_rate);
      EXPECT_TRUE(has_line(lines, "rate_change " + rate));
      EXPECT_TRUE(has_line(lines, "rate_confirmed " + rate));
      EXPECT_TRUE(has_line(lines, "rate_change 9600"));
      EXPECT_TRUE(has_line(lines, "rate_confirmed 9600"));
    } else {
      for (const std::string& l : lines) EXPECT_EQ(l.rfind("rate_change", 0), std::string::npos) << l;
    }
  }
}

}  // namespace
}  // namespace zentrek::testing

// The lines of --trace, one per packet: direction, time, id and name,
// length, the summary of what the layout says the data is, and the data in
// hex.  Bytes built from the layouts of the Garmin Device Interface document.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layouts/choice.h"
#include "link/trace.h"

namespace zentrek {
namespace {

// Appends v low byte first, so 0x01020304 goes out as 04 03 02 01. The parameter is unsigned, so
// callers cast a negative coordinate first and its two's complement bits are what is stored.
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A D100 waypoint: ident padded to 6, latitude, longitude, unused, comment
// padded to 40.
std::vector<uint8_t> d100(const std::string& ident, int32_t lat, int32_t lon) {
  // The resize to 6 pads a short ident and would cut a longer one. The three 32-bit fields bring
  // the length to 18, and the resize to 58 adds the 40 blanks of the comment. 58 is also the
  // length that the expected lines state.
  std::vector<uint8_t> out(ident.begin(), ident.end());
  out.resize(6, ' ');
  put_le32(out, static_cast<uint32_t>(lat));
  put_le32(out, static_cast<uint32_t>(lon));
  put_le32(out, 0);
  out.resize(58, ' ');
  return out;
}

// Gives a space before each byte, so an expected line ends its text at the colon and appends this
// directly. The buffer of 4 holds the space, two digits and the terminator exactly.
std::string hex(const std::vector<uint8_t>& data) {
  std::string text;
  char two[4];
  for (uint8_t b : data) {
    std::snprintf(two, sizeof two, " %02X", b);
    text += two;
  }
  return text;
}

TEST(Trace, OneLinePerPacketWithItsSummary) {
  const layouts::unit_layouts classic = layouts::layouts_for_product(0, 0);
  // 2^30 semicircles are 90 degrees; -2^29 are -45.
  const std::vector<uint8_t> north_pole = d100("POLE", 1 << 30, -(1 << 29));
  // The hex escape stops at '[', which is no hex digit, so the ident is ESC, '[', '2', 'J': the
  // terminal sequence that clears the screen. The summary must turn the ESC into '?' and leave out
  // the padding blanks.
  const std::vector<uint8_t> escape = d100("\x1B[2J", 0, 0);
  std::vector<uint8_t> track_point;
  put_le32(track_point, 1u << 29);
  put_le32(track_point, static_cast<uint32_t>(-(1 << 28)));
  put_le32(track_point, 0xFFFFFFFF);
  track_point.push_back(1);
  // Both coordinates hold 0x7FFFFFFF, the largest positive value, which the summary must report as
  // no position instead of nearly 180 degrees.
  std::vector<uint8_t> unknown_point;
  put_le32(unknown_point, 0x7FFFFFFF);
  put_le32(unknown_point, 0x7FFFFFFF);
  put_le32(unknown_point, 0);
  unknown_point.push_back(0);
  // Product 0x001F is 31 and version 0x00FA is 250, shown as 2.50. With 6 characters of text and
  // the terminator this makes 11 bytes.
  const std::vector<uint8_t> product = {0x1F, 0x00, 0xFA, 0x00, 'G', 'P', 'S', ' ', '3', '8', 0};
  struct row {
    const char* legend;
    const char* direction;
    long long ms;
    uint8_t id;
    std::vector<uint8_t> data;
    bool bad;
    std::string line;
  };
  // The time is right-aligned in 7 columns, which 1234567 fills. Numbers in the data are low byte
  // first: 2C 01 is 0x012C, 300 records, and 00 C2 01 00 is 0x0001C200, 115200 baud. The bad frame
  // row carries 2 bytes under a waypoint's id, so nothing may be read from them as a D100.
  const std::vector<row> rows = {
      {"a product request has no data", "send", 0, 0xFE, {}, false, "send       0 ms 0xFE product request, 0 bytes:\n"},
      {"an acknowledgement names what it answers", "recv", 12, 0x06, {0xFE, 0x00}, false,
       "recv      12 ms 0x06 ack, 2 bytes (of 0xFE product request): FE 00\n"},
      {"a negative one too", "send", 13, 0x15, {0x23, 0x00}, false,
       "send      13 ms 0x15 nak, 2 bytes (of 0x23 waypoint): 23 00\n"},
      {"a command by its name", "send", 1234567, 0x0A, {0x06, 0x00}, false,
       "send 1234567 ms 0x0A command, 2 bytes (transfer track): 06 00\n"},
      {"a command without a name", "send", 5, 0x0A, {0x31, 0x00}, false,
       "send       5 ms 0x0A command, 2 bytes (command 49): 31 00\n"},
      {"the end of a transfer", "recv", 5, 0x0C, {0x07, 0x00}, false,
       "recv       5 ms 0x0C transfer complete, 2 bytes (transfer waypoints): 07 00\n"},
      {"the records count", "recv", 5, 0x1B, {0x2C, 0x01}, false,
       "recv       5 ms 0x1B records, 2 bytes (300 records): 2C 01\n"},
      {"a rate request", "send", 5, 0x30, {0x00, 0xC2, 0x01, 0x00}, false,
       "send       5 ms 0x30 rate request, 4 bytes (115200 baud): 00 C2 01 00\n"},
      {"the product record", "recv", 5, 0xFF, product, false,
       "recv       5 ms 0xFF product data, 11 bytes (product 31, version 2.50, GPS 38):" + hex(product) + "\n"},
      {"a D100 waypoint's name and position", "recv", 5, 0x23, north_pole, false,
       "recv       5 ms 0x23 waypoint, 58 bytes (POLE 90.000000 -45.000000):" + hex(north_pole) + "\n"},
      {"a name's control characters show as ?", "recv", 5, 0x23, escape, false,
       "recv       5 ms 0x23 waypoint, 58 bytes (?[2J 0.000000 0.000000):" + hex(escape) + "\n"},
      {"a D300 track point's position", "recv", 5, 0x22, track_point, false,
       "recv       5 ms 0x22 track point, 13 bytes (45.000000 -22.500000):" + hex(track_point) + "\n"},
      {"a track point of no position", "recv", 5, 0x22, unknown_point, false,
       "recv       5 ms 0x22 track point, 13 bytes (no position):" + hex(unknown_point) + "\n"},
      // D600: month, day, year (16 bits), hour (16 bits), minute, second.
      {"the date and time of a D600 clock", "recv", 5, 0x0E, {0x02, 0x05, 0xCD, 0x07, 0x09, 0x00, 0x03, 0x07}, false,
       "recv       5 ms 0x0E date and time, 8 bytes (1997-02-05 09:03:07): 02 05 CD 07 09 00 03 07\n"},
      {"a frame that failed its check is not read", "recv", 5, 0x23, {0x41, 0x42}, true,
       "recv       5 ms 0x23 waypoint, 2 bytes, bad frame: 41 42\n"},
      {"an id without a name", "recv", 5, 0x40, {0x00}, false, "recv       5 ms 0x40 packet, 1 bytes: 00\n"},
  };
  for (const row& r : rows) {
    // The legend names the failing row, and EXPECT lets the rows after it still be checked.
    EXPECT_EQ(trace_line(r.direction, r.ms, r.id, r.data.data(), r.data.size(), classic, r.bad), r.line) << r.legend;
  }
}

}  // namespace
}  // namespace zentrek

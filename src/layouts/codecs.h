// The record layouts of the Garmin binary protocol (handheld units), as
// pure functions between a packet's data bytes and the record model.  The
// caller adds the packet id and the framing; nothing here does I/O.
//
// Decoders read whatever bytes they are given and report faults rather than
// fail.  Unknown markers on the wire (1.0e25, 0xFFFFFFFF, the layout's own
// "invalid" byte) become absent fields, and encoders write the layout's
// marker or default back for an absent field.  Encoders cut texts to the
// layout's field widths and keep every record within 255 data bytes; making
// names unique within those widths is shorten.h's business.
//
// Follows the Garmin Device Interface Specification (the D1xx to D7xx
// record layouts, the product data record).  Known limits: no D150-D155
// (aviation), D450, D500 (almanac), D800 (live position) or the fitness
// layouts; unknown layouts are refused, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layouts/faults.h"
#include "layouts/wire.h"
#include "model/records.h"

namespace zentrek::layouts {

enum class waypoint_layout : uint16_t {
  d100 = 100, d101, d102, d103, d104, d105, d106, d107, d108, d109, d110,
};
enum class route_header_layout : uint16_t {
  d200 = 200, d201, d202,
  // The classic reading, which has no D number of its own: a one-byte
  // header is D200, a longer one D201.  Encodes as D201.
  d200_or_d201 = 0,
};
enum class route_link_layout : uint16_t { d210 = 210 };
enum class track_point_layout : uint16_t { d300 = 300, d301, d302, d303, d304 };
enum class track_header_layout : uint16_t { d310 = 310, d311, d312 };
// A400 sends D400 or D403, or (on later units) the unit's waypoint layout,
// whose own distance field holds the alarm distance.
enum class proximity_layout : uint16_t {
  d100 = 100, d101, d102, d103, d104, d105, d106, d107, d108, d109, d110,
  d400 = 400, d403 = 403,
};
enum class clock_layout : uint16_t { d600 = 600 };
enum class position_layout : uint16_t { d700 = 700 };
enum class pvt_layout : uint16_t { d800 = 800 };

// The typed layout for a D number, if these codecs know it.
std::optional<waypoint_layout> as_waypoint_layout(uint16_t number);
std::optional<route_header_layout> as_route_header_layout(uint16_t number);
std::optional<route_link_layout> as_route_link_layout(uint16_t number);
std::optional<track_point_layout> as_track_point_layout(uint16_t number);
std::optional<track_header_layout> as_track_header_layout(uint16_t number);
std::optional<proximity_layout> as_proximity_layout(uint16_t number);
std::optional<clock_layout> as_clock_layout(uint16_t number);
std::optional<position_layout> as_position_layout(uint16_t number);
std::optional<pvt_layout> as_pvt_layout(uint16_t number);

// ---- waypoints (A100, and the route waypoints of A200/A201) ----

// D106 carries the ident of the link to the next route point, which the
// waypoint model has no place for; its 13-byte subclass sits in the first 13
// bytes of waypoint.subclass (the other 5 read as zero and are not sent).
struct waypoint_record {
  model::waypoint point;
  std::string link_ident;  // D106 only
  friend bool operator==(const waypoint_record& a, const waypoint_record& b) {
    return a.point == b.point && a.link_ident == b.link_ident;
  }
};

decoded<waypoint_record> decode_waypoint(waypoint_layout layout, byte_view data);
std::vector<uint8_t> encode_waypoint(waypoint_layout layout, const model::waypoint& w,
                                     const std::string& link_ident = {});

// ---- routes (A200, A201) ----

// Into route.number (D200, D201) and route.comment (D201 comment, D202
// ident; absent for D200, which has none); no points.
decoded<model::route> decode_route_header(route_header_layout layout, byte_view data);
std::vector<uint8_t> encode_route_header(route_header_layout layout, const model::route& r);

decoded<model::route_link> decode_route_link(route_link_layout layout, byte_view data);
std::vector<uint8_t> encode_route_link(route_link_layout layout, const model::route_link& link);

// ---- tracks (A300, A301, A302) ----

struct track_point_record {
  model::track_point point;
  bool new_track = false;       // D300-D302: this point begins a new segment
  std::optional<bool> sensor;   // D304: a wheel sensor is present
  friend bool operator==(const track_point_record& a, const track_point_record& b) {
    return a.point == b.point && a.new_track == b.new_track && a.sensor == b.sensor;
  }
};

decoded<track_point_record> decode_track_point(track_point_layout layout, byte_view data);
std::vector<uint8_t> encode_track_point(track_point_layout layout, const model::track_point& p,
                                        bool new_track = false, bool sensor = false);

// Into track.name, display, colour (D310, D312); D311 gives only an index.
struct track_header_record {
  model::track header;
  std::optional<uint16_t> index;  // D311
  friend bool operator==(const track_header_record& a, const track_header_record& b) {
    return a.header == b.header && a.index == b.index;
  }
};

decoded<track_header_record> decode_track_header(track_header_layout layout, byte_view data);
std::vector<uint8_t> encode_track_header(track_header_layout layout, const model::track& t, uint16_t index = 0);

// ---- proximity waypoints (A400) ----

decoded<model::proximity_waypoint> decode_proximity(proximity_layout layout, byte_view data);
std::vector<uint8_t> encode_proximity(proximity_layout layout, const model::proximity_waypoint& p);

// ---- clock (A600), position (A700), product data (A000) ----

decoded<model::clock_reading> decode_clock(clock_layout layout, byte_view data);
std::vector<uint8_t> encode_clock(clock_layout layout, const model::clock_reading& c);

// received_at stays 0: the caller stamps the arrival.
decoded<model::position_fix> decode_position(position_layout layout, byte_view data);
std::vector<uint8_t> encode_position(position_layout layout, const model::position_fix& p);

// ---- live fixes (A800) and the satellite record ----

// D800: 64 bytes, little-endian floats and doubles.
decoded<model::pvt_fix> decode_pvt(pvt_layout layout, byte_view data);
std::vector<uint8_t> encode_pvt(pvt_layout layout, const model::pvt_fix& f);

// The satellite record that units speaking A800 send beside their fixes
// (packet 114; not in the Garmin document, read by gpsd and pygarmin):
// one 7-byte entry a channel (svid, snr, elevation, azimuth, status), up
// to 12.  A last entry cut short is a short_record fault.
decoded<model::satellite_view> decode_satellites(byte_view data);
std::vector<uint8_t> encode_satellites(const model::satellite_view& v);

decoded<model::product_record> decode_product(byte_view data);
std::vector<uint8_t> encode_product(const model::product_record& p);

// ---- the version record (packet 0x20) ----

// Its 8 bytes of text, kept exactly (NULs too).
decoded<model::version_record> decode_version(byte_view data);

// ---- the classic reading ----
//
// A classic unit's record (D100, D200/D201, D300, D400, D600, D700, the
// product data and the version record) is read as the classic units'
// program read it, into a buffer of the layout's size: bytes a short record
// does not supply read as zero (a short W line holds zero bytes where its
// fields are missing, as the receiver would have filled them), bytes past
// the layout are ignored, and neither is a fault.  Each is the layout's one
// codec above, fed the zero-filled record.

model::waypoint classic_waypoint(byte_view data);
model::proximity_waypoint classic_proximity(byte_view data);
// A record of one byte is D200 (the number alone); any other D201.
model::route classic_route_header(byte_view data);
track_point_record classic_track_point(byte_view data);
model::clock_reading classic_clock(byte_view data);
model::position_fix classic_position(byte_view data);
model::product_record classic_product(byte_view data);
model::version_record classic_version(byte_view data);

// The classic records that have a size of their own.
enum class classic_record : uint8_t { waypoint, proximity, route_header, track_point, clock, position };

// How many bytes a classic record lacks for its layout's size (0 for a
// whole one; bytes past the layout are no fault).  The reading above still
// reads a short record zero-filled; the caller names it as damaged.
std::size_t classic_bytes_missing(classic_record kind, byte_view data);

// ---- the layouts' own values, for callers and tests ----

// Symbol "waypoint dot" of the 16-bit symbol numbers (D101, D102, D104-D110).
constexpr uint16_t symbol_waypoint_dot = 18;
// Symbol "dot" of D103 and D107, whose symbols are numbered on their own.
constexpr uint8_t symbol_d103_dot = 0;
// Subclass of every waypoint but a map waypoint (D108-D110), and of a D210
// link of class direct or snap: 0x0000 0x00000000 then three 0xFFFFFFFF.
constexpr std::array<uint8_t, 18> default_subclass{0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The attribute byte D108, D109 and D110 must carry.
constexpr uint8_t attributes_d108 = 0x60;
constexpr uint8_t attributes_d109 = 0x70;
constexpr uint8_t attributes_d110 = 0x80;

}  // namespace zentrek::layouts

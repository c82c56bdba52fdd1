// Building blocks for the hand-written packet images of the layout tables,
// and equality for the codecs' record types.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/codecs.h"

namespace zentrek::layouts::test {

using bytes = std::vector<uint8_t>;

// Appends the groups in argument order into one new vector; an empty group adds nothing, and no
// length or separator is put between them. For example, cat({f_0, {0x03, 0x00}}) gives six bytes.
inline bytes cat(std::initializer_list<bytes> groups) {
  bytes out;
  for (const bytes& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// The characters of `s`, as they go on the wire (no NUL added).
inline bytes chars(std::string_view s) { return bytes(s.begin(), s.end()); }
inline bytes repeat(uint8_t b, std::size_t n) { return bytes(n, b); }
inline bytes blanks(std::size_t n) { return repeat(0x20, n); }

// lat 2^29 (45 degrees north), lon -2^29 (45 degrees west), semicircles.
const bytes posn = {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xE0};
// 2^29 is 0x20000000, so low byte first it forms the first four bytes of `posn`. A semicircle is
// 180/2^31 degrees, and 2^29 of them make 45. `posn` and these two constants describe one place
// and have to change together.
constexpr int32_t posn_lat = 536870912;
// In two's complement -2^29 is 0xE0000000, which gives the last four bytes of `posn`, 00 00 00 E0.
constexpr int32_t posn_lon = -536870912;

// IEEE singles, little-endian.
const bytes f_unknown = {0x51, 0x59, 0x04, 0x69};  // 1.0e25
// 0x42C80000 has exponent 133 - 127 = 6 and fraction 1.5625, and 1.5625 * 64 = 100.
const bytes f_100 = {0x00, 0x00, 0xC8, 0x42};      // 100.0
const bytes f_25_5 = {0x00, 0x00, 0xCC, 0x41};     // 25.5
// 0xC1480000 has the sign bit set, exponent 130 - 127 = 3 and fraction 1.5625, so its value is
// -(1.5625 * 8).
const bytes f_m12_5 = {0x00, 0x00, 0x48, 0xC1};    // -12.5
const bytes f_0 = {0x00, 0x00, 0x00, 0x00};        // 0.0
const bytes time_unknown = {0xFF, 0xFF, 0xFF, 0xFF};
// The subclass of a waypoint that is not a map point: 0x0000 0x00000000 0xFFFFFFFF x3.
const bytes subclass_default = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline model::position where() { return {posn_lat, posn_lon}; }

// A waypoint at `posn`, built field by field: wpt().name("A").symbol(18).
struct wpt {
  // Fields that no setter touches keep the model's own defaults, so a row states just what differs
  // from a bare waypoint at `posn`.
  model::waypoint w;
  wpt() { w.where = where(); }
  wpt& name(std::string v) { w.name = std::move(v); return *this; }
  wpt& comment(std::string v) { w.comment = std::move(v); return *this; }
  wpt& at(int32_t lat, int32_t lon) { w.where = {lat, lon}; return *this; }
  // The argument counts from the receiver's epoch while the model's time counts from 1970, so the
  // epoch's offset is added here. time(0) therefore means the receiver's epoch itself, not an
  // unset time.
  wpt& time(uint32_t receiver_seconds) { w.time = calendar::receiver_epoch_since_1970 + receiver_seconds; return *this; }
  wpt& altitude(float v) { w.altitude = v; return *this; }
  wpt& depth(float v) { w.depth = v; return *this; }
  wpt& temperature(float v) { w.temperature = v; return *this; }
  wpt& proximity(float v) { w.proximity = v; return *this; }
  wpt& symbol(uint16_t v) { w.symbol = v; return *this; }
  wpt& display(model::display_mode v) { w.display = v; return *this; }
  wpt& colour(uint8_t v) { w.colour = v; return *this; }
  wpt& waypoint_class(uint8_t v) { w.waypoint_class = v; return *this; }
  wpt& subclass(std::array<uint8_t, 18> v) { w.subclass = v; return *this; }
  wpt& category(uint16_t v) { w.category = v; return *this; }
  wpt& ete(uint32_t v) { w.ete = v; return *this; }
  wpt& attributes(uint8_t v) { w.attributes = v; return *this; }
  // This and the five setters below write into `place`, which is reached through fill(), and not
  // into the waypoint directly.
  wpt& facility(std::string v) { w.place.fill().facility = std::move(v); return *this; }
  wpt& city(std::string v) { w.place.fill().city = std::move(v); return *this; }
  wpt& state(std::string v) { w.place.fill().state = std::move(v); return *this; }
  wpt& country(std::string v) { w.place.fill().country = std::move(v); return *this; }
  wpt& address(std::string v) { w.place.fill().address = std::move(v); return *this; }
  wpt& cross_road(std::string v) { w.place.fill().cross_road = std::move(v); return *this; }
  // Copies the waypoint, so the builder can go on changing afterwards without touching records
  // already taken from it. The link identifier is held beside the waypoint and is empty unless the
  // row gives one.
  waypoint_record record(std::string link_ident = {}) const { return {w, std::move(link_ident)}; }
  model::proximity_waypoint proximity_record() const { return {w}; }
};

// A track point at `posn`, likewise.
struct trkpt {
  // The setters write to the point inside, except new_track() and sensor(), which set flags on the
  // record around it.
  track_point_record r;
  trkpt() { r.point.where = where(); }
  trkpt& time(uint32_t receiver_seconds) { r.point.time = calendar::receiver_epoch_since_1970 + receiver_seconds; return *this; }
  trkpt& altitude(float v) { r.point.altitude = v; return *this; }
  trkpt& depth(float v) { r.point.depth = v; return *this; }
  trkpt& temperature(float v) { r.point.temperature = v; return *this; }
  trkpt& heart_rate(uint8_t v) { r.point.heart_rate = v; return *this; }
  trkpt& cadence(uint8_t v) { r.point.cadence = v; return *this; }
  trkpt& distance(float v) { r.point.distance = v; return *this; }
  trkpt& new_track() { r.new_track = true; return *this; }
  trkpt& sensor(bool v) { r.sensor = v; return *this; }
  // Lets a finished chain stand wherever a track_point_record is wanted, such as a list of
  // expected points; the result is a copy.
  operator track_point_record() const { return r; }  // NOLINT: rows read better without a call
};

// nullopt stands for a value that is absent, which differs from number 0 or an empty comment; the
// optionals are stored as given.
inline model::route route_header(std::optional<uint8_t> number, std::optional<std::string> comment) {
  model::route r;
  r.number = number;
  r.comment = std::move(comment);
  return r;
}

// The index goes on the record itself and the other three values into its header. Left out, it is
// nullopt, which is not the same as index 0.
inline track_header_record track_header(std::optional<bool> display, std::optional<uint8_t> colour,
                                        std::string name, std::optional<uint16_t> index = std::nullopt) {
  track_header_record r;
  r.header.display = display;
  r.header.colour = colour;
  r.header.name = std::move(name);
  r.index = index;
  return r;
}

// The same 18 values as `subclass_default`, six zeros and then twelve 0xFF, in the array type that
// wpt::subclass() takes. The two have to stay equal, or expected records and packet images no
// longer match.
inline std::array<uint8_t, 18> default_subclass_array() {
  return {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

}  // namespace zentrek::layouts::test

// Which protocols and layouts a unit speaks, per kind of data: from the
// protocol capability array it sends (packet 0xFD), or, for a unit that
// sends none, from its product id and software version by the Garmin
// document's table, or else the classic layouts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layouts/codecs.h"
#include "layouts/faults.h"
#include "layouts/wire.h"

namespace zentrek::layouts {

enum class data_kind : uint8_t {
  waypoint, route_header, route_waypoint, route_link, track_header, track_point, proximity, clock, position, pvt,
};

// "waypoints", "route headers"... for messages.
const char* kind_name(data_kind kind);

enum class choice_source : uint8_t { capability_array, product_table, classic };

// A kind the unit has but these codecs cannot read or write: the caller
// refuses that kind alone.
struct unknown_layout {
  data_kind kind = data_kind::waypoint;
  std::string name;  // "D150"; "A201 without its layout" when the array names none
  friend bool operator==(const unknown_layout& a, const unknown_layout& b) {
    return a.kind == b.kind && a.name == b.name;
  }
};

// Application protocol numbers are kept as numbers: 100 for A100.  A kind
// whose protocol is absent is one the unit does not have; a kind whose
// protocol is there but whose layout is absent is in `unknown`.
struct unit_layouts {
  choice_source source = choice_source::classic;
  std::optional<uint16_t> link_protocol;     // 1 for L001
  std::optional<uint16_t> command_protocol;  // 10 for A010

  std::optional<uint16_t> waypoint_protocol;  // A100
  std::optional<waypoint_layout> waypoint;

  std::optional<uint16_t> route_protocol;  // A200 or A201
  std::optional<route_header_layout> route_header;
  std::optional<waypoint_layout> route_waypoint;
  std::optional<route_link_layout> route_link;  // A201 only

  std::optional<uint16_t> track_protocol;  // A300, A301 or A302
  std::optional<track_header_layout> track_header;  // A301, A302
  std::optional<track_point_layout> track_point;

  std::optional<uint16_t> proximity_protocol;  // A400
  std::optional<proximity_layout> proximity;

  std::optional<uint16_t> clock_protocol;  // A600
  std::optional<clock_layout> clock;

  std::optional<uint16_t> position_protocol;  // A700
  std::optional<position_layout> position;

  std::optional<uint16_t> pvt_protocol;  // A800: live fixes on command
  std::optional<pvt_layout> pvt;

  std::vector<unknown_layout> unknown;
};

// The name of `kind`'s unknown layout, if the unit has one.
std::optional<std::string> unknown_for(const unit_layouts& u, data_kind kind);

// From the data of a protocol capability packet: 3-byte entries, a tag
// ('P', 'L', 'A', 'D') and a little-endian number; the D entries after an A
// entry are that protocol's layouts in order.  A last entry cut short is
// reported as a short_record fault.
decoded<unit_layouts> layouts_from_capabilities(byte_view data);

// One row of the document's table of products that send no capability
// array.  0 means "none" for a protocol or layout.  A product with several
// rows has them newest first; a row applies from its min_version up.
struct product_row {
  uint16_t product_id;
  int16_t min_version;  // software version times 100
  uint16_t link, command;
  uint16_t waypoint_protocol, waypoint;
  uint16_t route_protocol, route_header, route_waypoint;
  uint16_t track_protocol, track_point;
  uint16_t proximity_protocol, proximity;
  uint16_t almanac_protocol, almanac;
};

const product_row* find_product_row(uint16_t product_id, int16_t software_version);

// By the table, or the classic layouts for a product it does not hold:
// A100 D100, A200 with D200-or-D201 headers and D100 points, A300 D300,
// A400 D400, A600 D600, A700 D700.  Every table row has A600 D600 and
// A700 D700 too, which the document leaves out of the table because every
// unit has them.
unit_layouts layouts_for_product(uint16_t product_id, int16_t software_version);

}  // namespace zentrek::layouts

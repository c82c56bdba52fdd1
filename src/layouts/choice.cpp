/*
 * Works out which protocols and layouts a unit speaks, either from the bytes of its capability
 * array or from its product id and software version. On the first path layouts_from_capabilities
 * groups the entries and apply_protocol turns each group into slots; on the second the first
 * matching table row is copied out by from_row, with classic_layouts as the fallback. Both the
 * array and the table path send their D numbers through set_layout, which fills the typed slot or
 * adds a note to `unknown`, so one unsupported layout leaves the other kinds usable. The tables
 * are constant and each call builds a fresh result, so no state carries over between calls.
 */
#include "layouts/choice.h"

#include <algorithm>

namespace zentrek::layouts {

namespace {

// The table of device protocol capabilities for products that send no
// protocol capability array, from Rev. C (May 19, 2006) of the Garmin
// Device Interface document (001-00063-00).  The rows were taken by way of
// the copies in GPSBabel's jeeps and in pygarmin, which agree row for row;
// worth one check against the document's own table.  A600 and A700 are not
// in the table: every unit has them.  Columns: id, from version, link,
// command, waypoints (A, D), routes (A, header D, waypoint D), track (A, D),
// proximity (A, D), almanac (A, D).
constexpr std::array<product_row, 54> product_table{{
    {7, 0, 1, 10, 100, 100, 200, 200, 100, 0, 0, 0, 0, 500, 500},
    {13, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {14, 0, 1, 10, 100, 100, 200, 200, 100, 0, 0, 400, 400, 500, 500},
    {15, 0, 1, 10, 100, 151, 200, 200, 151, 0, 0, 400, 151, 500, 500},
    {18, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {20, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 550},
    {22, 0, 1, 10, 100, 152, 200, 200, 152, 300, 300, 400, 152, 500, 500},
    {23, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {24, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {25, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {29, 400, 1, 10, 100, 102, 200, 201, 102, 300, 300, 400, 102, 500, 500},
    {29, 0, 1, 10, 100, 101, 200, 201, 101, 300, 300, 400, 101, 500, 500},
    {31, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {33, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 550},
    {34, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 550},
    {35, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {36, 300, 1, 10, 100, 152, 200, 200, 152, 300, 300, 0, 0, 500, 500},
    {36, 0, 1, 10, 100, 152, 200, 200, 152, 300, 300, 400, 152, 500, 500},
    {39, 0, 1, 10, 100, 151, 200, 201, 151, 300, 300, 0, 0, 500, 500},
    {41, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {42, 0, 1, 10, 100, 100, 200, 200, 100, 300, 300, 400, 400, 500, 500},
    {44, 0, 1, 10, 100, 101, 200, 201, 101, 300, 300, 400, 101, 500, 500},
    {45, 0, 1, 10, 100, 152, 200, 201, 152, 300, 300, 0, 0, 500, 500},
    {47, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {48, 0, 1, 10, 100, 154, 200, 201, 154, 300, 300, 0, 0, 500, 501},
    {49, 0, 1, 10, 100, 102, 200, 201, 102, 300, 300, 400, 102, 500, 501},
    {50, 0, 1, 10, 100, 152, 200, 201, 152, 300, 300, 0, 0, 500, 501},
    {52, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 550},
    {53, 0, 1, 10, 100, 152, 200, 201, 152, 300, 300, 0, 0, 500, 501},
    {55, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {56, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {59, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {61, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {62, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {64, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 551},
    {71, 0, 1, 10, 100, 155, 200, 201, 155, 300, 300, 0, 0, 500, 501},
    {72, 0, 1, 10, 100, 104, 200, 201, 104, 300, 300, 0, 0, 500, 501},
    {73, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 0, 0, 500, 501},
    {74, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 0, 0, 500, 500},
    {76, 0, 1, 10, 100, 102, 200, 201, 102, 300, 300, 400, 102, 500, 501},
    {77, 361, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {77, 350, 1, 10, 100, 103, 200, 201, 103, 300, 300, 0, 0, 500, 501},
    {77, 301, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {77, 0, 1, 10, 100, 100, 200, 201, 100, 300, 300, 400, 400, 500, 501},
    {87, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {88, 0, 1, 10, 100, 102, 200, 201, 102, 300, 300, 400, 102, 500, 501},
    {95, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {96, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {97, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 0, 0, 500, 501},
    {98, 0, 2, 11, 100, 150, 200, 201, 150, 0, 0, 400, 450, 500, 551},
    {100, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {105, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {106, 0, 1, 10, 100, 103, 200, 201, 103, 300, 300, 400, 403, 500, 501},
    {112, 0, 1, 10, 100, 152, 200, 201, 152, 300, 300, 0, 0, 500, 501},
}};

// A row left out of the count above would be a silent row of zeros.
static_assert(product_table.back().product_id == 112);

std::string d_name(uint16_t number) { return "D" + std::to_string(number); }

// An empty `typed` means the number has no typed layout here. The slot is then left as it was and
// the number goes into `unknown`, while the protocol number set by the caller stays, which is how
// a kind the unit has but we can't handle differs from one it lacks.
template <typename E>
void assign(unit_layouts& u, data_kind kind, std::optional<E>& slot, std::optional<E> typed, uint16_t number) {
  if (typed) {
    slot = typed;
  } else {
    u.unknown.push_back({kind, d_name(number)});
  }
}

// Sets `kind`'s layout from its D number, or notes it unknown.
void set_layout(unit_layouts& u, data_kind kind, uint16_t number) {
  // Route waypoints go through the same conversion as waypoints but have their own slot, so a unit
  // may use one D number for its waypoint list and another inside routes. All ten kinds are named
  // without a default, so a compiler that warns about unhandled enumerators points here when a
  // kind is added.
  switch (kind) {
    case data_kind::waypoint: assign(u, kind, u.waypoint, as_waypoint_layout(number), number); break;
    case data_kind::route_header: assign(u, kind, u.route_header, as_route_header_layout(number), number); break;
    case data_kind::route_waypoint: assign(u, kind, u.route_waypoint, as_waypoint_layout(number), number); break;
    case data_kind::route_link: assign(u, kind, u.route_link, as_route_link_layout(number), number); break;
    case data_kind::track_header: assign(u, kind, u.track_header, as_track_header_layout(number), number); break;
    case data_kind::track_point: assign(u, kind, u.track_point, as_track_point_layout(number), number); break;
    case data_kind::proximity: assign(u, kind, u.proximity, as_proximity_layout(number), number); break;
    case data_kind::clock: assign(u, kind, u.clock, as_clock_layout(number), number); break;
    case data_kind::position: assign(u, kind, u.position, as_position_layout(number), number); break;
    case data_kind::pvt: assign(u, kind, u.pvt, as_pvt_layout(number), number); break;
  }
}

// The kinds an application protocol's layouts describe, in their order.
struct protocol_kinds {
  uint16_t protocol;
  // Filled from the front: the i-th kind takes the i-th D entry after the protocol, and the first
  // empty place ends the list. A gap would hide the kinds behind it.
  std::array<std::optional<data_kind>, 3> kinds;
};

// A protocol added here also needs its hundreds group in protocol_slot, or it would land in the
// position slot. The array size must match the rows, as a spare one would be protocol 0 with no
// kinds.
constexpr std::array<protocol_kinds, 10> known_protocols{{
    {100, {data_kind::waypoint}},
    {200, {data_kind::route_header, data_kind::route_waypoint}},
    {201, {data_kind::route_header, data_kind::route_waypoint, data_kind::route_link}},
    {300, {data_kind::track_point}},
    {301, {data_kind::track_header, data_kind::track_point}},
    {302, {data_kind::track_header, data_kind::track_point}},
    {400, {data_kind::proximity}},
    {600, {data_kind::clock}},
    {700, {data_kind::position}},
    {800, {data_kind::pvt}},
}};

// Integer division groups the variants of a kind: 200 and 201 both give 2 and share the route
// slot. Call it only with a number found in known_protocols, since the default takes everything
// else as position, the 7 group included.
std::optional<uint16_t>& protocol_slot(unit_layouts& u, uint16_t protocol) {
  switch (protocol / 100) {
    case 1: return u.waypoint_protocol;
    case 2: return u.route_protocol;
    case 3: return u.track_protocol;
    case 4: return u.proximity_protocol;
    case 6: return u.clock_protocol;
    case 8: return u.pvt_protocol;
    default: return u.position_protocol;
  }
}

// One application protocol and the layouts the array named after it.
void apply_protocol(unit_layouts& u, uint16_t protocol, const std::vector<uint16_t>& layouts) {
  auto known = std::find_if(known_protocols.begin(), known_protocols.end(),
                            [&](const protocol_kinds& p) { return p.protocol == protocol; });
  if (known == known_protocols.end()) return;  // a protocol of no kind these codecs move
  std::optional<uint16_t>& slot = protocol_slot(u, protocol);
  // The check covers the layouts as well as the number. If A201 follows A200, the slot already
  // holds 200 and the whole A201 group is dropped, so the route layouts of two protocols never
  // mix.
  if (slot) return;  // the first protocol of a kind wins
  slot = protocol;
  // D entries beyond the protocol's kinds are ignored, and kinds beyond the D entries are noted as
  // unknown. A201 followed by only D201 and D108 sets the header and the route waypoint, then
  // records "A201 without its layout" for the route link.
  for (std::size_t i = 0; i < known->kinds.size() && known->kinds[i]; ++i) {
    if (i < layouts.size()) {
      set_layout(u, *known->kinds[i], layouts[i]);
    } else {
      u.unknown.push_back({*known->kinds[i], "A" + std::to_string(protocol) + " without its layout"});
    }
  }
}

// Protocol 0 is the table's "none": both the slot and the layout stay empty and nothing is added
// to `unknown`. The slot passed must be the one belonging to `kind`, as nothing here checks that
// they agree.
void set_protocol_and_layout(unit_layouts& u, std::optional<uint16_t>& slot, uint16_t protocol, data_kind kind,
                             uint16_t layout) {
  if (protocol == 0) return;
  slot = protocol;
  set_layout(u, kind, layout);
}

// For product 20 this gives link 2, command 11, routes with a D201 header and no tracks, while
// D150 for waypoints, D150 for route waypoints and D450 for proximity end up in `unknown`. The
// rows hold only A200 and A300 for routes and tracks, so no route link or track header is set. The
// almanac columns are not carried over.
unit_layouts from_row(const product_row& row) {
  unit_layouts u;
  u.source = choice_source::product_table;
  u.link_protocol = row.link;
  u.command_protocol = row.command;
  set_protocol_and_layout(u, u.waypoint_protocol, row.waypoint_protocol, data_kind::waypoint, row.waypoint);
  // Routes are written out by hand because one protocol brings two layouts, and
  // set_protocol_and_layout takes just one.
  if (row.route_protocol != 0) {
    u.route_protocol = row.route_protocol;
    set_layout(u, data_kind::route_header, row.route_header);
    set_layout(u, data_kind::route_waypoint, row.route_waypoint);
  }
  set_protocol_and_layout(u, u.track_protocol, row.track_protocol, data_kind::track_point, row.track_point);
  set_protocol_and_layout(u, u.proximity_protocol, row.proximity_protocol, data_kind::proximity, row.proximity);
  set_protocol_and_layout(u, u.clock_protocol, 600, data_kind::clock, 600);
  set_protocol_and_layout(u, u.position_protocol, 700, data_kind::position, 700);
  return u;
}

// Sets the typed layouts directly instead of through set_layout, because d200_or_d201 has no D
// number to convert. `unknown` therefore stays empty.
unit_layouts classic_layouts() {
  unit_layouts u;
  u.source = choice_source::classic;
  u.link_protocol = 1;
  u.command_protocol = 10;
  u.waypoint_protocol = 100;
  u.waypoint = waypoint_layout::d100;
  u.route_protocol = 200;
  u.route_header = route_header_layout::d200_or_d201;
  u.route_waypoint = waypoint_layout::d100;
  u.track_protocol = 300;
  u.track_point = track_point_layout::d300;
  u.proximity_protocol = 400;
  u.proximity = proximity_layout::d400;
  u.clock_protocol = 600;
  u.clock = clock_layout::d600;
  u.position_protocol = 700;
  u.position = position_layout::d700;
  return u;
}

}  // namespace

const char* kind_name(data_kind kind) {
  switch (kind) {
    case data_kind::waypoint: return "waypoints";
    case data_kind::route_header: return "route headers";
    case data_kind::route_waypoint: return "route waypoints";
    case data_kind::route_link: return "route links";
    case data_kind::track_header: return "track headers";
    case data_kind::track_point: return "track points";
    case data_kind::proximity: return "proximity waypoints";
    case data_kind::clock: return "clock";
    case data_kind::position: return "position";
    case data_kind::pvt: return "live fixes";
  }
  // Reached only by a value outside the enumerators, such as one cast from a raw number.
  return "records";
}

// The results built in this file hold at most one entry per kind, so the first match is the only
// one. Nothing returned means either that the layout is known or that the unit lacks the kind; the
// protocol field tells which.
std::optional<std::string> unknown_for(const unit_layouts& u, data_kind kind) {
  for (const unknown_layout& x : u.unknown) {
    if (x.kind == kind) return x.name;
  }
  return std::nullopt;
}

// Walks the entries while holding one open A protocol and the D numbers seen since. For A100 D108
// A200 D202 D108, the A200 entry closes A100 with {108}, and the end of the data closes A200 with
// {202, 108}. Link and command stay absent if the array names none.
decoded<unit_layouts> layouts_from_capabilities(byte_view data) {
  decoded<unit_layouts> out;
  unit_layouts& u = out.record;
  u.source = choice_source::capability_array;
  // An int rather than a uint16_t, so that -1 can't collide with any number an entry can carry.
  int protocol = -1;  // the A entry the D entries belong to, -1 none
  std::vector<uint16_t> layouts;
  // The D list is cleared even when no protocol is open, so D entries that follow no A entry are
  // discarded instead of passing to the next protocol.
  auto close = [&] {
    if (protocol >= 0) apply_protocol(u, static_cast<uint16_t>(protocol), layouts);
    protocol = -1;
    layouts.clear();
  };
  // With 20 bytes, 20 % 3 is 2 and `whole` is 18: six entries are read and the last two bytes are
  // left alone, which keeps i + 2 inside the data.
  std::size_t whole = data.size - data.size % 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    char tag = static_cast<char>(data.data[i]);
    // Low byte first: 0x2D 0x01 is 45 + 256 = 301.
    auto number = static_cast<uint16_t>(data.data[i + 1] | (data.data[i + 2] << 8));
    switch (tag) {
      case 'A':
        close();
        // A010 and A011 are command protocols without layouts, so they fill their own field and
        // leave no protocol open. If both appear, the later one stays, unlike the data protocols,
        // where the first wins.
        if (number == 10 || number == 11) {
          u.command_protocol = number;
        } else {
          protocol = number;
        }
        break;
      case 'D': layouts.push_back(number); break;
      case 'L':
        close();
        u.link_protocol = number;
        break;
      default: close(); break;  // 'P' and any tag of no concern here
    }
  }
  // The last protocol has no following tag to close it; without this call its layouts would be
  // lost.
  close();
  // Reports how many bytes the cut entry lacks: 20 bytes leave 2 over, so 1 is missing.
  if (whole != data.size) out.faults.push_back({fault_kind::short_record, {}, 3 - data.size % 3});
  return out;
}

// The first match wins, so a product's rows must stay in falling order of min_version. Product 77
// at version 355 fails the 361 row and takes the 350 one, which has no proximity; at 320 it takes
// the 301 row with D403. A negative version matches no row. The pointer refers to the constant
// table and is not the caller's to free.
const product_row* find_product_row(uint16_t product_id, int16_t software_version) {
  for (const product_row& row : product_table) {
    if (row.product_id == product_id && software_version >= row.min_version) return &row;
  }
  return nullptr;
}

unit_layouts layouts_for_product(uint16_t product_id, int16_t software_version) {
  if (const product_row* row = find_product_row(product_id, software_version)) return from_row(*row);
  return classic_layouts();
}

}  // namespace zentrek::layouts

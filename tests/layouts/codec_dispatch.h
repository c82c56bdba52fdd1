// One record of any kind the codecs move, and decoding/encoding it by the
// layout number a table row names.
#pragma once

#include <type_traits>
#include <variant>

#include "layouts/codecs.h"
#include "packet_bytes.h"

namespace zentrek::layouts::test {

using any_record = std::variant<waypoint_record, model::route, model::route_link, track_point_record,
                                track_header_record, model::proximity_waypoint, model::clock_reading,
                                model::position_fix, model::product_record>;

// Product data has no layout number: rows give 0.  So does the classic
// D200-or-D201 route header.
constexpr uint16_t no_layout = 0;

// Gives the decoders' differing result types one common type, so that a single table loop can
// compare records and faults of any kind.
struct outcome {
  any_record record;
  std::vector<fault> faults;
};

// Takes the decoder's result by value and moves both parts out, the record into the variant
// alternative of its own type.
template <typename T>
outcome as_outcome(decoded<T> d) {
  return {std::move(d.record), std::move(d.faults)};
}

// Decodes `data` as the kind of `like` in layout `layout`.
inline outcome decode_as(uint16_t layout, const any_record& like, const bytes& data) {
  // Only the type held by `like` matters; its value is not read. A table row can therefore pass
  // its expected record.
  return std::visit(
      [&](const auto& kind) -> outcome {
        using T = std::decay_t<decltype(kind)>;
        // The test is on the type at compile time, so each kind instantiates just its own branch.
        // The lookups that turn a number into a layout are dereferenced without a check: the
        // caller must pass a number that this kind of record knows, which can differ between
        // kinds.
        if constexpr (std::is_same_v<T, waypoint_record>) {
          return as_outcome(decode_waypoint(*as_waypoint_layout(layout), data));
        } else if constexpr (std::is_same_v<T, model::route>) {
          // 0 is no D number, so it is caught before the lookup and stands for the classic header,
          // where the packet's length decides: one byte reads as D200 and 21 bytes as D201.
          auto l = layout == no_layout ? route_header_layout::d200_or_d201 : *as_route_header_layout(layout);
          return as_outcome(decode_route_header(l, data));
        } else if constexpr (std::is_same_v<T, model::route_link>) {
          return as_outcome(decode_route_link(*as_route_link_layout(layout), data));
        } else if constexpr (std::is_same_v<T, track_point_record>) {
          return as_outcome(decode_track_point(*as_track_point_layout(layout), data));
        } else if constexpr (std::is_same_v<T, track_header_record>) {
          return as_outcome(decode_track_header(*as_track_header_layout(layout), data));
        } else if constexpr (std::is_same_v<T, model::proximity_waypoint>) {
          return as_outcome(decode_proximity(*as_proximity_layout(layout), data));
        } else if constexpr (std::is_same_v<T, model::clock_reading>) {
          return as_outcome(decode_clock(*as_clock_layout(layout), data));
        } else if constexpr (std::is_same_v<T, model::position_fix>) {
          return as_outcome(decode_position(*as_position_layout(layout), data));
        } else {
          // The one kind left is product data, which ignores `layout`. A kind added to any_record
          // without a branch of its own would end up here and be decoded as product data.
          return as_outcome(decode_product(data));
        }
      },
      like);
}

// Encodes `r` in layout `layout`; the D106 link ident, the new-track and
// sensor flags and the D311 index come from the record types that hold them.
inline bytes encode_as(uint16_t layout, const any_record& r) {
  // Mirrors decode_as with the same branches and the same demand on the layout number, but here
  // the value of the record is used as well as its type.
  return std::visit(
      [&](const auto& rec) -> bytes {
        using T = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<T, waypoint_record>) {
          return encode_waypoint(*as_waypoint_layout(layout), rec.point, rec.link_ident);
        } else if constexpr (std::is_same_v<T, model::route>) {
          auto l = layout == no_layout ? route_header_layout::d200_or_d201 : *as_route_header_layout(layout);
          return encode_route_header(l, rec);
        } else if constexpr (std::is_same_v<T, model::route_link>) {
          return encode_route_link(*as_route_link_layout(layout), rec);
        } else if constexpr (std::is_same_v<T, track_point_record>) {
          // The sensor flag is optional, since only some layouts carry one; an unset flag is
          // passed on as false.
          return encode_track_point(*as_track_point_layout(layout), rec.point, rec.new_track,
                                    rec.sensor.value_or(false));
        } else if constexpr (std::is_same_v<T, track_header_record>) {
          // An unset index is passed on as 0, as for the D310 and D312 rows, whose headers have a
          // name but no index.
          return encode_track_header(*as_track_header_layout(layout), rec.header, rec.index.value_or(0));
        } else if constexpr (std::is_same_v<T, model::proximity_waypoint>) {
          return encode_proximity(*as_proximity_layout(layout), rec);
        } else if constexpr (std::is_same_v<T, model::clock_reading>) {
          return encode_clock(*as_clock_layout(layout), rec);
        } else if constexpr (std::is_same_v<T, model::position_fix>) {
          return encode_position(*as_position_layout(layout), rec);
        } else {
          return encode_product(rec);
        }
      },
      r);
}

}  // namespace zentrek::layouts::test

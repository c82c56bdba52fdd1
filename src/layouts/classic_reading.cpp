// The classic reading: a record of a classic layout zero-filled to the
// layout's size, then decoded by the layout's codec.
#include <algorithm>
#include <array>
#include <cstring>

#include "layouts/codecs.h"

namespace zentrek::layouts {

namespace {

// The bytes the layout's codec found missing from data (0 for a whole
// record): the codec is the one source of the layout's size.
template <typename T>
std::size_t missing_in(const decoded<T>& d) {
  for (const fault& f : d.faults)
    if (f.kind == fault_kind::short_record) return f.bytes;
  return 0;
}

// The record as the classic units' program read it: a short one zero-filled
// to the layout's size (at most 64 bytes), a whole one as it came (bytes past
// the layout are ignored by the codec).
struct zero_filled {
  std::array<uint8_t, 64> bytes{};
  byte_view view;
  zero_filled(byte_view data, std::size_t missing) : view(data) {
    if (missing == 0 || data.size + missing > bytes.size()) return;
    std::memcpy(bytes.data(), data.data, data.size);
    view = byte_view(bytes.data(), data.size + missing);
  }
};

}  // namespace

model::waypoint classic_waypoint(byte_view data) {
  return decode_waypoint(waypoint_layout::d100, zero_filled(data, classic_bytes_missing(classic_record::waypoint, data)).view).record.point;
}

model::proximity_waypoint classic_proximity(byte_view data) {
  return decode_proximity(proximity_layout::d400,
                          zero_filled(data, classic_bytes_missing(classic_record::proximity, data)).view).record;
}

model::route classic_route_header(byte_view data) {
  return decode_route_header(route_header_layout::d200_or_d201,
                             zero_filled(data, classic_bytes_missing(classic_record::route_header, data)).view)
      .record;
}

track_point_record classic_track_point(byte_view data) {
  return decode_track_point(track_point_layout::d300,
                            zero_filled(data, classic_bytes_missing(classic_record::track_point, data)).view).record;
}

model::clock_reading classic_clock(byte_view data) {
  return decode_clock(clock_layout::d600, zero_filled(data, classic_bytes_missing(classic_record::clock, data)).view).record;
}

model::position_fix classic_position(byte_view data) {
  return decode_position(position_layout::d700,
                         zero_filled(data, classic_bytes_missing(classic_record::position, data)).view).record;
}

// The product data has no fixed size: what the record holds is read, a
// description without its NUL as far as it goes.
model::product_record classic_product(byte_view data) { return decode_product(data).record; }

std::size_t classic_bytes_missing(classic_record kind, byte_view data) {
  switch (kind) {
    case classic_record::waypoint: return missing_in(decode_waypoint(waypoint_layout::d100, data));
    case classic_record::proximity: return missing_in(decode_proximity(proximity_layout::d400, data));
    case classic_record::route_header: return missing_in(decode_route_header(route_header_layout::d200_or_d201, data));
    case classic_record::track_point: return missing_in(decode_track_point(track_point_layout::d300, data));
    case classic_record::clock: return missing_in(decode_clock(clock_layout::d600, data));
    case classic_record::position: return missing_in(decode_position(position_layout::d700, data));
  }
  return 0;
}

model::version_record classic_version(byte_view data) {
  return decode_version(zero_filled(data, missing_in(decode_version(data))).view).record;
}

}  // namespace zentrek::layouts

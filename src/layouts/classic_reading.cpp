// The classic reading: a record of a classic layout zero-filled to the
// layout's size, then decoded by the layout's codec.
#include <algorithm>
#include <array>
#include <cstring>

#include "layouts/codecs.h"

namespace zentrek::layouts {

namespace {

// The data bytes of each classic layout.
constexpr std::size_t d100_bytes = 58;
constexpr std::size_t d200_bytes = 1;
constexpr std::size_t d201_bytes = 21;
constexpr std::size_t d300_bytes = 13;
constexpr std::size_t d400_bytes = 62;
constexpr std::size_t d600_bytes = 8;
constexpr std::size_t d700_bytes = 16;
constexpr std::size_t version_bytes = 8;

// The record as a buffer of exactly size bytes: its own bytes first, zeros
// after them, nothing past size.
struct zero_filled {
  std::array<uint8_t, 64> bytes{};
  byte_view view;
  zero_filled(byte_view data, std::size_t size) : view(bytes.data(), size) {
    std::memcpy(bytes.data(), data.data, std::min(data.size, size));
  }
};

}  // namespace

model::waypoint classic_waypoint(byte_view data) {
  return decode_waypoint(waypoint_layout::d100, zero_filled(data, d100_bytes).view).record.point;
}

model::proximity_waypoint classic_proximity(byte_view data) {
  return decode_proximity(proximity_layout::d400, zero_filled(data, d400_bytes).view).record;
}

model::route classic_route_header(byte_view data) {
  const std::size_t size = data.size == d200_bytes ? d200_bytes : d201_bytes;
  return decode_route_header(route_header_layout::d200_or_d201, zero_filled(data, size).view).record;
}

track_point_record classic_track_point(byte_view data) {
  return decode_track_point(track_point_layout::d300, zero_filled(data, d300_bytes).view).record;
}

model::clock_reading classic_clock(byte_view data) {
  return decode_clock(clock_layout::d600, zero_filled(data, d600_bytes).view).record;
}

model::position_fix classic_position(byte_view data) {
  return decode_position(position_layout::d700, zero_filled(data, d700_bytes).view).record;
}

// The product data has no fixed size: what the record holds is read, a
// description without its NUL as far as it goes.
model::product_record classic_product(byte_view data) { return decode_product(data).record; }

std::size_t classic_bytes_missing(classic_record kind, byte_view data) {
  std::size_t size = 0;
  switch (kind) {
    case classic_record::waypoint: size = d100_bytes; break;
    case classic_record::proximity: size = d400_bytes; break;
    case classic_record::route_header: size = data.size == d200_bytes ? d200_bytes : d201_bytes; break;
    case classic_record::track_point: size = d300_bytes; break;
    case classic_record::clock: size = d600_bytes; break;
    case classic_record::position: size = d700_bytes; break;
  }
  return data.size < size ? size - data.size : 0;
}

model::version_record classic_version(byte_view data) {
  return decode_version(zero_filled(data, version_bytes).view).record;
}

}  // namespace zentrek::layouts

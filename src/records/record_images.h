// Record images of table entries: the bytes of the receiver's records as the
// line writers take them and as the upload packets carry them.
//
// A waypoint image is the type byte, the size byte and the 58-byte D100
// record (identifier 6, latitude int32, longitude int32, time uint32,
// comment 40), little-endian: 62 bytes.  A track image is the type byte, the
// size byte, latitude, longitude, time, new-track flag and one spare byte:
// 16 bytes.  Positions in images are semicircles on WGS 84.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/tables.h"

namespace zentrek {

constexpr uint8_t waypoint_packet_type = 35;
constexpr uint8_t waypoint_data_size = 58;
constexpr uint8_t track_packet_type = 34;
constexpr uint8_t track_data_size = 13;

inline void put_le32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline void waypoint_image(const waypoint_entry& entry, uint8_t (&image)[62]) {
  image[0] = waypoint_packet_type;
  image[1] = waypoint_data_size;
  std::memcpy(image + 2, entry.identifier.data(), 6);
  put_le32(image + 8, static_cast<uint32_t>(entry.latitude));
  put_le32(image + 12, static_cast<uint32_t>(entry.longitude));
  put_le32(image + 16, entry.time);
  std::memcpy(image + 20, entry.comment.data(), 40);
}

inline void track_image(const track_entry& entry, uint8_t (&image)[16]) {
  image[0] = track_packet_type;
  image[1] = track_data_size;
  put_le32(image + 2, static_cast<uint32_t>(entry.latitude));
  put_le32(image + 6, static_cast<uint32_t>(entry.longitude));
  put_le32(image + 10, entry.time);
  image[14] = entry.new_track;
  image[15] = 0;
}

}  // namespace zentrek

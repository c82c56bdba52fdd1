// The classic record layouts, decoded into the model and encoded from it:
// waypoints D100, proximity waypoints D400, route headers D200/D201, track
// points D300, the clock D600, positions D700, product data and the version
// record.
//
// Decoding reads a received frame as it lies, still stuffed, into a zeroed
// buffer of the layout's size: bytes a short record does not supply read as
// zero, never as the bytes of an earlier frame, and the checksum of a short
// record never becomes one of its fields.  The fixed-width text fields keep
// their bytes but for trailing blanks, which encoding (and the exchange
// file's columns) put back: a record round-trips byte for byte.
#pragma once

#include <cstdint>

#include "link/packet.h"
#include "model/records.h"

namespace zentrek {

// A received frame, from its identifier byte to the last byte stored.
struct received_record {
  const uint8_t* frame;  // the identifier byte
  const uint8_t* end;    // one past the last byte stored
};

constexpr std::size_t d100_identifier_size = 6;
constexpr std::size_t d100_comment_size = 40;
constexpr std::size_t d201_comment_size = 20;

model::waypoint decode_d100(const received_record& record);
model::proximity_waypoint decode_d400(const received_record& record);
// D200 (size byte 1: the number alone) or D201 (number and comment).
model::route decode_route_header(const received_record& record);
struct classic_track_point {
  model::track_point point;
  bool new_track = false;
};
classic_track_point decode_d300(const received_record& record);
model::clock_reading decode_d600(const received_record& record);
// The position in radians; the time of arrival is the caller's.
model::position_fix decode_d700(const received_record& record);
model::product_record decode_product(const received_record& record);
model::version_record decode_version(const received_record& record);

// Packets of type (0x23 waypoint, 0x1E route waypoint) and the others, from
// records whose positions are already on WGS 84.  Texts are cut or filled
// with blanks to their fields.
packet d100_packet(uint8_t type, const model::waypoint& w);
packet d400_packet(uint8_t type, const model::waypoint& w, float distance);
packet d201_packet(const model::route& r);
packet d300_packet(const model::track_point& p, bool new_track);

// A text field of width bytes: text cut or filled with blanks.
void put_text_field(const std::string& text, uint8_t* at, std::size_t width);
// width bytes with their trailing blanks dropped.
std::string text_field(const uint8_t* at, std::size_t width);

void put_le32(uint8_t* at, uint32_t value);

}  // namespace zentrek

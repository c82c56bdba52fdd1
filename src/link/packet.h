// Garmin packets: their identifiers, the frame that carries one, and the
// copy out of a received, still stuffed frame.  Pure functions.
//
// A frame on the wire: DLE, identifier, size, data, checksum, DLE, ETX; the
// size, each data byte and the checksum are doubled when they are 0x10.  The
// checksum makes identifier + size + data + checksum 0 modulo 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrek {

constexpr uint8_t dle = 0x10;
constexpr uint8_t etx = 0x03;

namespace packet_id {
constexpr uint8_t ack = 0x06;
constexpr uint8_t command = 0x0A;
constexpr uint8_t xfer_complete = 0x0C;
constexpr uint8_t date_time = 0x0E;
constexpr uint8_t position = 0x11;
constexpr uint8_t proximity_waypoint = 0x13;
constexpr uint8_t nak = 0x15;
constexpr uint8_t records = 0x1B;
constexpr uint8_t stop_requests = 0x1C;  // the first step of a line speed change
constexpr uint8_t route_header = 0x1D;
constexpr uint8_t route_waypoint = 0x1E;
constexpr uint8_t almanac = 0x1F;
constexpr uint8_t version = 0x20;
constexpr uint8_t track_point = 0x22;
constexpr uint8_t pvt = 0x33;          // a live fix (D800)
constexpr uint8_t waypoint = 0x23;
constexpr uint8_t rate_request = 0x30;
constexpr uint8_t rate_answer = 0x31;
constexpr uint8_t route_link = 0x62;
constexpr uint8_t track_header = 0x63;
constexpr uint8_t satellites = 0x72;   // the satellite record beside live fixes
constexpr uint8_t protocol_array = 0xFD;
constexpr uint8_t product_request = 0xFE;
constexpr uint8_t product_data = 0xFF;

// Identifiers a unit may send that carry no record and that the Garmin
// document gives no name; a transfer passes over them.
constexpr uint8_t unnamed_00 = 0x00;
constexpr uint8_t unnamed_01 = 0x01;
constexpr uint8_t unnamed_0d = 0x0D;
constexpr uint8_t unnamed_1a = 0x1A;

// What a transfer takes without a word: acknowledgements, commands and the
// other identifiers of the link that carry no record.
constexpr uint8_t silently_ignored[] = {unnamed_00, unnamed_01, ack, command, unnamed_0d, nak, unnamed_1a, stop_requests};
constexpr bool is_silently_ignored(uint8_t id) {
  for (const uint8_t ignored : silently_ignored)
    if (id == ignored) return true;
  return false;
}
}  // namespace packet_id

// A packet as senders hold it: identifier, data size, data unstuffed.
struct packet {
  uint8_t id = 0;
  uint8_t size = 0;
  std::array<uint8_t, 255> data{};
};

// Longest frame a packet needs: 255 data bytes, every one doubled.
constexpr std::size_t max_frame = 8 + 2 * 255;
constexpr std::size_t max_send_frame = max_frame;

// Builds the frame of p into out (at least 8 + 2 * p.size bytes); returns its
// length, or 0 when out is too small.
std::size_t build_frame(const packet& p, uint8_t* out, std::size_t capacity);

// A packet of two data bytes: value, little-endian (acknowledgements,
// commands, records counts, transfer complete).
packet two_byte_packet(uint8_t id, uint16_t value);

// Copies at most n bytes of the frame that begins (at its identifier) at
// frame, undoing the doubling, and stops at the frame's closing DLE ETX or at
// end (the first byte past what the frame stored).  Returns the count copied.
std::size_t unstuff_copy(const uint8_t* frame, const uint8_t* end, uint8_t* destination, std::size_t n);

// The packet of a received frame of stored bytes (DLE at frame[0], the
// identifier at frame[1]), the doubling undone once: its size is the size
// byte, or the data bytes the frame carried when they are fewer, and its
// data past the size reads as zero.
packet unstuffed_packet(const uint8_t* frame, std::size_t stored);

}  // namespace zentrek

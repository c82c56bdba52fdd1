// The sending side of the Garmin link: frames, acknowledged sends and the
// copy out of a received, still stuffed frame.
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
constexpr uint8_t route_header = 0x1D;
constexpr uint8_t route_waypoint = 0x1E;
constexpr uint8_t almanac = 0x1F;
constexpr uint8_t version = 0x20;
constexpr uint8_t track_point = 0x22;
constexpr uint8_t waypoint = 0x23;
constexpr uint8_t protocol_array = 0xFD;
constexpr uint8_t product_request = 0xFE;
constexpr uint8_t product_data = 0xFF;
}  // namespace packet_id

// A packet as senders hold it: identifier, data size, data unstuffed.
struct packet {
  uint8_t id = 0;
  uint8_t size = 0;
  std::array<uint8_t, 255> data{};
};

// Longest frame the program sends: 62 data bytes, every one doubled.
constexpr std::size_t max_send_frame = 8 + 2 * 62;

// Builds the frame of p into out (at least 8 + 2 * p.size bytes); returns its
// length.
std::size_t build_frame(const packet& p, uint8_t* out, std::size_t capacity);

// Sends p's frame byte by byte.  Waits for nothing.
void send_packet(const packet& p);
void send_ack(uint8_t id);
void send_nak(uint8_t id);

// Sends p and repeats it until the receiver answers with an acknowledgement
// or a frame whose first data byte is p's identifier.  Only the operator's
// key (or a signal) ends a receiver that never answers.  A negative
// acknowledgement brings a resend; after max_refusals of them the packet is
// given up, with a message, and the run is marked incomplete.
constexpr int max_refusals = 3;
void send_acked(const packet& p);

void send_records(uint16_t count);
void send_xfer_complete(uint16_t command);
// Sends the 21-byte route header (route number, 20 comment bytes).
void send_route_header(const uint8_t (&header)[21]);

// Copies at most n bytes of the frame that begins (at its identifier) at
// frame, undoing the doubling, and stops at the frame's closing DLE ETX or at
// end (the first byte past what the frame stored).  Returns the count copied.
std::size_t unstuff_copy(const uint8_t* frame, const uint8_t* end, uint8_t* destination, std::size_t n);

}  // namespace zentrek

// Garmin link framing as the simulated receiver sees it: building frames to
// send and taking the host's byte stream apart into packets.  Written apart
// from the program's own link code on purpose, so that the simulator checks
// the program instead of sharing its mistakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gpssim {

using bytes = std::vector<uint8_t>;

constexpr uint8_t dle = 0x10;
constexpr uint8_t etx = 0x03;

// Packet identifiers used on the link.
enum packet_id : uint8_t {
  pid_ack = 0x06,
  pid_command = 0x0A,
  pid_xfer_complete = 0x0C,
  pid_date_time = 0x0E,
  pid_position = 0x11,
  pid_pvt = 0x33,
  pid_satellites = 0x72,
  pid_proximity = 0x13,
  pid_nak = 0x15,
  pid_records = 0x1B,
  pid_route_header = 0x1D,
  pid_route_waypoint = 0x1E,
  pid_version = 0x20,
  pid_track = 0x22,
  pid_waypoint = 0x23,
  pid_protocol_array = 0xFD,
  pid_product_request = 0xFE,
  pid_product_data = 0xFF,
};

struct packet {
  uint8_t id = 0;
  bytes data;  // unstuffed; at most 255 bytes
};

// Two's complement of the low byte of id + size + data.
uint8_t checksum_of(const packet& p);

// The whole frame on the wire: DLE, id, size, data, checksum, DLE ETX, with
// every 0x10 in size, data and checksum doubled.  With corrupt_checksum the
// checksum byte is off by one (the fault of a noisy line).
bytes build_frame(const packet& p, bool corrupt_checksum = false);

// Splits a byte stream into frames.  Bytes outside a frame and a stray
// DLE ETX are skipped, as a receiver does.  A frame is good when its stuffing
// is sound, its length matches its size byte and its checksum adds up.
class frame_reader {
 public:
  struct frame {
    packet pkt;
    bool good = false;
  };

  // Feeds one byte; returns true when a frame has ended and is in *out.
  bool feed(uint8_t b, frame* out);

 private:
  enum class state { idle, after_start_dle, body };
  state state_ = state::idle;
  bool pending_dle_ = false;
  bool malformed_ = false;
  uint8_t id_ = 0;
  bytes body_;  // size, data, checksum, unstuffed
};

// Text form of bytes for the record file: printable ASCII as it is, '"' and
// '\' and every other byte as \xNN (two lower-case hex digits).
std::string escape_bytes(const uint8_t* p, std::size_t n);
std::string escape_bytes(const bytes& b);

// Little-endian helpers.
void put_u16(bytes& b, uint16_t v);
void put_u32(bytes& b, uint32_t v);
uint16_t get_u16(const uint8_t* p);
uint32_t get_u32(const uint8_t* p);

}  // namespace gpssim

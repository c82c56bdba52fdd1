/*
 * Turns packets into stuffed wire frames and takes a byte stream apart again, one byte per call.
 * Both directions share the checksum routine, and the reader keeps its place between calls, so one
 * reader must see the bytes of a line in order. Escaping for text and little-endian integer access
 * stand apart from the framing.
 */
#include "wire.h"

#include <cstdio>

namespace gpssim {

uint8_t checksum_of(const packet& p) {
  // For id 0x06 with the single data byte 0x0A the sum is 0x11 and the result 0xEF. The outer mask
  // turns 256 into 0 when the low byte of the sum is zero.
  unsigned sum = p.id + static_cast<unsigned>(p.data.size());
  for (uint8_t b : p.data) sum += b;
  return static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

namespace {
void put_stuffed(bytes& out, uint8_t b) {
  out.push_back(b);
  if (b == dle) out.push_back(dle);
}
}  // namespace

bytes build_frame(const packet& p, bool corrupt_checksum) {
  bytes out;
  out.push_back(dle);
  // The id goes out unstuffed, so it must be neither 0x10 nor 0x03: after a start DLE the reader
  // takes these for another start or a stray end.
  out.push_back(p.id);
  put_stuffed(out, static_cast<uint8_t>(p.data.size()));
  for (uint8_t b : p.data) put_stuffed(out, b);
  uint8_t sum = checksum_of(p);
  // Changed before stuffing, so a sum that becomes 0x10 is still doubled and the frame fails on
  // its checksum alone.
  if (corrupt_checksum) sum = static_cast<uint8_t>(sum + 1);
  put_stuffed(out, sum);
  out.push_back(dle);
  out.push_back(etx);
  return out;
}

bool frame_reader::feed(uint8_t b, frame* out) {
  // A frame longer than any sane packet is noise: drop it and look for the
  // next start.
  constexpr std::size_t longest_body = 2 + 255 + 8;
  switch (state_) {
    case state::idle:
      if (b == dle) state_ = state::after_start_dle;
      return false;
    case state::after_start_dle:
      if (b == etx) {
        state_ = state::idle;  // the end of a frame whose start was missed
      } else if (b != dle) {
        id_ = b;
        body_.clear();
        pending_dle_ = false;
        malformed_ = false;
        state_ = state::body;
      }
      return false;
    case state::body:
      if (pending_dle_) {
        pending_dle_ = false;
        if (b == etx) {
          state_ = state::idle;
          out->pkt.id = id_;
          out->good = false;
          out->pkt.data.clear();
          if (!malformed_ && body_.size() >= 2 && body_.size() == std::size_t(body_[0]) + 2) {
            out->pkt.data.assign(body_.begin() + 1, body_.end() - 1);
            out->good = checksum_of(out->pkt) == body_.back();
          } else if (body_.size() >= 1) {
            // A bad frame is still reported, with its checksum byte left at the end of the data.
            out->pkt.data.assign(body_.begin() + 1, body_.end());
          }
          return true;
        }
        if (b != dle) malformed_ = true;  // a lone DLE inside the frame
        body_.push_back(b);
      } else if (b == dle) {
        pending_dle_ = true;
      } else {
        body_.push_back(b);
      }
      if (body_.size() > longest_body) state_ = state::idle;
      return false;
  }
  return false;
}

std::string escape_bytes(const uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      // Always two digits, so a hex digit that follows as plain text stays distinct: 0x0A then 'b'
      // gives \x0ab.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    }
  }
  return s;
}

std::string escape_bytes(const bytes& b) { return escape_bytes(b.data(), b.size()); }

void put_u16(bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get_u32(const uint8_t* p) {
  // Widened before shifting, since a top byte of 0x80 or more would not fit a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace gpssim

/*
 * Turns packets into stuffed DLE frames for sending and received frames back into packets.
 * build_frame fills a buffer the caller owns, while unstuffed_packet leaves the undoing of the
 * doubling to unstuff_copy. The receiving side does not verify the checksum, so a damaged frame
 * still yields a packet.
 */
#include "link/packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zentrek {

namespace {

// Appends b to the frame, doubling it when it is DLE.
std::size_t put_stuffed(uint8_t b, uint8_t* out, std::size_t at) {
  out[at++] = b;
  if (b == dle) out[at++] = dle;
  return at;
}

}  // namespace

packet two_byte_packet(uint8_t id, uint16_t value) {
  packet p;
  p.id = id;
  p.size = 2;
  p.data[0] = static_cast<uint8_t>(value & 0xFF);
  p.data[1] = static_cast<uint8_t>(value >> 8);
  return p;
}

std::size_t build_frame(const packet& p, uint8_t* out, std::size_t capacity) {
  // The 8 is DLE, identifier, size and checksum at two bytes each, DLE and ETX; the identifier is
  // not doubled.
  if (capacity < 8 + 2 * static_cast<std::size_t>(p.size)) return 0;
  std::size_t at = 0;
  out[at++] = dle;
  out[at++] = p.id;
  unsigned sum = p.id;
  at = put_stuffed(p.size, out, at);
  sum += p.size;
  for (std::size_t i = 0; i < p.size; ++i) {
    at = put_stuffed(p.data[i], out, at);
    sum += p.data[i];
  }
  // The outer modulo turns 256 into 0; a sum of 268 gives 244.
  const auto checksum = static_cast<uint8_t>((256 - sum % 256) % 256);
  at = put_stuffed(checksum, out, at);
  out[at++] = dle;
  out[at++] = etx;
  return at;
}

std::size_t unstuff_copy(const uint8_t* frame, const uint8_t* end, uint8_t* destination, std::size_t n) {
  std::size_t copied = 0;
  const uint8_t* p = frame;
  while (copied < n && p < end) {
    if (*p == dle && p + 1 < end) {
      if (p[1] == etx) break;
      if (p[1] == dle) ++p;
    }
    destination[copied++] = *p++;
  }
  return copied;
}

packet unstuffed_packet(const uint8_t* frame, std::size_t stored) {
  packet p;
  if (stored < 2) return p;
  std::array<uint8_t, 2 + 255> bytes{};
  const std::size_t copied = unstuff_copy(frame + 1, frame + stored, bytes.data(), bytes.size());
  p.id = bytes[0];
  // copied includes identifier and size, hence the 2: size byte 10 with 7 copied gives 5.
  if (copied >= 2) p.size = static_cast<uint8_t>(std::min<std::size_t>(bytes[1], copied - 2));
  std::memcpy(p.data.data(), bytes.data() + 2, p.size);
  return p;
}

}  // namespace zentrek

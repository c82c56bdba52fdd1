/*
 * Checks a stored frame's size, doubled DLE bytes, checksum and closing DLE ETX in one pass, and
 * separately notes a bad frame in a log. A frame passes only if its ETX is the last byte stored.
 */
#include "link/frame.h"

#include <cstdio>

#include "link/packet.h"

namespace zentrek {

int check_frame(const receive_buffer& buffer, std::size_t stored) {
  if (stored > buffer.size()) stored = buffer.size();
  std::size_t at = 1;
  // Each step reads only bytes this frame stored.
  auto next = [&](uint8_t& b) {
    if (at >= stored) return false;
    b = buffer[at++];
    return true;
  };
  uint8_t id = 0, size = 0, b = 0;
  if (!next(id) || !next(size)) return -1;
  unsigned sum = id + size;
  if (size == dle && (!next(b) || b != dle)) return -1;
  for (unsigned i = 0; i < size; ++i) {
    if (!next(b)) return -1;
    if (b == dle) {
      uint8_t second = 0;
      if (!next(second) || second != dle) return -1;
    }
    sum += b;
  }
  // Identifier, size, data and checksum add up to a multiple of 256: a sum of 13 needs 243. The
  // outer remainder turns 256 into 0 when the sum already is one.
  const auto expected = static_cast<uint8_t>((256 - sum % 256) % 256);
  if (!next(b) || b != expected) return -1;
  if (expected == dle && (!next(b) || b != dle)) return -1;
  if (!next(b) || b != dle) return -1;
  if (!next(b) || b != etx) return -1;
  return at == stored ? 0 : -1;
}

void log_frame_error(uint8_t id, const char* log_name) {
  FILE* log = std::fopen(log_name, "a");
  if (!log) return;
  std::fprintf(log, "Packet error 0x%0x ", id);
  std::fputs("error", log);
  std::fclose(log);
}

}  // namespace zentrek

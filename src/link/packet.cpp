#include "link/packet.h"

#include <cstdio>
#include <cstring>

#include "driver/settings.h"
#include "link/frame.h"
#include "link/protocols.h"
#include "serial/serial.h"

namespace zentrek {

namespace {

// Appends b to the frame, doubling it when it is DLE.
std::size_t put_stuffed(uint8_t b, uint8_t* out, std::size_t at) {
  out[at++] = b;
  if (b == dle) out[at++] = dle;
  return at;
}

packet two_byte_packet(uint8_t id, uint16_t value) {
  packet p;
  p.id = id;
  p.size = 2;
  p.data[0] = static_cast<uint8_t>(value & 0xFF);
  p.data[1] = static_cast<uint8_t>(value >> 8);
  return p;
}

}  // namespace

std::size_t build_frame(const packet& p, uint8_t* out, std::size_t capacity) {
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
  const auto checksum = static_cast<uint8_t>((256 - sum % 256) % 256);
  at = put_stuffed(checksum, out, at);
  out[at++] = dle;
  out[at++] = etx;
  return at;
}

void send_packet(const packet& p) {
  // The whole frame is assembled before the first byte goes out.  A packet
  // longer than the program ever sends gets a buffer of its own size.
  uint8_t frame[8 + 2 * 255];
  const std::size_t n = build_frame(p, frame, p.size <= 62 ? max_send_frame : sizeof frame);
  for (std::size_t i = 0; i < n; ++i) serial_put_byte(frame[i]);
}

void send_ack(uint8_t id) { send_packet(two_byte_packet(packet_id::ack, id)); }

void send_nak(uint8_t id) { send_packet(two_byte_packet(packet_id::nak, id)); }

void send_acked(const packet& p) {
  receive_buffer& buffer = *settings().buffer;
  int refusals = 0;
  for (;;) {
    send_packet(p);
    // A protocol array that the receiver sends of its own accord is taken
    // (and acknowledged) on the way; it is no answer to p, and sending p again
    // for it would make the receiver answer twice.
    for (;;) {
      const int stored = read_frame(buffer);
      if (stored < 0) break;  // silence: send again
      const uint8_t id = buffer[1];
      if (id == packet_id::protocol_array) {
        take_protocol_array(buffer, static_cast<std::size_t>(stored));
        continue;
      }
      if (id == packet_id::ack) return;
      // A negative acknowledgement says the packet arrived damaged: it is
      // sent again, so that no record of an upload is lost.  A receiver that
      // keeps refusing it (a command it does not know) is not asked for
      // ever; the run then reports that part of it was not done.
      if (id == packet_id::nak) {
        if (++refusals < max_refusals) break;
        std::fprintf(settings().error, "\nThe receiver refused packet 0x%02x %d times; going on without it\n",
                     p.id, refusals);
        settings().incomplete = true;
        return;
      }
      if (stored > 3 && buffer[3] == p.id) return;
      break;  // any other frame: send again
    }
  }
}

void send_records(uint16_t count) { send_acked(two_byte_packet(packet_id::records, count)); }

void send_xfer_complete(uint16_t command) {
  send_acked(two_byte_packet(packet_id::xfer_complete, command));
}

void send_route_header(const uint8_t (&header)[21]) {
  packet p;
  p.id = packet_id::route_header;
  p.size = sizeof header;
  std::memcpy(p.data.data(), header, sizeof header);
  send_acked(p);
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

}  // namespace zentrek

#include "link/serial_packets.h"

#include <array>

#include "serial/serial.h"

namespace zentrek {

bool serial_packet_line::send(const packet& p) {
  // The whole frame is assembled first and goes out in one write.
  std::array<uint8_t, max_frame> frame;
  const std::size_t n = build_frame(p, frame.data(), frame.size());
  port_.put_bytes(frame.data(), n);
  return true;
}

int serial_packet_line::wait_fd() const { return port_.wait_fd(); }

std::string serial_packet_line::name() const { return port_.name(); }

// The one wait of every frame operation.  Returns the byte, or -1 after the
// prompt.
int serial_packet_line::wait_byte(line_waits& waits, std::time_t& last_byte) {
  int b = -1;
  const bool came = waits.wait(
      last_byte,
      [&] {
        if (kept_byte_ < 0) return false;
        b = kept_byte_;
        kept_byte_ = -1;
        return true;
      },
      [&] {
        b = port_.get_byte();
        return b >= 0;
      },
      [&] { return port_.gone(); });
  return came ? b : -1;
}

int serial_packet_line::wait_frame_start(line_waits& waits, std::time_t& last_byte) {
  int b = 0;
  for (;;) {
    do {
      b = wait_byte(waits, last_byte);
      if (b < 0) return -1;
    } while (b != dle);
    for (;;) {
      b = wait_byte(waits, last_byte);
      if (b < 0) return -1;
      if (b != dle) break;  // a second DLE is a new candidate start
    }
    if (b != etx) return b;
    // DLE ETX: the end of a frame whose start was missed
  }
}

int serial_packet_line::wait_frame_start(line_waits& waits) {
  std::time_t last_byte = waits.clock();
  return wait_frame_start(waits, last_byte);
}

int serial_packet_line::read_frame(line_waits& waits) {
  std::time_t last_byte = waits.clock();
  const int id = wait_frame_start(waits, last_byte);
  if (id < 0) return -1;
  std::size_t stored = 0;
  buffer_[stored++] = dle;
  buffer_[stored++] = static_cast<uint8_t>(id);
  while (stored < buffer_.size()) {
    int b = wait_byte(waits, last_byte);
    if (b < 0) return -1;
    buffer_[stored++] = static_cast<uint8_t>(b);
    if (b != dle) continue;
    if (stored == buffer_.size()) break;  // cut off: no room for what follows the DLE
    b = wait_byte(waits, last_byte);
    if (b < 0) return -1;
    buffer_[stored++] = static_cast<uint8_t>(b);
    if (b == etx) return static_cast<int>(stored);
  }
  // The buffer is full and the frame has not ended: it is cut off here and
  // its check fails (a frame that passes its check ends long before).
  return static_cast<int>(stored);
}

int serial_packet_line::receive(line_waits& waits, packet& into) {
  const int stored = read_frame(waits);
  if (stored < 0) return -1;
  const auto n = static_cast<std::size_t>(stored);
  stored_ = n;
  into = unstuffed_packet(buffer_.data(), n);
  return check_frame(buffer_, n) == 0 ? 1 : 0;
}

bool serial_packet_line::arrives_within(line_waits& waits, long microseconds) {
  if (kept_byte_ >= 0) return true;
  return waits.arrives_within(
      microseconds,
      [&] {
        const int b = port_.get_byte();
        if (b < 0) return false;
        kept_byte_ = b;
        return true;
      },
      [&] { return port_.gone(); });
}

}  // namespace zentrek

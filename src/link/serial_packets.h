// The serial line's packets: each packet goes out as one DLE frame (size,
// data and checksum doubled where they are DLE), and frames are read from
// the line's bytes, checked, and handed on unstuffed once.  The link layer's
// acknowledgements belong to this line: acknowledged() is true.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "link/frame.h"
#include "link/packet.h"
#include "link/packet_line.h"

namespace zentrek {

class serial_port;

class serial_packet_line final : public packet_line {
 public:
  explicit serial_packet_line(serial_port& port) : port_(port) {}

  bool acknowledged() const override { return true; }
  // p's frame, assembled whole and handed to the line in one write.
  bool send(const packet& p) override;
  // The next frame, checked (a bad one is 0) and unstuffed into into.
  int receive(line_waits& waits, packet& into) override;
  bool arrives_within(line_waits& waits, long microseconds) override;
  int wait_fd() const override;
  std::string name() const override;

  // The identifier of the next frame, or -1 after a prompt.
  int wait_frame_start(line_waits& waits);
  // Reads one frame, exactly as it came, into buffer(): DLE, identifier, ...
  // DLE ETX.  Returns the number of bytes stored, or -1 after a prompt.  A
  // frame that fills the buffer without its end is cut off there (and fails
  // its check).
  int read_frame(line_waits& waits);
  const receive_buffer& buffer() const { return buffer_; }
  // The length of the frame received last, as read_frame returned it.
  std::size_t stored() const { return stored_; }
  receive_buffer& buffer() { return buffer_; }

  serial_port& port() { return port_; }

 private:
  int wait_byte(line_waits& waits, std::time_t& last_byte);
  int wait_frame_start(line_waits& waits, std::time_t& last_byte);

  serial_port& port_;
  receive_buffer buffer_{};
  std::size_t stored_ = 0;
  int kept_byte_ = -1;  // a byte taken by arrives_within, for the next wait
};

}  // namespace zentrek

#include "link/garmin_link.h"

#include <array>

#include "ground/console.h"
#include "ground/ending.h"
#include "serial/serial.h"

namespace zentrek {

garmin_link::garmin_link(serial_port& port, console& keyboard, std::FILE* error, std::string port_name,
                         bool show_progress)
    : port_(port),
      keyboard_(keyboard),
      error_(error),
      port_name_(std::move(port_name)),
      progress_(error, show_progress, keyboard) {}

void garmin_link::receiver_went_away() {
  const std::string device = port_.name().empty() ? port_name_ : port_.name();
  finish("\nThe receiver on " + device + " went away\n");
}

void garmin_link::prompt_operator() {
  progress_.clear();
  const std::string first = "Make sure GPS is turned on & conected to " + port_name_ + " port\n";
  std::fputs(first.c_str(), error_);
  std::fputs("and the Garmin interface is set to GARMIN/GARMIN.\n", error_);
  std::fputs("Press a key to exit.\n", error_);
  std::fflush(error_);
}

// The one wait of every frame operation.  last_byte is the clock at the last
// byte received (or at the start of the operation); a byte taken moves it.
// Returns the byte, or -1 after the prompt.
int garmin_link::wait_byte(std::time_t& last_byte) {
  for (;;) {
    if (keyboard_.key_waiting()) {
      if (!keys_end_run_) return -1;
      finish("key pressed");
    }
    if (kept_byte_ >= 0) {
      const int b = kept_byte_;
      kept_byte_ = -1;
      last_byte = keyboard_.clock();
      return b;
    }
    if (keyboard_.clock() - last_byte > silence_limit_seconds) {
      prompt_operator();
      return -1;
    }
    const int b = port_.get_byte();
    if (b >= 0) {
      last_byte = keyboard_.clock();
      return b;
    }
    if (port_.gone()) receiver_went_away();
    keyboard_.idle(idle_slice_us);
  }
}

int garmin_link::wait_frame_start(std::time_t& last_byte) {
  int b = 0;
  for (;;) {
    do {
      b = wait_byte(last_byte);
      if (b < 0) return -1;
    } while (b != dle);
    for (;;) {
      b = wait_byte(last_byte);
      if (b < 0) return -1;
      if (b != dle) break;  // a second DLE is a new candidate start
    }
    if (b != etx) return b;
    // DLE ETX: the end of a frame whose start was missed
  }
}

int garmin_link::wait_frame_start() {
  std::time_t last_byte = keyboard_.clock();
  return wait_frame_start(last_byte);
}

int garmin_link::read_frame() {
  std::time_t last_byte = keyboard_.clock();
  const int id = wait_frame_start(last_byte);
  if (id < 0) return -1;
  std::size_t stored = 0;
  buffer_[stored++] = dle;
  buffer_[stored++] = static_cast<uint8_t>(id);
  while (stored < buffer_.size()) {
    int b = wait_byte(last_byte);
    if (b < 0) return -1;
    buffer_[stored++] = static_cast<uint8_t>(b);
    if (b != dle) continue;
    if (stored == buffer_.size()) break;  // cut off: no room for what follows the DLE
    b = wait_byte(last_byte);
    if (b < 0) return -1;
    buffer_[stored++] = static_cast<uint8_t>(b);
    if (b == etx) return static_cast<int>(stored);
  }
  // The buffer is full and the frame has not ended: it is cut off here and
  // its check fails (a frame that passes its check ends long before).
  return static_cast<int>(stored);
}

int garmin_link::check_received(std::size_t stored) {
  if (check_frame(buffer_, stored) == 0) return 0;
  log_frame_error(stored > 1 ? buffer_[1] : 0);
  return -1;
}

bool garmin_link::byte_arrives_within(long microseconds) {
  if (kept_byte_ >= 0) return true;
  for (long waited = 0;; waited += idle_slice_us) {
    if (keyboard_.key_waiting()) {
      if (!keys_end_run_) return false;
      finish("key pressed");
    }
    const int b = port_.get_byte();
    if (b >= 0) {
      kept_byte_ = b;
      return true;
    }
    if (port_.gone()) receiver_went_away();
    if (waited >= microseconds) return false;
    keyboard_.idle(idle_slice_us);
  }
}

void garmin_link::send_packet(const packet& p) {
  // The whole frame is assembled first and goes out in one write.
  std::array<uint8_t, max_frame> frame;
  const std::size_t n = build_frame(p, frame.data(), frame.size());
  port_.put_bytes(frame.data(), n);
}

void garmin_link::pass_over_live_packet(uint8_t id) {
  ++live_packets_;
  send_ack(id);
}

void garmin_link::send_ack(uint8_t id) { send_packet(two_byte_packet(packet_id::ack, id)); }

void garmin_link::send_nak(uint8_t id) { send_packet(two_byte_packet(packet_id::nak, id)); }

void garmin_link::send_acked(const packet& p) {
  int refusals = 0;
  for (;;) {
    send_packet(p);
    // A protocol array that the receiver sends of its own accord is taken
    // (and acknowledged) on the way; it is no answer to p, and sending p
    // again for it would make the receiver answer twice.
    for (;;) {
      const int stored = read_frame();
      if (stored < 0) break;  // silence: send again
      const uint8_t id = buffer_[1];
      if (id == packet_id::protocol_array) {
        take_protocol_array(static_cast<std::size_t>(stored));
        continue;
      }
      // A live fix or satellite record of a unit that streams them is no
      // answer either.
      if (id == packet_id::pvt || id == packet_id::satellites) {
        pass_over_live_packet(id);
        continue;
      }
      if (id == packet_id::ack) return;
      // A negative acknowledgement says the packet arrived damaged: it is
      // sent again, so that no record of an upload is lost.  A receiver that
      // keeps refusing it (a command it does not know) is not asked for
      // ever; the run then reports that part of it was not done.
      if (id == packet_id::nak) {
        if (++refusals < max_refusals) break;
        std::fprintf(error(), "\nThe receiver refused packet 0x%02x %d times; going on without it\n", p.id,
                     refusals);
        incomplete_ = true;
        return;
      }
      const packet answer = received_packet(static_cast<std::size_t>(stored));
      if (answer.size >= 1 && answer.data[0] == p.id) return;
      break;  // any other frame: send again
    }
  }
}

void garmin_link::send_records(uint16_t count) { send_acked(two_byte_packet(packet_id::records, count)); }

void garmin_link::send_xfer_complete(uint16_t command) {
  send_acked(two_byte_packet(packet_id::xfer_complete, command));
  progress_.clear();
}

void garmin_link::take_protocol_array(std::size_t stored) {
  if (check_received(stored) != 0) {
    send_nak(packet_id::protocol_array);
    return;
  }
  const packet array = received_packet(stored);
  protocols_.note_array(array.data.data(), array.size);
  send_ack(packet_id::protocol_array);
}

}  // namespace zentrek

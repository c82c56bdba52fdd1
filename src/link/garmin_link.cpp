#include "link/garmin_link.h"

#include <algorithm>

#include "ground/console.h"
#include "ground/ending.h"
#include "serial/serial.h"

namespace zentrek {

line_waits::line_waits(console& keyboard, std::FILE* error, std::string port_name, const packet_line& line,
                       progress_line& progress)
    : keyboard_(keyboard),
      error_(error),
      port_name_(std::move(port_name)),
      line_(line),
      progress_(progress),
      last_heard_ms_(keyboard.milliseconds()) {}

std::string line_waits::device_name() const { return line_.name().empty() ? port_name_ : line_.name(); }

void line_waits::went_away() { finish("\nThe receiver on " + device_name() + " went away\n"); }

bool line_waits::key_ends_wait() {
  if (!keyboard_.key_waiting()) return false;
  if (!keys_end_run_) return true;
  finish("key pressed");
}

void line_waits::check_silence() {
  if (give_up_ms_ == 0 || keyboard_.milliseconds() - last_heard_ms_ < give_up_ms_) return;
  progress_.clear();
  finish(no_answer_text(device_name(), static_cast<uint32_t>(give_up_ms_ / 1000)));
}

void line_waits::prompt_operator() {
  progress_.clear();
  const std::string first = "Make sure GPS is turned on & conected to " + port_name_ + " port\n";
  std::fputs(first.c_str(), error_);
  std::fputs("and the Garmin interface is set to GARMIN/GARMIN.\n", error_);
  std::fputs("Press a key to exit.\n", error_);
  std::fflush(error_);
}

garmin_link::garmin_link(packet_line& line, console& keyboard, std::FILE* error, std::string port_name,
                         bool show_progress)
    : line_(line),
      keyboard_(keyboard),
      error_(error),
      progress_(error, show_progress, keyboard),
      waits_(keyboard, error, std::move(port_name), line, progress_) {}

garmin_link::garmin_link(serial_port& port, console& keyboard, std::FILE* error, std::string port_name,
                         bool show_progress)
    : own_line_(std::make_unique<serial_packet_line>(port)),
      line_(*own_line_),
      keyboard_(keyboard),
      error_(error),
      progress_(error, show_progress, keyboard),
      waits_(keyboard, error, std::move(port_name), line_, progress_) {}

int garmin_link::read_packet() {
  const int got = line_.receive(waits_, received_);
  if (got < 0) return -1;
  damaged_ = got == 0;
  if (trace_ != nullptr) {
    progress_.clear();
    trace_->received(received_, protocols_.layouts(), damaged_);
  }
  return 0;
}

int garmin_link::check_received() {
  if (!damaged_) return 0;
  log_frame_error(received_.id);
  return -1;
}

bool garmin_link::packet_arrives_within(long microseconds) { return line_.arrives_within(waits_, microseconds); }

void garmin_link::send_packet(const packet& p) {
  if (trace_ != nullptr) {
    progress_.clear();
    trace_->sent(p, protocols_.layouts());
  }
  if (!line_.send(p)) waits_.went_away();
}

void garmin_link::pass_over_live_packet(uint8_t id) {
  ++live_packets_;
  send_ack(id);
}

void garmin_link::send_ack(uint8_t id) {
  if (line_.acknowledged()) send_packet(two_byte_packet(packet_id::ack, id));
}

void garmin_link::send_nak(uint8_t id) {
  if (line_.acknowledged()) send_packet(two_byte_packet(packet_id::nak, id));
}

void garmin_link::send_acked(const packet& p) {
  if (!line_.acknowledged()) {
    send_packet(p);  // delivered, or the unit is gone
    return;
  }
  int refusals = 0;
  for (;;) {
    send_packet(p);
    // A protocol array that the receiver sends of its own accord is taken
    // (and acknowledged) on the way; it is no answer to p, and sending p
    // again for it would make the receiver answer twice.
    for (;;) {
      if (read_packet() < 0) break;  // silence: send again
      const uint8_t id = received_.id;
      if (id == packet_id::protocol_array) {
        take_protocol_array();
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
      if (received_.size >= 1 && received_.data[0] == p.id) return;
      break;  // any other packet: send again
    }
  }
}

void garmin_link::send_records(uint16_t count) { send_acked(two_byte_packet(packet_id::records, count)); }

void garmin_link::send_xfer_complete(uint16_t command) {
  send_acked(two_byte_packet(packet_id::xfer_complete, command));
  progress_.clear();
}

void garmin_link::take_protocol_array() {
  if (check_received() != 0) {
    send_nak(packet_id::protocol_array);
    return;
  }
  protocols_.note_array(received_.data.data(), received_.size);
  send_ack(packet_id::protocol_array);
}

}  // namespace zentrek

// The Garmin link of one run: packets sent and received over the packet
// line handed to it (the serial line's frames, or a unit on USB), every wait
// watching the keyboard (a key ends the run with "key pressed") and the
// clock (more than 30 seconds without anything from the unit prompts the
// operator; --wait's limit ends the run).  It owns the packet received last
// and what the receiver said it speaks.  Over a line with acknowledgements
// (serial) it acknowledges what it takes, refuses a damaged packet and
// repeats a packet until the unit acknowledges it; over USB a packet the
// line delivered is done.
//
// Follows the Garmin Device Interface Specification: the link layers (DLE
// framing on the serial line, the USB packets of its USB chapter, L000/L001
// packet ids), the device command protocol A010 and the transfer protocols
// A100-A700.  Known limits: L002 and the packet ids of aviation units are
// not spoken; a packet's id and size are at most 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <memory>

#include "link/frame.h"
#include "link/packet.h"
#include "link/packet_line.h"
#include "link/progress.h"
#include "link/protocols.h"
#include "link/serial_packets.h"
#include "link/trace.h"

namespace zentrek {

class console;
class serial_port;

// A negative acknowledgement brings a resend; after this many the packet is
// given up.
constexpr int max_refusals = 3;

class garmin_link {
 public:
  // port_name is what the operator prompt calls the port ("COM1", the
  // device path, "usb:0"); messages go to error.
  // show_progress: the error stream is a terminal that takes a progress
  // line.
  garmin_link(packet_line& line, console& keyboard, std::FILE* error, std::string port_name,
              bool show_progress = false);
  // Over a serial line: the link makes its packet line (serial()).
  garmin_link(serial_port& port, console& keyboard, std::FILE* error, std::string port_name,
              bool show_progress = false);

  // Waits for the next packet from the unit (received()).  Returns 0, or -1
  // after a prompt.
  int read_packet();
  // The packet read last.
  const packet& received() const { return received_; }
  // 0 when the packet read last came whole, -1 when its frame failed its
  // check (noted in "nmea.log").
  int check_received();

  // Waits at most the given number of microseconds of silence for the unit
  // to send.  True when something came: it is kept for the next read.
  bool packet_arrives_within(long microseconds);

  // Whether the line has acknowledgements (serial); false on USB.
  bool acknowledged() const { return line_.acknowledged(); }
  // The serial packet line of a link made over a serial line, else null.
  serial_packet_line* serial() { return own_line_.get(); }
  line_waits& waits() { return waits_; }

  // Sends p whole.  Waits for nothing.
  void send_packet(const packet& p);
  // Acknowledgements and refusals go only over a line that has them.
  void send_ack(uint8_t id);
  // A live fix or satellite record that came unasked (a unit that streams
  // them): acknowledged, counted, and taken as no record or answer.
  void pass_over_live_packet(uint8_t id);
  int live_packets() const { return live_packets_; }
  void send_nak(uint8_t id);

  // Sends p and repeats it until the receiver answers with an
  // acknowledgement or a packet whose first data byte is p's identifier;
  // over USB, sends it once (it is delivered or the unit is gone).
  // Only the operator's key (or a signal) ends a receiver that never
  // answers.  A negative acknowledgement brings a resend; after max_refusals
  // of them the packet is given up, with a message, and the run is marked
  // incomplete.  A protocol array arriving meanwhile is taken on the way.
  void send_acked(const packet& p);
  void send_records(uint16_t count);
  void send_xfer_complete(uint16_t command);

  // Takes the protocol array just read: a good one is acknowledged and
  // read, a damaged one answered with a negative acknowledgement (the
  // receiver sends it again).
  void take_protocol_array();

  // Whether a key (or a signal) during a wait ends the run with "key
  // pressed" (the default), or only ends the wait: read_packet then returns
  // -1 and packet_arrives_within false with the key still waiting, for a
  // mode that a key ends normally.
  void keys_end_run(bool yes) { waits_.keys_end_run(yes); }

  const receiver_protocols& protocols() const { return protocols_; }
  receiver_protocols& protocols() { return protocols_; }

  // Part of what was asked could not be done: the run ends with status 1.
  bool incomplete() const { return incomplete_; }
  void mark_incomplete() { incomplete_ = true; }

  // --trace: every packet sent and received goes to trace (which outlives
  // the link), or to none.
  void trace_packets(packet_trace* trace) { trace_ = trace; }

  // --wait: a receiver silent for this many seconds (counted from the
  // link's start or its last byte) ends the run with "No receiver answered
  // on DEVICE in N seconds"; 0 waits on, prompting every 30 seconds.
  void give_up_after(uint32_t seconds) { waits_.give_up_after(seconds); }

  console& keyboard() { return keyboard_; }
  // The error stream, the progress line erased first.
  std::FILE* error() {
    progress_.clear();
    return error_;
  }
  progress_line& progress() { return progress_; }

  // The transfer command sent last (the kind the progress line names).
  uint16_t last_command() const { return last_command_; }
  void note_command(uint16_t number) { last_command_ = number; }

 private:
  std::unique_ptr<serial_packet_line> own_line_;
  packet_line& line_;
  console& keyboard_;
  std::FILE* error_;
  progress_line progress_;
  line_waits waits_;
  packet received_{};
  bool damaged_ = false;
  receiver_protocols protocols_;
  bool incomplete_ = false;
  int live_packets_ = 0;
  uint16_t last_command_ = 0;
  packet_trace* trace_ = nullptr;
};

}  // namespace zentrek

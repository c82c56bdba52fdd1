// The Garmin link of one run: frames received and sent over the serial line
// handed to it, every wait watching the keyboard (a key ends the run with
// "key pressed") and the clock (more than 30 seconds without a byte prompts
// the operator).  It owns the receive buffer, a byte taken ahead of a frame,
// and what the receiver said it speaks.
//
// Follows the Garmin Device Interface Specification: the physical and link
// layers (DLE framing, L000/L001 packet ids), the device command protocol
// A010 and the transfer protocols A100-A700.  Known limits: serial framing
// only (a unit on USB is reached by usb_line, which carries the frames as
// USB packets);
// L002 and the packet ids of aviation units are not spoken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "link/frame.h"
#include "link/packet.h"
#include "link/progress.h"
#include "link/protocols.h"

namespace zentrek {

class console;
class serial_port;

// A negative acknowledgement brings a resend; after this many the packet is
// given up.
constexpr int max_refusals = 3;

class garmin_link {
 public:
  // port_name is what the operator prompt calls the port ("COM1" or the
  // device path); messages go to error.
  // show_progress: the error stream is a terminal that takes a progress
  // line.
  garmin_link(serial_port& port, console& keyboard, std::FILE* error, std::string port_name,
              bool show_progress = false);

  // The identifier of the next frame, or -1 after a prompt.
  int wait_frame_start();

  // Reads one frame, exactly as it came, into buffer(): DLE, identifier, ...
  // DLE ETX.  Returns the number of bytes stored, or -1 after a prompt.  A
  // frame that fills the buffer without its end is cut off there (and fails
  // its check).
  int read_frame();

  // check_frame of the frame read, noted in "nmea.log" when it is bad.
  int check_received(std::size_t stored);

  // The frame read as its packet, unstuffed once: everything that reads a
  // frame's contents takes them from here.
  packet received_packet(std::size_t stored) const { return unstuffed_packet(buffer_.data(), stored); }

  // Waits at most the given number of microseconds of silence for the next
  // byte.  True when one came: it is kept for the next frame read.
  bool byte_arrives_within(long microseconds);

  const receive_buffer& buffer() const { return buffer_; }
  receive_buffer& buffer() { return buffer_; }

  // Sends p's frame in one write.  Waits for nothing.
  void send_packet(const packet& p);
  void send_ack(uint8_t id);
  // A live fix or satellite record that came unasked (a unit that streams
  // them): acknowledged, counted, and taken as no record or answer.
  void pass_over_live_packet(uint8_t id);
  int live_packets() const { return live_packets_; }
  void send_nak(uint8_t id);

  // Sends p and repeats it until the receiver answers with an
  // acknowledgement or a frame whose first data byte is p's identifier.
  // Only the operator's key (or a signal) ends a receiver that never
  // answers.  A negative acknowledgement brings a resend; after max_refusals
  // of them the packet is given up, with a message, and the run is marked
  // incomplete.  A protocol array arriving meanwhile is taken on the way.
  void send_acked(const packet& p);
  void send_records(uint16_t count);
  void send_xfer_complete(uint16_t command);

  // Checks the array frame of stored bytes in the buffer; a good one is
  // acknowledged and read, a bad one answered with a negative
  // acknowledgement (the receiver sends it again).
  void take_protocol_array(std::size_t stored);

  // Whether a key (or a signal) during a wait ends the run with "key
  // pressed" (the default), or only ends the wait: read_frame then returns
  // -1 and byte_arrives_within false with the key still waiting, for a mode
  // that a key ends normally.
  void keys_end_run(bool yes) { keys_end_run_ = yes; }

  const receiver_protocols& protocols() const { return protocols_; }
  receiver_protocols& protocols() { return protocols_; }

  // Part of what was asked could not be done: the run ends with status 1.
  bool incomplete() const { return incomplete_; }
  void mark_incomplete() { incomplete_ = true; }

  console& keyboard() { return keyboard_; }
  serial_port& port() { return port_; }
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
  int wait_byte(std::time_t& last_byte);
  int wait_frame_start(std::time_t& last_byte);
  void prompt_operator();
  // Ends the run: the line hung up, nothing more will come.
  [[noreturn]] void receiver_went_away();

  serial_port& port_;
  console& keyboard_;
  std::FILE* error_;
  std::string port_name_;
  receive_buffer buffer_{};
  int kept_byte_ = -1;  // a byte taken by byte_arrives_within, for the next wait
  receiver_protocols protocols_;
  bool incomplete_ = false;
  bool keys_end_run_ = true;
  int live_packets_ = 0;
  progress_line progress_;
  uint16_t last_command_ = 0;
};

}  // namespace zentrek

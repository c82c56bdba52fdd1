// A Garmin unit on USB, reached through libusb-1.0, as the link's line.
//
// The link above speaks in serial frames; this line carries each frame it
// sends as one application packet on the bulk OUT endpoint (its ACKs and
// NAKs are dropped: USB delivers or fails) and answers it at once with the
// acknowledgement a serial unit would send, and turns every application
// packet the unit sends into the frame that would have carried it.  The
// unit is read on the interrupt IN endpoint until Data Available sends the
// line to the bulk IN endpoint, which is read until a zero-length transfer.
// One transfer is always in flight; its completions are taken without
// waiting by get_byte, and wait_fd polls readable when libusb has something
// to handle, so that the link's waits block in poll() as over a serial line.
//
// Built without libusb-1.0, require() ends the run with "built without USB
// support".
//
// Follows the Garmin Device Interface Specification's USB layer (the
// 12-byte packet, Start Session and Session Started, Data Available, the
// zero-length end of the bulk data) and libusb-1.0's asynchronous API.
// Known limits: the first interface of the unit only; a packet whose id or
// size a serial frame cannot carry (above 255) is dropped; the session is
// started (at most about two seconds) before the keyboard is watched; the
// capture file gets nothing over USB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "serial/serial.h"
#include "usb/usb_packet.h"

namespace zentrek {

// True when this program was built with libusb-1.0.
bool usb_support_built();

class usb_line final : public serial_port {
 public:
  // The index-th Garmin unit (0 the first), not yet opened.
  explicit usb_line(int index);
  ~usb_line() override;
  usb_line(const usb_line&) = delete;
  usb_line& operator=(const usb_line&) = delete;

  // Finds the unit, opens it (detaching the kernel's driver for the run,
  // which error is told once), claims its interface, finds its endpoints by
  // type and starts the session; ends the run with a message naming the
  // unit when any of it cannot be done.
  void require(std::FILE* error);

  int get_byte() override;
  void put_byte(uint8_t b) override;
  void put_bytes(const uint8_t* bytes, std::size_t n) override;
  int wait_fd() const override;
  bool gone() const override;
  // "usb:N".
  std::string name() const override { return "usb:" + std::to_string(index_); }
  // Ends the session: the interface released (the kernel's driver bound
  // again), the device closed; writes "\nProgram Terminated.\n\n".
  void restore(std::FILE* error) override;

  // Bytes of frames made from the unit's packets, not yet taken.
  std::deque<uint8_t>& received() { return received_; }
  // A packet as it came from the unit (header and data): an application
  // packet becomes a frame for the link, Data Available and a zero-length
  // transfer switch between the endpoints.  Returns true when the next
  // read belongs on the bulk endpoint.
  bool take_packet(std::vector<uint8_t> bytes, bool from_bulk);

  struct device;  // the libusb side

 private:
  void send_frame(const std::vector<uint8_t>& frame);

  int index_;
  std::unique_ptr<device> device_;
  std::deque<uint8_t> received_;
  frame_collector outgoing_;
  uint16_t product_id_ = 0;  // from the product record that passed by
  bool reading_bulk_ = false;
};

}  // namespace zentrek

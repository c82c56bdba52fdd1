// A Garmin unit on USB, reached through libusb-1.0: the link's packet line.
//
// Each packet the link sends goes out as one application packet on the
// bulk OUT endpoint; each application packet the unit sends is handed to
// the link as it came.  USB delivers a packet whole or fails, so there is
// no framing, no checksum and no acknowledgement on this line
// (acknowledged() is false): a packet sent is done, and a unit that does
// not answer is one the link's waits give up on (--wait) or one that is
// gone.  The unit is read on the interrupt IN endpoint until Data
// Available sends the line to the bulk IN endpoint, which is read until a
// zero-length transfer.  One transfer is always in flight; its completions
// are taken without waiting, and wait_fd polls readable when libusb has
// something to handle, so that the link's waits block in poll() as over a
// serial line.
//
// Built without libusb-1.0, require() ends the run with "built without USB
// support".
//
// Follows the Garmin Device Interface Specification's USB layer (the
// 12-byte packet, Start Session and Session Started, Data Available, the
// zero-length end of the bulk data) and libusb-1.0's asynchronous API.
// Known limits: the first interface of the unit only; a packet whose id or
// size is above 255 (none in the protocols spoken) is passed over; the
// session is started (at most about two seconds) before the keyboard is
// watched; the capture file gets nothing over USB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/packet.h"
#include "link/packet_line.h"
#include "usb/usb_packet.h"

namespace zentrek {

// True when this program was built with libusb-1.0.
bool usb_support_built();

class usb_line final : public packet_line {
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

  bool acknowledged() const override { return false; }
  // One application packet on the bulk OUT endpoint; false when the
  // transfer failed (the unit is gone).
  bool send(const packet& p) override;
  int receive(line_waits& waits, packet& into) override;
  bool arrives_within(line_waits& waits, long microseconds) override;
  int wait_fd() const override;
  // "usb:N".
  std::string name() const override { return "usb:" + std::to_string(index_); }
  // Ends the session: the interface released (the kernel's driver bound
  // again), the device closed; writes "\nProgram Terminated.\n\n".
  void restore(std::FILE* error);

  // Packets from the unit not yet taken by the link.
  std::deque<packet>& received() { return received_; }
  // A packet as it came from the unit (header and data): an application
  // packet is kept for the link, Data Available and a zero-length
  // transfer switch between the endpoints.  Returns true when the next
  // read belongs on the bulk endpoint.
  bool take_packet(std::vector<uint8_t> bytes, bool from_bulk);

  struct device;  // the libusb side

 private:
  // Handles what libusb has finished, without waiting.
  void handle_events();
  // The unit went away and everything it sent has been taken.
  bool gone() const;
  bool take_received(packet& into);

  int index_;
  std::unique_ptr<device> device_;
  std::deque<packet> received_;
  uint16_t product_id_ = 0;  // from the product record that passed by
};

}  // namespace zentrek

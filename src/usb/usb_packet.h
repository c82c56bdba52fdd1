// Garmin USB packets, the port names of -Susb: and the USB line's
// messages.  Pure functions.
//
// A USB packet: packet type (the layer: 0 for the USB protocol layer, 20 for
// the application layer), three reserved bytes, 16-bit packet id, two
// reserved bytes, 32-bit data size, then the data, all little-endian.  USB
// delivers a packet whole or fails: no DLE framing, no checksum, no ACK or
// NAK.  An application packet carries one of the link's packets as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrek {

constexpr std::size_t usb_header_size = 12;
constexpr uint8_t usb_layer_protocol = 0;
constexpr uint8_t usb_layer_application = 20;

// Packet ids of the USB protocol layer.
namespace usb_id {
constexpr uint16_t data_available = 2;
constexpr uint16_t start_session = 5;
constexpr uint16_t session_started = 6;
}  // namespace usb_id

// The Garmin vendor and the product id of the units that speak this protocol.
constexpr uint16_t garmin_vendor = 0x091e;
constexpr uint16_t garmin_usb_product = 0x0003;

struct usb_header {
  uint8_t layer = 0;
  uint16_t id = 0;
  uint32_t size = 0;
};

// The header of the n bytes received; false when they are fewer than a
// header or the size does not match the bytes that came.
bool read_usb_header(const uint8_t* bytes, std::size_t n, usb_header* out);

// A whole packet: header and data.
std::vector<uint8_t> usb_packet_bytes(uint8_t layer, uint16_t id, const uint8_t* data, std::size_t size);

// The product ids of the units (Forerunner 305, Edge 205) that are known to
// lose the first byte of a packet now and then during a track transfer.
bool loses_first_byte(uint16_t product_id);

// A packet that lost its first byte (the layer, always 20 for an
// application packet) shows itself by its shifted header: the reserved
// bytes at 0..2 and 5..6 are zero, byte 3 (the id's low byte) and byte 7
// (the size's low byte) are not, and byte 4 (the id's high byte) is small.
// Puts the lost layer byte back in front and returns true for such a
// packet; leaves others alone.
bool restore_lost_first_byte(std::vector<uint8_t>& packet);

// Messages of the USB line, each naming the unit's device node.
std::string usb_permission_text(const std::string& node);
std::string usb_driver_detached_text(const std::string& node);
std::string usb_no_unit_text(int index, int found);
std::string usb_busy_text(const std::string& node);
std::string usb_open_failed_text(const std::string& node, const std::string& reason);
std::string usb_no_endpoints_text(const std::string& node);
std::string usb_no_session_text(const std::string& node);

// "usb:" and "usb:N" (any case): the unit's index (0 the first), or -1 for
// any other port name; -2 for "usb:" followed by something not a number.
int usb_unit_index(const std::string& port);

}  // namespace zentrek

/*
 * Builds and checks the bytes of USB packets, reads a unit's index from a port name and words the
 * messages about units that cannot be used. usb_packet_bytes and read_usb_header use the same
 * offsets, so a change to one needs the same change in the other. A packet that lost its first
 * byte has to pass restore_lost_first_byte before read_usb_header, which would otherwise read each
 * field one byte off. No function keeps state between calls.
 */
#include "usb/usb_packet.h"

#include <cctype>

namespace zentrek {

bool read_usb_header(const uint8_t* bytes, std::size_t n, usb_header* out) {
  // Comes first: it keeps the reads up to byte 11 in range and n - usb_header_size below from
  // wrapping.
  if (n < usb_header_size) return false;
  usb_header h;
  h.layer = bytes[0];
  h.id = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  h.size = static_cast<uint32_t>(bytes[8]) | static_cast<uint32_t>(bytes[9]) << 8 |
           static_cast<uint32_t>(bytes[10]) << 16 | static_cast<uint32_t>(bytes[11]) << 24;
  // Refuses a cut-off packet and one with bytes to spare; *out is then left as it was.
  if (h.size != n - usb_header_size) return false;
  *out = h;
  return true;
}

std::vector<uint8_t> usb_packet_bytes(uint8_t layer, uint16_t id, const uint8_t* data, std::size_t size) {
  // The zero fill also sets the reserved bytes 1 to 3, 6 and 7, which are not written below.
  std::vector<uint8_t> b(usb_header_size + size, 0);
  b[0] = layer;
  b[4] = static_cast<uint8_t>(id);
  b[5] = static_cast<uint8_t>(id >> 8);
  for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(size >> (8 * i));
  for (std::size_t i = 0; i < size; ++i) b[usb_header_size + i] = data[i];
  return b;
}

bool loses_first_byte(uint16_t product_id) { return product_id == 484 || product_id == 450; }

bool restore_lost_first_byte(std::vector<uint8_t>& p) {
  if (p.size() < usb_header_size - 1) return false;
  // Id 34 with size 4 arrives as 0 0 0 34 0 0 0 4. A whole packet does not match: an application
  // one has 20 in byte 0, a protocol one has 0 in byte 3.
  const bool shifted = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] != 0 && p[4] <= 4 && p[5] == 0 && p[6] == 0 &&
                       p[7] != 0;
  if (!shifted) return false;
  p.insert(p.begin(), usb_layer_application);
  return true;
}

std::string usb_permission_text(const std::string& node) {
  return "\nCannot open the Garmin USB unit at " + node +
         ": permission denied\n"
         "Your user may not use the device: install zentrek's udev rule (cmake --install puts\n"
         "60-zentrek-garmin.rules in /usr/lib/udev/rules.d), then unplug the unit and plug it in again;\n"
         "or let the kernel's garmin_gps driver have it and use -S/dev/ttyUSB0.\n";
}

std::string usb_driver_detached_text(const std::string& node) {
  return "The kernel's driver (garmin_gps) holds the Garmin USB unit at " + node +
         "; zentrek detaches it for this run and gives it back at the end\n";
}

std::string usb_no_unit_text(int index, int found) {
  if (found == 0) return "\nNo Garmin USB unit (091e:0003) is connected: is it switched on and plugged in?\n";
  // Units count from 0, so three units found are usb:0 to usb:2.
  const std::string connected = found == 1 ? "the one unit connected is usb:0"
                                            : "the units connected are usb:0 to usb:" + std::to_string(found - 1);
  return "\nThere is no Garmin USB unit usb:" + std::to_string(index) + ": " + connected + "\n";
}

std::string usb_busy_text(const std::string& node) {
  return "\nThe Garmin USB unit at " + node + " is in use by another program or driver\n";
}

std::string usb_open_failed_text(const std::string& node, const std::string& reason) {
  return "\nCannot open the Garmin USB unit at " + node + ": " + reason + "\n";
}

std::string usb_no_endpoints_text(const std::string& node) {
  return "\nThe USB device at " + node +
         " has no interrupt IN, bulk IN and bulk OUT endpoints: it is not a Garmin unit of this protocol\n";
}

std::string usb_no_session_text(const std::string& node) {
  return "\nThe Garmin USB unit at " + node + " does not answer Start Session: is it switched on?\n";
}

int usb_unit_index(const std::string& port) {
  if (port.size() < 4) return -1;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(port[i])) != "usb"[i]) return -1;
  if (port[3] != ':') return -1;
  if (port.size() == 4) return 0;
  // Three digits at most keep the index at 999 or below, so the sum in the loop cannot overflow.
  if (port.size() > 7) return -2;
  int index = 0;
  for (std::size_t i = 4; i < port.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(port[i]))) return -2;
    index = index * 10 + (port[i] - '0');
  }
  return index;
}

}  // namespace zentrek

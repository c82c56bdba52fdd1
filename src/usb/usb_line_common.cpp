#include "link/packet.h"
#include "usb/usb_line.h"

namespace zentrek {

bool usb_line::take_packet(std::vector<uint8_t> bytes, bool from_bulk) {
  if (from_bulk && bytes.empty()) return false;  // the end of what the bulk endpoint had
  if (loses_first_byte(product_id_)) restore_lost_first_byte(bytes);
  usb_header h;
  if (!read_usb_header(bytes.data(), bytes.size(), &h)) return from_bulk;
  const uint8_t* data = bytes.data() + usb_header_size;
  if (h.layer == usb_layer_protocol) return from_bulk || h.id == usb_id::data_available;
  if (h.layer != usb_layer_application) return from_bulk;
  if (h.id == packet_id::product_data && h.size >= 2) product_id_ = static_cast<uint16_t>(data[0] | data[1] << 8);
  const std::vector<uint8_t> frame = frame_of_application_packet(h.id, data, h.size);
  received_.insert(received_.end(), frame.begin(), frame.end());
  return from_bulk;
}

void usb_line::put_byte(uint8_t b) {
  if (outgoing_.take(b)) send_frame(outgoing_.frame());
}

void usb_line::put_bytes(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put_byte(bytes[i]);
}

}  // namespace zentrek

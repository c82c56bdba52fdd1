/*
 * Turns raw USB packets into link packets and hands them out in order of arrival. take_packet()
 * fills the queue and tells its caller which endpoint to read next. receive() and arrives_within()
 * take from or test that queue, running the USB events when they find it empty.
 */
#include "link/packet.h"
#include "usb/usb_line.h"

namespace zentrek {

bool usb_line::take_packet(std::vector<uint8_t> bytes, bool from_bulk) {
  if (from_bulk && bytes.empty()) return false;  // the end of what the bulk endpoint had
  // Done before the header is read, since a missing first byte would shift every field after it.
  if (loses_first_byte(product_id_)) restore_lost_first_byte(bytes);
  usb_header h;
  // A packet passed over from the bulk endpoint keeps the reading there; only an empty transfer
  // leaves it.
  if (!read_usb_header(bytes.data(), bytes.size(), &h)) return from_bulk;
  const uint8_t* data = bytes.data() + usb_header_size;
  if (h.layer == usb_layer_protocol) return from_bulk || h.id == usb_id::data_available;
  if (h.layer != usb_layer_application) return from_bulk;
  if (h.id > 0xff || h.size > 255) return from_bulk;  // no packet the link speaks
  // Low byte first: 0x24 0x01 gives 0x0124, which is 292.
  if (h.id == packet_id::product_data && h.size >= 2) product_id_ = static_cast<uint16_t>(data[0] | data[1] << 8);
  packet p;
  p.id = static_cast<uint8_t>(h.id);
  p.size = static_cast<uint8_t>(h.size);
  for (uint32_t i = 0; i < h.size; ++i) p.data[i] = data[i];
  received_.push_back(p);
  return from_bulk;
}

bool usb_line::take_received(packet& into) {
  if (received_.empty()) return false;
  into = received_.front();
  received_.pop_front();
  return true;
}


int usb_line::receive(line_waits& waits, packet& into) {
  std::time_t last = waits.clock();
  // Every packet counts as heard when it is taken.
  const bool came = waits.wait(
      last, [] { return false; },
      [&] {
        // Packets already queued are taken first, even after the unit has gone.
        if (received_.empty()) handle_events();
        return take_received(into);
      },
      [&] { return gone(); });
  return came ? 1 : -1;
}

bool usb_line::arrives_within(line_waits& waits, long microseconds) {
  if (!received_.empty()) return true;
  return waits.arrives_within(
      microseconds,
      [&] {
        handle_events();
        return !received_.empty();
      },
      [&] { return gone(); });
}

}  // namespace zentrek

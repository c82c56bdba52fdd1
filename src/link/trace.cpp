/*
 * Writes one line of text for a packet sent or received: direction, elapsed time, identifier,
 * size, a short reading of the contents and the bytes in hex. packet_trace supplies the clock and
 * the output stream, trace_line assembles the text, and packet_summary decodes the data with the
 * unit's layouts, falling back to the classic ones. The layouts come in with each call, so the
 * trace can follow a change such as a newly read capability array. The packet itself is only read.
 */
#include "link/trace.h"

#include <cinttypes>

#include "ground/console.h"
#include "ground/shown_text.h"
#include "layouts/codecs.h"
#include "link/packet.h"
#include "link/transfer.h"

namespace zentrek {

namespace {

// The bytes are widened to unsigned 32 bits before shifting, so le32 can move a high half such as
// 0xFFFF up 16 bits without signed overflow. Neither function knows the length of the data: the
// caller checks it first.
uint32_t le16(const uint8_t* d) { return static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8; }
uint32_t le32(const uint8_t* d) { return le16(d) | le16(d + 2) << 16; }

// Degrees, six decimals: a tenth of a metre, which tells two records apart.
std::string degrees(int32_t semicircles) {
  char text[32];
  // 2^31 semicircles make 180 degrees, so 536870912 (2^29) prints as 45.000000.
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(semicircles) * (180.0 / 2147483648.0));
  return text;
}

std::string position_text(const model::position& where) {
  // Both coordinates must hold the marker; if just one does, the pair is printed as numbers.
  if (where.latitude == model::no_position && where.longitude == model::no_position) return "no position";
  return degrees(where.latitude) + " " + degrees(where.longitude);
}

std::string point_summary(const model::waypoint& w) { return shown_text(w.name) + " " + position_text(w.where); }

// The layout the unit uses for a kind, or the classic one.
template <typename layout>
layout or_classic(const std::optional<layout>& chosen, layout classic) {
  return chosen ? *chosen : classic;
}

}  // namespace

const char* packet_name(uint8_t id) {
  switch (id) {
    case packet_id::ack: return "ack";
    case packet_id::command: return "command";
    case packet_id::xfer_complete: return "transfer complete";
    case packet_id::date_time: return "date and time";
    case packet_id::position: return "position";
    case packet_id::proximity_waypoint: return "proximity waypoint";
    case packet_id::nak: return "nak";
    case packet_id::records: return "records";
    case packet_id::stop_requests: return "stop requests";
    case packet_id::route_header: return "route header";
    case packet_id::route_waypoint: return "route waypoint";
    case packet_id::almanac: return "almanac";
    case packet_id::version: return "version";
    case packet_id::track_point: return "track point";
    case packet_id::waypoint: return "waypoint";
    case packet_id::rate_request: return "rate request";
    case packet_id::rate_answer: return "rate answer";
    case packet_id::route_link: return "route link";
    case packet_id::track_header: return "track header";
    case packet_id::protocol_array: return "protocol array";
    case packet_id::product_request: return "product request";
    case packet_id::product_data: return "product data";
    // Live fixes and satellite records land here too; the hex identifier in the trace line tells
    // them apart.
    default: return "packet";
  }
}

std::string command_name(uint16_t number) {
  switch (number) {
    case command::abort_transfer: return "abort transfer";
    case command::almanac: return "transfer almanac";
    case command::position: return "transfer position";
    case command::proximity: return "transfer proximity waypoints";
    case command::routes: return "transfer routes";
    case command::date_time: return "transfer time";
    case command::track: return "transfer track";
    case command::waypoints: return "transfer waypoints";
    case command::power_off: return "turn off power";
    case command::ping: return "ping";
    // A number without a name stays readable, as in "command 49".
    default: return "command " + std::to_string(number);
  }
}

std::string packet_summary(uint8_t id, const uint8_t* data, std::size_t size, const layouts::unit_layouts& u) {
  using namespace layouts;
  const byte_view view(data, size);
  switch (id) {
    case packet_id::ack:
    case packet_id::nak:
      // One byte is enough, since only the low byte of the acknowledged identifier is read.
      if (size < 1) return "";
      // Each half of the byte indexes the digit string: 0x22 gives "of 0x22 track point".
      return std::string("of 0x") + "0123456789ABCDEF"[data[0] >> 4] + "0123456789ABCDEF"[data[0] & 15] + " " +
             packet_name(data[0]);
    case packet_id::command:
    case packet_id::xfer_complete:
      // A transfer complete packet carries the number of the command it finishes, so both
      // identifiers share the command names.
      return size >= 2 ? command_name(static_cast<uint16_t>(le16(data))) : "";
    case packet_id::records:
      return size >= 2 ? std::to_string(le16(data)) + " records" : "";
    case packet_id::rate_request:
    case packet_id::rate_answer:
      // The bytes 80 25 00 00 read as 0x2580, shown as 9600 baud.
      return size >= 4 ? std::to_string(le32(data)) + " baud" : "";
    case packet_id::product_data: {
      if (size < 4) return "";
      const model::product_record p = decode_product(view).record;
      char text[64];
      // The version is held in hundredths, and the padding keeps its zero: 304 prints as 3.04, not
      // 3.4.
      std::snprintf(text, sizeof text, "product %u, version %d.%02d, ", p.product_id, p.software_version / 100,
                    p.software_version % 100);
      return text + shown_text(p.description);
    }
    case packet_id::waypoint:
      return point_summary(decode_waypoint(or_classic(u.waypoint, waypoint_layout::d100), view).record.point);
    case packet_id::route_waypoint:
      return point_summary(
          decode_waypoint(or_classic(u.route_waypoint, waypoint_layout::d100), view).record.point);
    case packet_id::proximity_waypoint:
      return point_summary(decode_proximity(or_classic(u.proximity, proximity_layout::d400), view).record.point);
    case packet_id::track_point:
      return position_text(
          decode_track_point(or_classic(u.track_point, track_point_layout::d300), view).record.point.where);
    case packet_id::route_header: {
      const model::route r =
          decode_route_header(or_classic(u.route_header, route_header_layout::d200_or_d201), view).record;
      // Number and comment are each optional: number 3 with comment HOME gives "route 3 HOME", and
      // neither gives plain "route".
      std::string text = r.number ? "route " + std::to_string(*r.number) : "route";
      if (r.comment) text += " " + shown_text(*r.comment);
      return text;
    }
    case packet_id::date_time: {
      if (size < 8) return "";
      const model::clock_reading c = decode_clock(or_classic(u.clock, clock_layout::d600), view).record;
      char text[48];
      // The braces widen each field to the unsigned that %u expects, and would not compile if a
      // field's type could lose its value.
      std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{c.year}, unsigned{c.month},
                    unsigned{c.day}, unsigned{c.hour}, unsigned{c.minute}, unsigned{c.second});
      return text;
    }
    default:
      // An empty summary makes trace_line leave out the parentheses.
      return "";
  }
}

// An acknowledgement of a track point comes out as "recv 1234567 ms 0x06 ack, 2 bytes (of 0x22
// track point): 22 00" and a newline. Shorter times are padded to seven places so that the columns
// line up.
std::string trace_line(const char* direction, long long milliseconds, uint8_t id, const uint8_t* data,
                       std::size_t size, const layouts::unit_layouts& u, bool bad_frame) {
  char head[96];
  std::snprintf(head, sizeof head, "%s %7lld ms 0x%02X %s, %zu bytes", direction, milliseconds, id,
                packet_name(id), size);
  std::string line = head;
  // The contents of a damaged frame are not interpreted, as any field may be wrong; its bytes are
  // still listed below.
  if (bad_frame) {
    line += ", bad frame";
  } else {
    const std::string summary = packet_summary(id, data, size, u);
    if (!summary.empty()) line += " (" + summary + ")";
  }
  line += ":";
  for (std::size_t i = 0; i < size; ++i) {
    // Room for the space, two digits and the terminating zero.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", data[i]);
    line += hex;
  }
  return line + "\n";
}

// Times in the trace count from this construction, not from the first packet.
packet_trace::packet_trace(std::FILE* error, console& keyboard)
    : error_(error), keyboard_(keyboard), start_ms_(keyboard.milliseconds()) {}

void packet_trace::sent(const packet& p, const layouts::unit_layouts& u) {
  write("send", p.id, p.data.data(), p.size, u, false);
}

void packet_trace::received(const packet& p, const layouts::unit_layouts& u, bool bad_frame) {
  write("recv", p.id, p.data.data(), p.size, u, bad_frame);
}

void packet_trace::write(const char* direction, uint8_t id, const uint8_t* data, std::size_t size,
                         const layouts::unit_layouts& u, bool bad_frame) {
  const long long ms = static_cast<long long>(keyboard_.milliseconds() - start_ms_);
  const std::string line = trace_line(direction, ms, id, data, size, u, bad_frame);
  std::fputs(line.c_str(), error_);
  // Flushed line by line, so that the last packet is already out if the run ends abruptly.
  std::fflush(error_);
}

}  // namespace zentrek

// -I: what the unit is, as a user pastes it into a report: its product
// record, the capability array as it sent it (or what the product table
// gives for it), and the layout chosen for each kind.  No records move.
#include <cstdio>
#include <optional>
#include <string>

#include "ground/shown_text.h"
#include "layouts/choice.h"
#include "link/garmin_link.h"
#include "link/transfer.h"
#include "model/record_sink.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

std::string tag(char letter, unsigned number) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%03u", letter, number);
  return shown_text(text);
}

// The array's 3-byte entries: a letter and a little-endian number.
std::string array_text(const std::vector<uint8_t>& data) {
  std::string text;
  std::size_t at = 0;
  for (; at + 3 <= data.size(); at += 3) {
    if (!text.empty()) text += ' ';
    text += tag(static_cast<char>(data[at]), static_cast<unsigned>(data[at + 1] | data[at + 2] << 8));
  }
  if (text.empty()) text = "empty";
  if (at < data.size()) text += " and " + std::to_string(data.size() - at) + " bytes that make no entry";
  return text;
}

// The table's row as tags, a 0 left out.
std::string row_text(const layouts::product_row& r) {
  const std::pair<char, uint16_t> entries[] = {
      {'L', r.link},           {'A', r.command},        {'A', r.waypoint_protocol}, {'D', r.waypoint},
      {'A', r.route_protocol}, {'D', r.route_header},   {'D', r.route_waypoint},    {'A', r.track_protocol},
      {'D', r.track_point},    {'A', r.proximity_protocol}, {'D', r.proximity},     {'A', r.almanac_protocol},
      {'D', r.almanac},
  };
  std::string text;
  for (const auto& [letter, number] : entries) {
    if (number == 0) continue;
    if (!text.empty()) text += ' ';
    text += tag(letter, number);
  }
  return text;
}

// One kind's line: its protocol, then each layout chosen; a layout that
// cannot be read is named with the kind it stands for.
class kind_line {
 public:
  kind_line(const layouts::unit_layouts& u, std::optional<uint16_t> protocol) : u_(u), protocol_(protocol) {}

  template <typename layout>
  kind_line& with(const std::optional<layout>& chosen, layouts::data_kind kind) {
    if (chosen) {
      const uint16_t number = static_cast<uint16_t>(*chosen);
      // The classic route header reading chooses per header: D200 for one
      // byte, else D201.
      layouts_ += number == 0 ? " D200 or D201 (by the header's size)" : " " + tag('D', number);
    } else if (std::optional<std::string> unknown = layouts::unknown_for(u_, kind)) {
      layouts_ += " " + *unknown + " (which zentrek cannot read)";
    }
    return *this;
  }

  std::string text() const { return protocol_ ? tag('A', *protocol_) + layouts_ : "none"; }

 private:
  const layouts::unit_layouts& u_;
  std::optional<uint16_t> protocol_;
  std::string layouts_;
};

}  // namespace

void identify_unit(mode_io& io, garmin_link& link) {
  model::collection records;
  collecting_sink sink(records);
  request_product_and_array(link, sink);

  const std::vector<const model::product_record*> products = records.all<model::product_record>();
  if (products.empty()) return;
  const model::product_record& p = *products.back();
  std::FILE* out = io.screen;
  std::fprintf(out, "Product ID: %u\n", p.product_id);
  std::fprintf(out, "Software version: %d.%02d\n", p.software_version / 100, p.software_version % 100);
  std::fprintf(out, "Description: %s\n", shown_text(p.description).c_str());

  const receiver_protocols& protocols = link.protocols();
  if (protocols.seen()) {
    std::fprintf(out, "Protocols: %s\n", array_text(protocols.array()).c_str());
  } else if (const layouts::product_row* row = layouts::find_product_row(p.product_id, p.software_version)) {
    std::fprintf(out, "Protocols: none: the product table gives %s\n", row_text(*row).c_str());
  } else {
    std::fprintf(out, "Protocols: none: product %u is not in the product table, so the classic layouts\n",
                 p.product_id);
  }

  using layouts::data_kind;
  const layouts::unit_layouts& u = protocols.layouts();
  const std::pair<const char*, std::string> lines[] = {
      {"Waypoints", kind_line(u, u.waypoint_protocol).with(u.waypoint, data_kind::waypoint).text()},
      {"Routes", kind_line(u, u.route_protocol)
                     .with(u.route_header, data_kind::route_header)
                     .with(u.route_waypoint, data_kind::route_waypoint)
                     .with(u.route_link, data_kind::route_link)
                     .text()},
      {"Track log", kind_line(u, u.track_protocol)
                        .with(u.track_header, data_kind::track_header)
                        .with(u.track_point, data_kind::track_point)
                        .text()},
      {"Proximity waypoints", kind_line(u, u.proximity_protocol).with(u.proximity, data_kind::proximity).text()},
      {"Clock", kind_line(u, u.clock_protocol).with(u.clock, data_kind::clock).text()},
      {"Position", kind_line(u, u.position_protocol).with(u.position, data_kind::position).text()},
  };
  for (const auto& [label, text] : lines) std::fprintf(out, "%s: %s\n", label, text.c_str());
  std::fflush(out);
}

}  // namespace zentrek

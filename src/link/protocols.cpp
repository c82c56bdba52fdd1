/*
 * Settles which record layouts a receiver uses and names the first one that stops a kind from
 * being moved. A capability array outranks the product table whichever of the two is noted first,
 * and refused_layout answers from the layouts held at that moment.
 */
#include "link/protocols.h"

#include <initializer_list>

namespace zentrek {

void receiver_protocols::note_array(const uint8_t* data, std::size_t size) {
  seen_ = true;
  ++arrays_;
  // A later array replaces the earlier bytes and layouts whole; only the count accumulates.
  array_.assign(data, data + size);
  layouts_ = layouts::layouts_from_capabilities(layouts::byte_view(data, size)).record;
}

void receiver_protocols::note_product(uint16_t product_id, int16_t software_version) {
  // Set even after an array, when the table's layouts themselves are not taken.
  table_unit_ = layouts::find_product_row(product_id, software_version) != nullptr;
  if (!seen_) layouts_ = layouts::layouts_for_product(product_id, software_version);
}

std::string receiver_protocols::refused_layout(record_kind kind) const {
  using layouts::data_kind;
  const auto first_unknown = [&](std::initializer_list<data_kind> kinds) -> std::string {
    for (data_kind k : kinds) {
      // One unknown layout refuses the whole kind: routes with a known header but an unknown link
      // are refused under the link's name.
      if (std::optional<std::string> name = layouts::unknown_for(layouts_, k)) return *name;
    }
    return {};
  };
  switch (kind) {
    case record_kind::waypoints: return first_unknown({data_kind::waypoint});
    case record_kind::routes:
      return first_unknown({data_kind::route_header, data_kind::route_waypoint, data_kind::route_link});
    case record_kind::track: return first_unknown({data_kind::track_header, data_kind::track_point});
    case record_kind::proximity: return first_unknown({data_kind::proximity});
  }
  return {};
}

const char* kind_name(record_kind kind) {
  switch (kind) {
    case record_kind::waypoints: return "waypoints";
    case record_kind::routes: return "routes";
    case record_kind::track: return "track points";
    case record_kind::proximity: return "proximity waypoints";
  }
  return "";
}

}  // namespace zentrek

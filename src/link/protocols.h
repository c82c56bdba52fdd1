// What the receiver speaks: the layouts of its records, from the protocol
// capability array (packet 0xFD) that newer receivers send unasked right
// after their product data, or else from its product id and software
// version by the table of units that send none, or else the classic
// layouts (waypoints D100, route headers D200/D201 with D100 points, track
// points D300, proximity waypoints D400).
//
// A kind whose layout the program does not know (the aviation layouts,
// D450, any other) is refused: not asked for, no record made from its
// bytes, not uploaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layouts/choice.h"

namespace zentrek {

enum class record_kind { waypoints, routes, track, proximity };

class receiver_protocols {
 public:
  // Reads the data of an array (size bytes, unstuffed); it decides the
  // layouts from now on.
  void note_array(const uint8_t* data, std::size_t size);
  // The product record: without an array, the layouts of the table.
  void note_product(uint16_t product_id, int16_t software_version);

  // The layout the receiver names for kind that cannot be handled
  // ("D150"), or an empty text when the kind can be moved.
  std::string refused_layout(record_kind kind) const;
  bool refused(record_kind kind) const { return !refused_layout(kind).empty(); }

  const layouts::unit_layouts& layouts() const { return layouts_; }

  // The data of the last array read, as the unit sent it.
  const std::vector<uint8_t>& array() const { return array_; }

  // True once an array has been read.
  bool seen() const { return seen_; }
  // How many arrays have been read.
  int arrays() const { return arrays_; }
  // True when the product record named a unit of the table of units that
  // send no array.
  bool known_without_array() const { return table_unit_; }

 private:
  bool seen_ = false;
  int arrays_ = 0;
  bool table_unit_ = false;
  std::vector<uint8_t> array_;
  layouts::unit_layouts layouts_ = layouts::layouts_for_product(0, 0);
};

// "waypoints", "routes", "track points", "proximity waypoints".
const char* kind_name(record_kind kind);

}  // namespace zentrek

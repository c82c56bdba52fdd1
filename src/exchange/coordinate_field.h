// One coordinate field of a W or T line: where its parts stand and its value.
#pragma once

#include "exchange/readers.h"
#include "exchange/text_fields.h"

namespace zentrek {

// Positions after the three-character prefix.
struct coordinate_field {
  int letter;          // hemisphere letter
  int degrees;         // whole degrees
  int minutes;         // whole minutes
  int ten_thousandths; // ten-thousandths of a minute
};

struct coordinate_columns {
  coordinate_field latitude;
  coordinate_field longitude;
};

constexpr coordinate_columns waypoint_columns = {{7, 8, 11, 14}, {19, 20, 24, 27}};
constexpr coordinate_columns track_columns = {{0, 1, 4, 7}, {12, 13, 17, 20}};

constexpr coordinate_columns coordinate_columns_of(line_kind kind) {
  return kind == line_kind::track ? track_columns : waypoint_columns;
}

// The field's value in degrees, negative for S, s, W and w: degrees +
// minutes / 60 + (ten-thousandths / 10000) / 60, in extended precision.  No
// range is tested; the numbers are taken as written.
long double coordinate_degrees(const field_text& line, const coordinate_field& field);

}  // namespace zentrek

// One coordinate field of a W or T line: where its parts stand and its value.
#pragma once

#include <cstdint>

#include "exchange/line_check.h"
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

// The field's value in degrees from its numbers as field_text::number_at
// reads them and its letter, negative for S, s, W and w: degrees +
// minutes / 60 + (ten-thousandths / 10000) / 60, in extended precision.  No
// range is tested; the numbers are taken as written.
long double coordinate_degrees(int64_t degrees, int64_t minutes, int64_t ten_thousandths, char letter);

}  // namespace zentrek

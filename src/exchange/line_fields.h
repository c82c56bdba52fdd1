// The fields of the exchange file's lines as the reader takes them: a
// checked W or T line into the model, text fields, identifiers of W, WR and
// P lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "exchange/line_check.h"
#include "exchange/line_reader.h"
#include "exchange/text_fields.h"
#include "model/records.h"

namespace zentrek {

// The fields of a W line (text after the prefix) or a T line, with what
// check_line found in it (the line has passed); now is the computer's
// clock, read only for the "Cur" month.
model::waypoint parse_waypoint_line(const field_text& line, const line_values& values, std::time_t now);
model::track_point parse_track_line(const field_text& line, const line_values& values, std::time_t now);

// Copies width characters, upper-casing a-z; a CR, LF or NUL and all after it
// become blanks.  No terminator.
void copy_text_field(const char* source, char* destination, int width);

// The 6 identifier characters of a name as the W line holds them, filled
// with blanks.
std::array<char, 6> identifier_of(const std::string& name);

// The identifier of a WR or P line (columns 3 to 8), every character that
// cannot stand in an identifier read as a blank.
std::array<char, 6> reference_identifier(const text_line& line);

// A route as its R line gives it, and the line's number.
struct route_being_read {
  model::route route;
  int line_number = 0;  // the R line
};

// The R line after its prefix: the route, or nothing after writing the fault
// (not two digits, above 20, a number used before).
std::optional<route_being_read> parse_route_header(std::FILE* err, const char* text, int line_number,
                                                   const std::vector<route_being_read>& earlier);

}  // namespace zentrek

// The fields of the exchange file's lines as the reader takes them: a
// checked W or T line into the model, text fields, identifiers of W, WR and
// P lines, and how long each kind of line may be.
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

// How many characters each kind of line holds at most, its prefix included.
constexpr std::size_t waypoint_line_columns = 100;
constexpr std::size_t track_line_columns = 52;
constexpr std::size_t proximity_line_columns = 23;  // "P  GRNWCH 01.0 alarm nm"
constexpr std::size_t route_line_columns = 26;      // "R  01 " and a comment of 20
constexpr std::size_t reference_line_columns = 9;   // "WR " and an identifier

// Ends the run, showing the line with the marker past its end, when the
// line is longer than columns (counted from the line's first character).
void refuse_long_line(std::FILE* err, const text_line& line, int line_number, std::size_t columns);

// Ends the run when the line reader had to cut the line: no line of the
// file is longer than 255 characters.
void refuse_cut_line(std::FILE* err, const text_line& line, int line_number);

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

// Reading waypoint and track lines into the upload tables.
#pragma once

#include <cstdint>

#include "input/line_reader.h"
#include "input/tables.h"

namespace zentrek {

enum class line_kind { waypoint, track };

// Tests the text after the three-character prefix column by column; 0 when
// it passes, 1 after writing the line, the marker and the message.
int validate_line(const char* text, int line_number, line_kind kind);

// Validate, parse, drop identical repeats, store; every fault ends the
// program.  Lines of other kinds are ignored.
void read_waypoint_line(const text_line& line, int line_number);
void read_track_line(const text_line& line, int line_number);

int parse_waypoint_line(const char* text, waypoint_entry& entry);
int parse_track_line(const char* text, track_entry& entry);

// 1 when no earlier entry has the identifier, 0 for an identical repeat;
// ends the program for the same identifier at another position.
int check_duplicate_waypoint(const waypoint_entry& entry, int earlier, int line_number);

// Index of the waypoint with these 6 identifier characters; ends the program
// when none has them.
int find_waypoint(const char* identifier, int line_number);

// Copies width characters, upper-casing a-z; a CR, LF or NUL and all after it
// become blanks.  No terminator.
void copy_text_field(const char* source, char* destination, int width);

// The receiver time of a date text that begins at the month name.
int month_index(const char* text);
uint32_t parse_date(const char* text);

}  // namespace zentrek

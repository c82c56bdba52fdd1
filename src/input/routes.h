// Routes and proximity waypoints of the exchange file.  Both passes read the
// whole input file, need waypoint_table filled by the waypoint pass of the
// same upload, and end the program on every fault.
#pragma once

#include <array>

#include "input/line_reader.h"

namespace zentrek {

struct route_entry;

// Fills route_table from the R, W, WR and E lines of the input file, writes
// the total, puts the file back; returns the record count (header, route
// waypoint and reference lines).  A route still open at the end of the file
// is closed there.
int read_routes();
// read_routes, then (when there is a route) the route transfer: records,
// each header followed by its waypoints, transfer complete 4.
void upload_routes();
// The R line after its prefix into entry: 0 when good, 1 after writing the
// fault (not two digits, above 20, a number used before).
int parse_route_header(const char* text, route_entry& entry, int line_number);
// 1 after writing the message when one of the first count routes has number.
int check_duplicate_route(int number, int count, int line_number);

// Reads the P lines into proximity_table (at most 9), writes the total and
// sends them: records, each proximity waypoint, transfer complete 3.
void upload_proximity();

// The identifier of a WR or P line (columns 3 to 8), every character that
// cannot stand in an identifier read as a blank.
std::array<char, 6> reference_identifier(const text_line& line);

}  // namespace zentrek

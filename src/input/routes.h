// Routes and proximity waypoints of the exchange file.
#pragma once

namespace zentrek {

struct route_entry;

// Fills route_table from the R, W, WR and E lines of the input file, writes
// the total, puts the file back; returns the record count (header, route
// waypoint and reference lines).
int read_routes();
void upload_routes();
int parse_route_header(const char* text, route_entry& entry, int line_number);
int check_duplicate_route(int number, int count, int line_number);

// Reads the P lines into proximity_table and sends them.
void upload_proximity();

}  // namespace zentrek

// The waypoint and track upload passes and the packet builders that every
// upload of positions uses.  The tables hold positions in the file's datum
// (display_datum); each packet carries the position shifted to WGS 84, and
// the entry is left as it was.
#pragma once

#include <cstdint>

namespace zentrek {

struct waypoint_entry;
struct proximity_entry;
struct track_entry;

// Reads every W line of the input file into waypoint_table, reports the
// total and sends them (run mode 0) or hands them to the plotter (mode 1).
void upload_waypoints();
// The same for T lines and track_table; the first point starts a segment.
void upload_tracks();

void send_waypoint_packet(uint8_t type, const waypoint_entry& entry);
void send_proximity_packet(uint8_t type, const proximity_entry& entry);
void send_track_packet(const track_entry& entry);

}  // namespace zentrek

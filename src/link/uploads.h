// The upload transfers in the layouts the receiver announced: a records
// packet, the records, a transfer-complete packet, every packet repeated
// until the receiver acknowledges it.  Positions are on WGS 84 already.
#pragma once

#include <vector>

#include "model/records.h"

namespace zentrek {

class garmin_link;

// Waypoints as D100 (0x23), transfer complete 7.
void send_waypoints(garmin_link& link, const std::vector<model::waypoint>& waypoints);
// Each route's header followed by its waypoints (0x1E), with a link record
// between each pair on a unit that takes them; the records packet counts
// every packet; transfer complete 4.
void send_routes(garmin_link& link, const std::vector<model::route>& routes);
// Proximity waypoints as D400 (0x13), transfer complete 3.
void send_proximity(garmin_link& link, const std::vector<model::proximity_waypoint>& proximity);
// Track points as D300 (0x22), all one segment that starts at the first
// point; transfer complete 6.
void send_track(garmin_link& link, const std::vector<model::track_point>& points);
// Tracks in segments: the first point of each segment has the new-track
// flag; a unit with track headers (A301, A302) gets one header a track, and
// one a segment where its point layout has no flag (D303, D304).
void send_track(garmin_link& link, const std::vector<model::track>& tracks);

}  // namespace zentrek

#include "link/uploads.h"

#include "link/classic_records.h"
#include "link/garmin_link.h"
#include "link/transfer.h"

namespace zentrek {

void send_waypoints(garmin_link& link, const std::vector<model::waypoint>& waypoints) {
  if (waypoints.empty()) return;
  link.send_records(static_cast<uint16_t>(waypoints.size()));
  for (const model::waypoint& w : waypoints) link.send_acked(d100_packet(packet_id::waypoint, w));
  link.send_xfer_complete(command::waypoints);
}

void send_routes(garmin_link& link, const std::vector<model::route>& routes) {
  if (routes.empty()) return;
  std::size_t records = 0;
  for (const model::route& r : routes) records += 1 + r.points.size();
  link.send_records(static_cast<uint16_t>(records));
  for (const model::route& r : routes) {
    link.send_acked(d201_packet(r));
    for (const model::route_point& p : r.points) link.send_acked(d100_packet(packet_id::route_waypoint, p.point));
  }
  link.send_xfer_complete(command::routes);
}

void send_proximity(garmin_link& link, const std::vector<model::proximity_waypoint>& proximity) {
  if (proximity.empty()) return;
  link.send_records(static_cast<uint16_t>(proximity.size()));
  for (const model::proximity_waypoint& p : proximity)
    link.send_acked(d400_packet(packet_id::proximity_waypoint, p.point, p.point.proximity.value_or(0.0f)));
  link.send_xfer_complete(command::proximity);
}

void send_track(garmin_link& link, const std::vector<model::track_point>& points) {
  send_track(link, std::vector<model::track_segment>{points});
}

void send_track(garmin_link& link, const std::vector<model::track_segment>& segments) {
  std::size_t count = 0;
  for (const model::track_segment& s : segments) count += s.size();
  if (count == 0) return;
  link.send_records(static_cast<uint16_t>(count));
  for (const model::track_segment& s : segments) {
    for (std::size_t i = 0; i < s.size(); ++i) link.send_acked(d300_packet(s[i], i == 0));
  }
  link.send_xfer_complete(command::track);
}

}  // namespace zentrek

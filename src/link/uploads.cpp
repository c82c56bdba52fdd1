#include "link/uploads.h"

#include <cstdio>

#include "layouts/codecs.h"
#include "link/garmin_link.h"
#include "link/transfer.h"
#include "link/unit_records.h"

namespace zentrek {

namespace {

// The link a route point of an A201 unit is sent with when the file gives
// none: a direct line to the next point.
model::route_link direct_link() {
  model::route_link l;
  l.link_class = 3;
  l.subclass = layouts::default_subclass;
  return l;
}

// Link records depend on the route protocol number alone; a unit with no known route protocol gets
// none.
bool with_links(const garmin_link& link) {
  const layouts::unit_layouts& u = link.protocols().layouts();
  return u.route_protocol && *u.route_protocol == 201;
}

// Both the protocol number and a header layout are needed; otherwise the track goes out as bare
// points.
bool with_track_headers(const garmin_link& link) {
  const layouts::unit_layouts& u = link.protocols().layouts();
  return u.track_protocol && (*u.track_protocol == 301 || *u.track_protocol == 302) && u.track_header;
}

// Whether the unit's track point layout marks the first point of a segment
// (D300-D302 new_trk); D303 and D304 have no such flag.
bool marks_new_segments(const garmin_link& link) {
  const auto& layout = link.protocols().layouts().track_point;
  using layouts::track_point_layout;
  return !layout || *layout == track_point_layout::d300 || *layout == track_point_layout::d301 ||
         *layout == track_point_layout::d302;
}

}  // namespace

void send_waypoints(garmin_link& link, const std::vector<model::waypoint>& waypoints) {
  if (waypoints.empty()) return;
  link.send_records(static_cast<uint16_t>(waypoints.size()));
  link.progress().start("waypoints", static_cast<int>(waypoints.size()));
  for (const model::waypoint& w : waypoints) {
    link.send_acked(waypoint_packet(link, packet_id::waypoint, w));
    link.progress().step();
  }
  link.send_xfer_complete(command::waypoints);
}

void send_routes(garmin_link& link, const std::vector<model::route>& routes) {
  if (routes.empty()) return;
  const bool links = with_links(link);
  // With links, a route of three points counts 1 + 3 + 2 = 6 and a route of one point 1 + 1 = 2. A
  // route without points still counts its header, and the test for empty keeps size() - 1 from
  // wrapping.
  std::size_t records = 0;
  for (const model::route& r : routes) {
    records += 1 + r.points.size();
    if (links && !r.points.empty()) records += r.points.size() - 1;
  }
  link.send_records(static_cast<uint16_t>(records));
  link.progress().start("route records", static_cast<int>(records));
  const auto send = [&](const packet& p) {
    link.send_acked(p);
    link.progress().step();
  };
  for (const model::route& r : routes) {
    send(route_header_packet(link, r));
    for (std::size_t i = 0; i < r.points.size(); ++i) {
      send(waypoint_packet(link, packet_id::route_waypoint, r.points[i].point));
      // The link follows the point it leaves from, and the last point has none, which matches the
      // points less one counted above.
      if (links && i + 1 < r.points.size()) send(route_link_packet(link, r.points[i].link_to_next.value_or(direct_link())));
    }
  }
  link.send_xfer_complete(command::routes);
}

void send_proximity(garmin_link& link, const std::vector<model::proximity_waypoint>& proximity) {
  // Tested before the protocol, so that having nothing to upload does not mark the link
  // incomplete.
  if (proximity.empty()) return;
  // A unit whose layouts have no proximity protocol keeps no proximity
  // waypoints: they are named, not sent.
  if (!link.protocols().layouts().proximity_protocol) {
    std::fprintf(link.error(), "This receiver keeps no proximity waypoints; %d not uploaded\n",
                 static_cast<int>(proximity.size()));
    link.mark_incomplete();
    return;
  }
  link.send_records(static_cast<uint16_t>(proximity.size()));
  link.progress().start("proximity waypoints", static_cast<int>(proximity.size()));
  for (const model::proximity_waypoint& p : proximity) {
    link.send_acked(proximity_packet(link, p));
    link.progress().step();
  }
  link.send_xfer_complete(command::proximity);
}

void send_track(garmin_link& link, const std::vector<model::track_point>& points) {
  model::track one;
  one.segments = {points};
  send_track(link, std::vector<model::track>{std::move(one)});
}

void send_track(garmin_link& link, const std::vector<model::track>& tracks) {
  const bool headers = with_track_headers(link);
  // A unit with track headers gets one header a track, its later segments
  // marked by the new-segment flag of their first point; where the point
  // layout has no flag, each later segment gets a header of its own too, so
  // that no break is lost.
  const bool header_a_segment = headers && !marks_new_segments(link);
  std::size_t count = 0;
  for (const model::track& t : tracks) {
    bool first = true;
    for (const model::track_segment& s : t.segments) {
      if (s.empty()) continue;
      count += s.size() + (headers && (first || header_a_segment) ? 1 : 0);
      first = false;
    }
  }
  if (count == 0) return;
  link.send_records(static_cast<uint16_t>(count));
  link.progress().start("track records", static_cast<int>(count));
  uint16_t index = 0;
  for (const model::track& t : tracks) {
    bool first = true;
    for (const model::track_segment& s : t.segments) {
      if (s.empty()) continue;
      if (headers && (first || header_a_segment)) {
        link.send_acked(track_header_packet(link, t, index++));
        link.progress().step();
      }
      first = false;
      for (std::size_t i = 0; i < s.size(); ++i) {
        link.send_acked(track_point_packet(link, s[i], i == 0));
        link.progress().step();
      }
    }
  }
  link.send_xfer_complete(command::track);
}

}  // namespace zentrek

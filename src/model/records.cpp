/*
 * Plays a stored collection into a sink and builds a collection from such calls. replay visits the
 * records in order, with routes and tracks split into a header and then points; collecting_sink
 * appends those parts to the route or track it has open, so call order decides where each part
 * lands.
 */
#include "model/records.h"

#include "model/record_sink.h"

namespace zentrek {

void collecting_sink::route_point(const model::route_point& p) {
  // A route waypoint without a header before it still belongs to a route.
  if (route_ == none) route_header(model::route{});
  std::get<model::route>(into_.records[route_]).points.push_back(p);
}

void collecting_sink::route_link(const model::route_link& link) {
  // A link belongs to the point before it; with no route or no point yet, it is dropped.
  if (route_ == none) return;
  auto& points = std::get<model::route>(into_.records[route_]).points;
  if (!points.empty()) points.back().link_to_next = link;
}

void collecting_sink::track_header(const model::track& t) {
  model::track header = t;
  header.segments.clear();
  into_.records.emplace_back(std::move(header));
  // An index stays valid when later records make the vector reallocate.
  track_ = into_.records.size() - 1;
  header_waiting_ = true;
}

void collecting_sink::track_point(const model::track_point& p, bool new_track) {
  if (header_waiting_) {
    new_track = true;
    header_waiting_ = false;
  }
  if (track_ == none) {
    into_.records.emplace_back(model::track{});
    track_ = into_.records.size() - 1;
    new_track = true;
  }
  auto& segments = std::get<model::track>(into_.records[track_]).segments;
  if (new_track || segments.empty()) segments.emplace_back();
  segments.back().push_back(p);
}

namespace {

// Hands one record to the sink (everything but the end of a run of routes).
struct replay_one {
  record_sink& sink;
  void operator()(const model::product_record& p) const { sink.product(p); }
  void operator()(const model::version_record& v) const { sink.version(v); }
  void operator()(const model::proximity_waypoint& p) const { sink.proximity(p); }
  void operator()(const model::route& r) const {
    // Points are stripped so that a sink storing the header and then appending points does not
    // hold them twice.
    model::route header = r;
    header.points.clear();
    sink.route_header(header);
    for (const model::route_point& p : r.points) {
      sink.route_point(p);
      if (p.link_to_next) sink.route_link(*p.link_to_next);
    }
  }
  void operator()(const model::clock_reading& c) const { sink.clock(c); }
  void operator()(const model::track& t) const { sink.track(t); }
  void operator()(const model::waypoint& w) const { sink.waypoint(w); }
  void operator()(const model::position_fix& f) const { sink.position(f); }
};

}  // namespace

void record_sink::track(const model::track& t) {
  track_header(t);
  for (const model::track_segment& segment : t.segments) {
    // Segments of 2, 0 and 3 points send the flags 1 0, 1 0 0; the empty segment leaves no trace.
    for (std::size_t i = 0; i < segment.size(); ++i) track_point(segment[i], i == 0);
  }
}

void replay(const model::collection& records, record_sink& sink) {
  const std::size_t n = records.records.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::visit(replay_one{sink}, records.records[i]);
    const bool route = std::holds_alternative<model::route>(records.records[i]);
    // Routes at 0, 1 and 3 with a waypoint at 2 end their runs after 1 and 3.
    const bool next_route = i + 1 < n && std::holds_alternative<model::route>(records.records[i + 1]);
    if (route && !next_route) sink.routes_end();
  }
}

}  // namespace zentrek

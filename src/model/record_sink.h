// The sink of every pipeline: where records go, one by one, in the order a
// source hands them over (the receiver as it sends them, replay from a
// collection): the exchange file writes each as its line at once, a
// collection keeps them for a format that is written whole.
#pragma once

#include "model/records.h"

namespace zentrek {

// Where the records of a pipeline go, in the order its source hands them on.
class record_sink {
 public:
  virtual ~record_sink() = default;
  virtual void product(const model::product_record& p) = 0;
  virtual void version(const model::version_record& v) = 0;
  virtual void proximity(const model::proximity_waypoint& p) = 0;
  // A route begins: its header, without points yet.
  virtual void route_header(const model::route& r) = 0;
  virtual void route_point(const model::route_point& p) = 0;
  // The link record between the route point just received and the next.
  virtual void route_link(const model::route_link&) {}
  // The route transfer is complete.
  virtual void routes_end() = 0;
  virtual void clock(const model::clock_reading& c) = 0;
  // A track log with headers: a track begins (name, display, colour).
  virtual void track_header(const model::track&) {}
  // new_track: the receiver marks the start of a new track here.
  virtual void track_point(const model::track_point& p, bool new_track) = 0;
  // A whole track, as replay hands it over: unless a sink does better, its
  // header, then its points, the first of each segment marked as a new
  // track.
  virtual void track(const model::track& t);
  virtual void waypoint(const model::waypoint& w) = 0;
  // A position the receiver sent of its own accord (received_at filled).
  virtual void position(const model::position_fix& f) = 0;
  // A frame failed its check (it was answered with a negative
  // acknowledgement and is sent again).
  virtual void bad_frame() = 0;
};

// Keeps every record in a collection, routes and tracks assembled from
// their pieces.
class collecting_sink final : public record_sink {
 public:
  explicit collecting_sink(model::collection& into) : into_(into) {}
  void product(const model::product_record& p) override { into_.records.emplace_back(p); }
  void version(const model::version_record& v) override { into_.records.emplace_back(v); }
  void proximity(const model::proximity_waypoint& p) override { into_.records.emplace_back(p); }
  void route_header(const model::route& r) override {
    into_.records.emplace_back(r);
    route_ = into_.records.size() - 1;
  }
  void route_point(const model::route_point& p) override;
  void route_link(const model::route_link& link) override;
  void routes_end() override { route_ = none; }
  void clock(const model::clock_reading& c) override { into_.records.emplace_back(c); }
  void track_header(const model::track& t) override;
  void track_point(const model::track_point& p, bool new_track) override;
  void waypoint(const model::waypoint& w) override { into_.records.emplace_back(w); }
  void position(const model::position_fix& f) override { into_.records.emplace_back(f); }
  void bad_frame() override {}

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  model::collection& into_;
  std::size_t route_ = none;  // index of the route being received
  std::size_t track_ = none;  // index of the track being received
  bool header_waiting_ = false;  // a track header came: its first point starts a segment
};

// Hands every record of a collection to sink in order, as a download would
// have: a route as its header, its points and (after the last route of a
// run of routes) the end of the routes; a track whole (record_sink::track).
void replay(const model::collection& records, record_sink& sink);

}  // namespace zentrek

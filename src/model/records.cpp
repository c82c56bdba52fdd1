#include "model/records.h"

#include "model/record_sink.h"

namespace zentrek {

void collecting_sink::route_point(const model::route_point& p) {
  // A route waypoint without a header before it still belongs to a route.
  if (route_ == none) route_header(model::route{});
  std::get<model::route>(into_.records[route_]).points.push_back(p);
}

void collecting_sink::track_point(const model::track_point& p, bool new_track) {
  if (track_ == none) {
    into_.records.emplace_back(model::track{});
    track_ = into_.records.size() - 1;
    new_track = true;
  }
  auto& segments = std::get<model::track>(into_.records[track_]).segments;
  if (new_track || segments.empty()) segments.emplace_back();
  segments.back().push_back(p);
}

}  // namespace zentrek

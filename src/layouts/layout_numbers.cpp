// The D numbers a unit names, as the layouts this program knows.
#include "layouts/codecs.h"

namespace zentrek::layouts {

namespace {

// The cast itself accepts any number, so the range check before it is what keeps an unnamed value
// out of the enum. Both bounds are inclusive and E should name every number between them: for
// route headers 200 and 202 pass, 203 gives nullopt.
template <typename E>
std::optional<E> in_range(uint16_t number, uint16_t first, uint16_t last) {
  if (number < first || number > last) return std::nullopt;
  return static_cast<E>(number);
}

}  // namespace

std::optional<waypoint_layout> as_waypoint_layout(uint16_t n) { return in_range<waypoint_layout>(n, 100, 110); }
std::optional<route_header_layout> as_route_header_layout(uint16_t n) {
  return in_range<route_header_layout>(n, 200, 202);
}
std::optional<route_link_layout> as_route_link_layout(uint16_t n) { return in_range<route_link_layout>(n, 210, 210); }
std::optional<track_point_layout> as_track_point_layout(uint16_t n) {
  return in_range<track_point_layout>(n, 300, 304);
}
std::optional<track_header_layout> as_track_header_layout(uint16_t n) {
  return in_range<track_header_layout>(n, 310, 312);
}
// 400 and 403 are tested singly because 401 and 402 between them are not accepted. The waypoint
// numbers 100-110 also pass, since decode_proximity and encode_proximity cast those straight to
// waypoint_layout.
std::optional<proximity_layout> as_proximity_layout(uint16_t n) {
  if (n == 400 || n == 403) return static_cast<proximity_layout>(n);
  return in_range<proximity_layout>(n, 100, 110);
}
std::optional<clock_layout> as_clock_layout(uint16_t n) { return in_range<clock_layout>(n, 600, 600); }
std::optional<position_layout> as_position_layout(uint16_t n) { return in_range<position_layout>(n, 700, 700); }
std::optional<pvt_layout> as_pvt_layout(uint16_t n) { return in_range<pvt_layout>(n, 800, 800); }

}  // namespace zentrek::layouts

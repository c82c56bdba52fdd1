// How much one upload reads from an exchange file.
#pragma once

namespace zentrek {

constexpr int max_waypoints = 500;
constexpr int max_routes = 20;
constexpr int max_route_waypoints = 30;
constexpr int max_proximity = 9;
constexpr int max_tracks = 1000;

}  // namespace zentrek

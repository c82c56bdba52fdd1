// The upload tables, in one statically allocated block for the whole run.
// Positions are semicircles on the file's datum; times are receiver time.
#pragma once

#include <array>
#include <cstdint>

namespace zentrek {

constexpr int max_waypoints = 500;
constexpr int max_routes = 20;
constexpr int max_route_waypoints = 30;
constexpr int max_proximity = 9;
constexpr int max_tracks = 1000;

struct waypoint_entry {
  std::array<char, 6> identifier{};  // A-Z, 0-9, '-', trailing blanks
  int32_t latitude = 0;
  int32_t longitude = 0;
  uint32_t time = 0;
  std::array<char, 40> comment{};    // upper case, blank filled
  int line_number = 0;               // the W line it came from (never sent)
};

struct proximity_entry {
  waypoint_entry waypoint;
  float distance = 0.0f;  // alarm distance, metres
};

struct track_entry {
  int32_t latitude = 0;
  int32_t longitude = 0;
  uint32_t time = 0;
  uint8_t new_track = 0;
};

struct route_entry {
  uint8_t number = 0;
  std::array<char, 20> comment{};
  uint16_t waypoint_count = 0;
  int line_number = 0;  // the R line
  std::array<uint16_t, max_route_waypoints> waypoints{};  // indexes into waypoint_table
};

struct upload_tables {
  std::array<waypoint_entry, max_waypoints> waypoint_table;
  int waypoint_count = 0;
  std::array<route_entry, max_routes> route_table;
  int route_count = 0;
  std::array<proximity_entry, max_proximity> proximity_table;
  int proximity_count = 0;
  std::array<track_entry, max_tracks> track_table;
  int track_count = 0;
};

upload_tables& tables();

}  // namespace zentrek

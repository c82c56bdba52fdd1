// The waypoint and track upload passes and the packet builders.  Every
// packet is laid out byte by byte, little-endian, as the receiver's D100,
// D400 and D300 records: the tables' own layout never reaches the line.
#include "records/upload.h"

#include <cstdio>
#include <cstring>

#include "datum/datum_shift.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/tables.h"
#include "link/packet.h"
#include "link/transfer.h"
#include "nmea/nmea.h"
#include "records/coordinates.h"

namespace zentrek {

namespace {

constexpr int wgs84 = 100;
constexpr uint8_t waypoint_size = 58;   // D100
constexpr uint8_t proximity_size = 62;  // D400
constexpr uint8_t track_size = 13;      // D300

void put_u32(packet& p, std::size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) p.data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_i32(packet& p, std::size_t offset, int32_t value) {
  put_u32(p, offset, static_cast<uint32_t>(value));
}

// Degrees to semicircles, truncated toward zero.  A value shifted a little
// past 180 degrees of longitude wraps to the same place on the other side,
// as semicircles do.
int32_t wrapped_semicircles(double degrees) {
  const long double v = static_cast<long double>(degrees) * semicircle_scale();
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

struct semicircle_position {
  int32_t latitude;
  int32_t longitude;
};

// The entry's position (semicircles on the file's datum) on WGS 84.  On
// WGS 84 itself the entry's own values go out: converting them to degrees
// and back would move each one semicircle toward zero.
semicircle_position on_wgs84(int32_t latitude, int32_t longitude) {
  const int datum = settings().display_datum;
  if (datum == wgs84) return {latitude, longitude};
  double lat = semicircles_to_degrees(latitude);
  double lon = semicircles_to_degrees(longitude);
  datum_shift(1, lat, datum, lon);
  return {wrapped_semicircles(lat), wrapped_semicircles(lon)};
}

// The 58 bytes of a D100 waypoint: identifier, latitude, longitude, time,
// comment.
void put_waypoint(packet& p, const waypoint_entry& entry) {
  const semicircle_position position = on_wgs84(entry.latitude, entry.longitude);
  std::memcpy(&p.data[0], entry.identifier.data(), entry.identifier.size());
  put_i32(p, 6, position.latitude);
  put_i32(p, 10, position.longitude);
  put_u32(p, 14, entry.time);
  std::memcpy(&p.data[18], entry.comment.data(), entry.comment.size());
}

}  // namespace

void send_waypoint_packet(uint8_t type, const waypoint_entry& entry) {
  packet p;
  p.id = type;
  p.size = waypoint_size;
  put_waypoint(p, entry);
  send_acked(p);
}

void send_proximity_packet(uint8_t type, const proximity_entry& entry) {
  packet p;
  p.id = type;
  p.size = proximity_size;
  put_waypoint(p, entry.waypoint);
  uint32_t distance_bits = 0;
  static_assert(sizeof distance_bits == sizeof entry.distance);
  std::memcpy(&distance_bits, &entry.distance, sizeof distance_bits);
  put_u32(p, 58, distance_bits);  // IEEE single, metres
  send_acked(p);
}

void send_track_packet(const track_entry& entry) {
  packet p;
  p.id = packet_id::track_point;
  p.size = track_size;
  const semicircle_position position = on_wgs84(entry.latitude, entry.longitude);
  put_i32(p, 0, position.latitude);
  put_i32(p, 4, position.longitude);
  put_u32(p, 8, entry.time);
  p.data[12] = entry.new_track;
  send_acked(p);
}

void upload_waypoints() {
  upload_tables& t = tables();
  t.waypoint_count = 0;
  read_input_pass(read_waypoint_line);
  std::fprintf(settings().error, "\n Total number of waypoint to upload is %d\n", t.waypoint_count);
  if (t.waypoint_count == 0) return;

  if (settings().mode == run_mode::plotter) {
    for (int i = 0; i < t.waypoint_count; ++i) send_plotter_waypoint(t.waypoint_table[i]);
    return;
  }
  send_records(static_cast<uint16_t>(t.waypoint_count));
  for (int i = 0; i < t.waypoint_count; ++i)
    send_waypoint_packet(packet_id::waypoint, t.waypoint_table[i]);
  send_xfer_complete(command::waypoints);
}

void upload_tracks() {
  upload_tables& t = tables();
  t.track_count = 0;
  read_input_pass(read_track_line);
  std::fprintf(settings().error, "\n Total number of track to upload is %d\n", t.track_count);
  if (t.track_count == 0) return;

  send_records(static_cast<uint16_t>(t.track_count));
  // The whole upload is one track segment that starts at the first T line.
  for (int i = 0; i < t.track_count; ++i) {
    track_entry& entry = t.track_table[i];
    entry.new_track = i == 0 ? 1 : 0;
    send_track_packet(entry);
  }
  send_xfer_complete(command::track);
}

}  // namespace zentrek

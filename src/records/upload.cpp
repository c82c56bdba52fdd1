// The waypoint and track upload passes and the packet builders.  Every
// packet carries the record image of its entry (little-endian D100, D400 and
// D300 bytes): the tables' own layout never reaches the line.
#include "records/upload.h"

#include <cstdio>
#include <cstring>

#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/tables.h"
#include "link/packet.h"
#include "link/transfer.h"
#include "nmea/nmea.h"
#include "records/coordinates.h"
#include "records/record_images.h"

namespace zentrek {

namespace {

constexpr uint8_t proximity_size = 62;  // D400: the D100 bytes and the distance

// A copy of the entry with its position shifted from the file's datum to
// WGS 84, as the receiver takes it; the entry itself is left as it was.
template <typename Entry>
Entry on_wgs84(Entry entry) {
  shift_to_wgs84(entry.latitude, entry.longitude, settings().display_datum);
  return entry;
}

// The packet of an image: its own type and size bytes, then the data.
packet packet_of(uint8_t type, const uint8_t* image) {
  packet p;
  p.id = type;
  p.size = image[1];
  std::memcpy(p.data.data(), image + 2, p.size);
  return p;
}

}  // namespace

void send_waypoint_packet(uint8_t type, const waypoint_entry& entry) {
  uint8_t image[62];
  waypoint_image(on_wgs84(entry), image);
  send_acked(packet_of(type, image));
}

void send_proximity_packet(uint8_t type, const proximity_entry& entry) {
  uint8_t image[62];
  waypoint_image(on_wgs84(entry.waypoint), image);
  packet p = packet_of(type, image);
  p.size = proximity_size;
  uint32_t distance_bits = 0;
  static_assert(sizeof distance_bits == sizeof entry.distance);
  std::memcpy(&distance_bits, &entry.distance, sizeof distance_bits);
  put_le32(&p.data[58], distance_bits);  // IEEE single, metres
  send_acked(p);
}

void send_track_packet(const track_entry& entry) {
  uint8_t image[16];
  track_image(on_wgs84(entry), image);
  send_acked(packet_of(packet_id::track_point, image));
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

// What the simulated receiver holds: its product record, capability array,
// waypoints, routes, track log, proximity waypoints, clock and positions,
// each kept as the exact data bytes of the packet that carries it (so that a
// fixture can also describe records too long or too short for their layout).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "layouts.h"
#include "wire.h"

namespace gpssim {

struct route_entry {
  bytes header;                 // data of the 0x1D packet
  std::vector<bytes> waypoints; // data of its 0x1E packets
  std::vector<bytes> links;     // data of the 0x62 packets after waypoints 1, 2...; empty under A200
};

// What the unit does with the host's request for another line speed.
enum class rate_mode {
  ignore,  // acknowledged, nothing more (a unit that does not know the request)
  refuse,  // answered with a NAK
  accept,  // acknowledged and answered with the rate it will use
};

// What the unit does with a date and time packet the host sends.
enum class clock_set_mode {
  accept,  // acknowledged and kept as the unit's clock
  refuse,  // answered with a NAK
  ignore,  // not answered at all
  keep,    // acknowledged, but the clock stays as it was
};

struct fixture {
  bytes product;                // data of the 0xFF packet
  bool has_protocols = false;
  bytes protocols;              // data of the 0xFD packet (3 bytes a tag)
  bool has_version = false;
  bytes version;                // data of the 0x20 packet
  std::vector<bytes> waypoints; // 0x23
  std::vector<route_entry> routes;
  std::vector<packet> tracks;   // 0x22 points, and 0x63 headers where the layouts have them
  std::vector<bytes> proximity; // 0x13
  bool has_clock = false;
  bytes clock;                  // 0x0E
  std::vector<bytes> positions; // 0x11
  int unasked_positions_command = -1;
  // Live fixes (D800 data) sent after command 49, one every pvt_interval_ms,
  // each followed by the satellite record when there is one; the list is
  // played repeat times (0: for ever), then the unit falls silent.
  std::vector<bytes> pvt;
  bytes satellites;             // data of the 0x72 packet; empty: none sent
  bool pvt_from_track = false;  // the fixes made from the track log instead
  int pvt_interval_ms = 1000;
  long pvt_repeat = 1;
  bool pvt_at_start = false;    // streaming from power-up, before any command
  bool pvt_deaf = false;        // acknowledges command 50 but streams on
  clock_set_mode clock_set = clock_set_mode::accept;
  std::map<int, int> count_override;  // transfer command -> records count sent

  // The record layouts of the unit; with decode, every host packet that
  // carries a record gets a second record line decoding it in them.
  layout_set layouts;
  bool decode = false;
  std::string profile_name;    // empty: no profile

  rate_mode rate = rate_mode::ignore;
  bool rate_given = false;     // set by a rate_change line or option: record the requests
  long rate_max = 115200;      // the highest rate the unit answers
  int rate_confirm_ms = 2000;  // 0: never fall back to 9600 for want of the pings
};

// Sets the product record, capability array and layouts of a profile.
void apply_profile(const unit_profile& p, fixture* f);

// A receiver with nothing in it but a product record.
fixture default_fixture();

// Reads a fixture file; on a fault returns false with a message naming the
// file and line in *error.
// forced_profile, when not empty, is applied first and the fixture's own
// profile lines are skipped.
bool load_fixture(const std::string& path, fixture* out, std::string* error,
                  const std::string& forced_profile = "");

// Ready-made contents: "big" (500 waypoints, 20 routes of 30 waypoints, 1000
// track points, 9 proximity waypoints) and "stuff" (records whose size, data
// and checksum bytes are 0x10 in every position, to exercise DLE doubling).
bool generate_fixture(const std::string& name, fixture* out);

// Record builders in the receiver's layouts (D100, D400, D300, D600, D700).
bytes waypoint_record(const std::string& ident, int32_t lat, int32_t lon, uint32_t time,
                      const std::string& comment);
bytes track_record(int32_t lat, int32_t lon, uint32_t time, uint8_t new_track);
bytes clock_record(int month, int day, int year, int hour, int minute, int second);
bytes position_record(double lat_rad, double lon_rad);
// D800 from degrees (converted to radians here) and the other fields.
bytes pvt_record(double lat_deg, double lon_deg, float alt, float msl_hght, float east, float north, float up,
                 uint16_t fix, double tow, uint32_t wn_days, int16_t leap);
// The D800 of a D300 track point's data: position and time, a 3D fix, at
// rest, altitude 0, 18 leap seconds.
bytes pvt_of_track_point(const bytes& d300);

}  // namespace gpssim

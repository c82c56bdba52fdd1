// The record layouts of the newer Garmin units and the unit profiles that
// choose among them.  One table per layout drives both directions: records
// described by named fields in a fixture are encoded into the layout the
// simulated unit uses, and what the host uploads is decoded back into the
// same names, so that a test can compare the two field by field.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "wire.h"

namespace gpssim {

// Packet ids that only the newer route and track protocols use.
constexpr uint8_t pid_route_link = 0x62;
constexpr uint8_t pid_track_header = 0x63;
// Line speed change: the host's request and the unit's answer.
constexpr uint8_t pid_rate_request = 0x30;
constexpr uint8_t pid_rate_answer = 0x31;
// The command number of the host's confirmation pings at the new speed.
constexpr int command_ping = 0x3A;

// Which layout (the number of its D tag) the unit uses for each kind of
// record, and which transfer protocol (A number) for routes and tracks.
// 0 means the unit has no such record.
struct layout_set {
  int waypoint = 100;
  int route_protocol = 200;  // 200: header and waypoints; 201: links between them
  int route_header = 201;
  int route_waypoint = 100;
  int route_link = 210;      // sent only with route protocol 201
  int track_protocol = 300;  // 300: points only; 301 and 302: a header before each track
  int track_header = 0;      // 310, 312 (A301) or 311 (A302)
  int track_point = 300;
  int proximity = 400;       // 0: the unit has no proximity waypoints
};

struct unit_profile {
  const char* name;
  uint16_t product;
  uint16_t version;
  const char* description;  // the product text, a NUL is added
  const char* protocols;    // tags of the capability array; nullptr: no array
  layout_set layouts;
};

// nullptr when there is no profile of that name.
const unit_profile* find_profile(const std::string& name);
// Every profile name, blank-separated, for messages.
std::string profile_names();

// The kinds of record a layout can hold; they decide which packet carries it.
enum class record_kind { waypoint, route_header, route_waypoint, route_link, track_header, track, proximity };

// The word naming a kind in fixture and record lines ("waypoint", "route_link"...).
const char* kind_word(record_kind k);
// True when the layout number is one this program knows for the kind.
bool layout_known(record_kind k, int layout);
// True when some layout of the kind has a field of that name.
bool field_known(record_kind k, const std::string& name);

using field_values = std::map<std::string, std::string>;

// Encodes named values into the layout; fields the layout has and the values
// do not give take the layout's unknown or default value, values the layout
// has no field for are left out.  On a fault (a value that does not parse,
// a record longer than a packet) returns false with *error set.
bool encode_record(record_kind k, int layout, const field_values& values, bytes* out, std::string* error);

// The decoded line of a record in a layout:
//   decoded waypoint D108 class=0 colour=255 ... ident="HOME" ...
// or, when the bytes do not fit the layout,
//   undecoded waypoint D108 size=12
std::string decode_record(record_kind k, int layout, const bytes& data);

// The decoded line of a packet as the unit of the layouts reads it, or an
// empty string for a packet that carries no record.
std::string decode_packet(const layout_set& layouts, const packet& p);

// A float as the shortest decimal that reads back to the same float.
std::string float_text(float f);

}  // namespace gpssim

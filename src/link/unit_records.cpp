/*
 * Turns packets from the receiver into model records for a sink, and model records into packets
 * for an upload, both by the layouts that link.protocols() holds. Incoming data takes one of two
 * paths: a classic or unannounced layout is checked for length and read by the classic reader,
 * while another layout goes through a decoder that lists its faults. Waypoints and track points
 * then pass a latitude test before they reach the sink. Damage is printed and marked on the link,
 * and the caller is still told that the record was taken.
 */
#include "link/unit_records.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "layouts/codecs.h"
#include "link/garmin_link.h"

namespace zentrek {

namespace {

// Names a damaged record's faults on the error stream; the run then ends
// with status 1, with what the record held kept.
template <typename T>
const T& kept(garmin_link& link, const layouts::decoded<T>& d, const char* what) {
  for (const layouts::fault& f : d.faults) {
    std::fprintf(link.error(), "The receiver sent a damaged %s record (%s); what it held is kept\n", what,
                 layouts::describe(f).c_str());
    link.mark_incomplete();
  }
  // The result refers into d. Where d is a temporary, the record must be used or copied within the
  // same full expression, as the calls in take_unit_record do.
  return d.record;
}

// A latitude beyond 90 degrees (2^30 semicircles) is no place on the
// earth: the record is named as damaged and left out.  A track point
// recorded without a fix (no_position) is a point, not a fault.
bool impossible_latitude(garmin_link& link, const model::position& where, const char* what, int number) {
  // Both bounds are included, so a pole passes: 2^30 * 180 / 2^31 is exactly 90 degrees. Only the
  // latitude is tested.
  if (where.latitude >= -(1 << 30) && where.latitude <= (1 << 30)) return false;
  std::fprintf(link.error(),
               "The receiver sent a damaged %s record (record %d of the transfer: latitude %.5f degrees); it is "
               "left out\n",
               what, number, static_cast<double>(where.latitude) * 180.0 / 2147483648.0);
  link.mark_incomplete();
  return true;
}

// has_position is asked first, so a point without a fix never reaches the range test and still
// goes to the sink.
bool impossible_latitude(garmin_link& link, const model::track_point& p, int number) {
  return model::has_position(p) && impossible_latitude(link, p.where, "track point", number);
}

packet packet_of(uint8_t id, const std::vector<uint8_t>& data) {
  packet p;
  p.id = id;
  // The smaller of the two lengths bounds the copy below, which therefore cannot write past the
  // packet's buffer.
  p.size = static_cast<uint8_t>(std::min<std::size_t>(data.size(), p.data.size()));
  std::memcpy(p.data.data(), data.data(), p.size);
  return p;
}

using layouts::proximity_layout;
using layouts::route_header_layout;
using layouts::track_point_layout;
using layouts::waypoint_layout;

// An unannounced layout counts as classic. A false answer thus also proves that the optional holds
// a value, and take_unit_record relies on this when it dereferences the layout in its else
// branches.
bool classic(const std::optional<waypoint_layout>& l) { return !l || *l == waypoint_layout::d100; }
// All three header values share one classic reading, so a unit for which D200 or D201 is settled
// is read like one where it is still open.
bool classic(const std::optional<route_header_layout>& l) {
  return !l || *l == route_header_layout::d200_or_d201 || *l == route_header_layout::d200 ||
         *l == route_header_layout::d201;
}
bool classic(const std::optional<track_point_layout>& l) { return !l || *l == track_point_layout::d300; }
bool classic(const std::optional<proximity_layout>& l) { return !l || *l == proximity_layout::d400; }

}  // namespace

// The distance field of a waypoint layout (D101 on) holds the alarm
// distance only in a proximity transfer; in a waypoint or route transfer
// a zero there is no alarm at all.
model::waypoint without_zero_alarm(model::waypoint w) {
  // Only the optional is cleared; a distance such as 150 stays. Proximity records do not pass
  // through here, so a zero distance survives in them.
  if (w.proximity && *w.proximity == 0.0f) w.proximity.reset();
  return w;
}

// The classic readers return a bare record with no list of faults, so the length is measured
// separately here. Building a fault by hand gives the message the same wording as the one from
// kept.
void name_if_short(garmin_link& link, layouts::classic_record kind, layouts::byte_view data, const char* what) {
  const std::size_t missing = layouts::classic_bytes_missing(kind, data);
  if (missing == 0) return;
  layouts::fault f;
  f.kind = layouts::fault_kind::short_record;
  f.bytes = missing;
  std::fprintf(link.error(), "The receiver sent a damaged %s record (%s); what it held is kept\n", what,
               layouts::describe(f).c_str());
  link.mark_incomplete();
}

bool take_unit_record(garmin_link& link, const packet& record, record_sink& sink, int number) {
  const layouts::unit_layouts& u = link.protocols().layouts();
  // The view ends at record.size, so bytes of the buffer beyond the received data are not read as
  // part of the record.
  const layouts::byte_view data(record.data.data(), record.size);
  using layouts::classic_record;
  switch (record.id) {
    case packet_id::waypoint: {
      model::waypoint w;
      if (classic(u.waypoint)) {
        name_if_short(link, classic_record::waypoint, data, "waypoint");
        w = layouts::classic_waypoint(data);
      } else {
        // The decoder's temporary lives until the end of this statement; without_zero_alarm takes
        // its waypoint by value, so w does not refer to it.
        w = without_zero_alarm(kept(link, layouts::decode_waypoint(*u.waypoint, data), "waypoint").point);
      }
      // A rejected waypoint still returns true: the id was recognised, and only the sink is passed
      // over.
      if (!impossible_latitude(link, w.where, "waypoint", number)) sink.waypoint(w);
      return true;
    }
    case packet_id::route_header:
      if (classic(u.route_header)) {
        name_if_short(link, classic_record::route_header, data, "route");
        sink.route_header(layouts::classic_route_header(data));
      } else {
        sink.route_header(kept(link, layouts::decode_route_header(*u.route_header, data), "route"));
      }
      return true;
    case packet_id::route_waypoint: {
      model::waypoint w;
      // Route waypoints have a layout of their own, which may differ from that of the waypoint
      // transfer.
      if (classic(u.route_waypoint)) {
        name_if_short(link, classic_record::waypoint, data, "route waypoint");
        w = layouts::classic_waypoint(data);
      } else {
        const auto d = layouts::decode_waypoint(*u.route_waypoint, data);
        w = without_zero_alarm(kept(link, d, "route waypoint").point);
      }
      // The point goes out without a link, because a link arrives as a record of its own and is
      // handed on separately.
      if (!impossible_latitude(link, w.where, "route waypoint", number)) sink.route_point({w, std::nullopt});
      return true;
    }
    case packet_id::route_link:
      // Links have no classic reading to fall back on. Without an announced layout the record is
      // refused with false, although its id is a known one; track headers are treated the same
      // way.
      if (!u.route_link) return false;
      sink.route_link(kept(link, layouts::decode_route_link(u.route_link.value_or(layouts::route_link_layout::d210),
                                                            data),
                           "route link"));
      return true;
    case packet_id::track_header:
      if (!u.track_header) return false;
      sink.track_header(kept(link, layouts::decode_track_header(*u.track_header, data), "track")
                            .header);
      return true;
    case packet_id::track_point: {
      layouts::track_point_record t;
      if (classic(u.track_point)) {
        name_if_short(link, classic_record::track_point, data, "track point");
        t = layouts::classic_track_point(data);
      } else {
        t = kept(link, layouts::decode_track_point(*u.track_point, data), "track point");
      }
      // t.new_track belongs to the point, so a point left out takes its mark with it.
      if (!impossible_latitude(link, t.point, number)) sink.track_point(t.point, t.new_track);
      return true;
    }
    case packet_id::proximity_waypoint: {
      model::proximity_waypoint p;
      if (classic(u.proximity)) {
        name_if_short(link, classic_record::proximity, data, "proximity");
        p = layouts::classic_proximity(data);
      } else {
        p = kept(link, layouts::decode_proximity(*u.proximity, data), "proximity");
      }
      if (!impossible_latitude(link, p.point.where, "proximity", number)) sink.proximity(p);
      return true;
    }
    default:
      return false;
  }
}

// The id picks the layout as well as the packet's type: packet_id::route_waypoint takes the route
// layout, any other id the waypoint layout. D100 stands in for an unannounced one, matching what
// classic assumes on reading.
packet waypoint_packet(const garmin_link& link, uint8_t id, const model::waypoint& w) {
  const layouts::unit_layouts& u = link.protocols().layouts();
  const std::optional<waypoint_layout>& layout = id == packet_id::route_waypoint ? u.route_waypoint : u.waypoint;
  return packet_of(id, layouts::encode_waypoint(layout.value_or(waypoint_layout::d100), w));
}

packet route_header_packet(const garmin_link& link, const model::route& r) {
  const std::optional<route_header_layout>& layout = link.protocols().layouts().route_header;
  return packet_of(packet_id::route_header,
                   layouts::encode_route_header(layout.value_or(route_header_layout::d200_or_d201), r));
}

packet route_link_packet(const garmin_link& link, const model::route_link& l) {
  const auto layout = link.protocols().layouts().route_link.value_or(layouts::route_link_layout::d210);
  return packet_of(packet_id::route_link, layouts::encode_route_link(layout, l));
}

// index is the header's number within the upload; send_track counts it up from 0, one for each
// header sent.
packet track_header_packet(const garmin_link& link, const model::track& t, uint16_t index) {
  const auto layout = link.protocols().layouts().track_header.value_or(layouts::track_header_layout::d310);
  return packet_of(packet_id::track_header, layouts::encode_track_header(layout, t, index));
}

// send_track passes new_track as true for the first point of each segment that has points.
packet track_point_packet(const garmin_link& link, const model::track_point& p, bool new_track) {
  const std::optional<track_point_layout>& layout = link.protocols().layouts().track_point;
  return packet_of(packet_id::track_point,
                   layouts::encode_track_point(layout.value_or(track_point_layout::d300), p, new_track));
}

packet proximity_packet(const garmin_link& link, const model::proximity_waypoint& p) {
  const std::optional<proximity_layout>& layout = link.protocols().layouts().proximity;
  return packet_of(packet_id::proximity_waypoint, layouts::encode_proximity(layout.value_or(proximity_layout::d400), p));
}

}  // namespace zentrek

// Run mode 0: receiver → model → exchange-file lines, and exchange file →
// model → receiver.
#include <cstdio>
#include <iterator>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "exchange/reader.h"
#include "exchange/writer.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "link/garmin_link.h"
#include "link/uploads.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

// The upload lines of each kind.
struct kind_lines {
  record_kind kind;
  char prefix[4];  // "W  " ...
};
constexpr kind_lines upload_kinds[] = {
    {record_kind::waypoints, "W  "},
    {record_kind::routes, "R  "},
    {record_kind::proximity, "P  "},
    {record_kind::track, "T  "},
};

// Before the first packet of an upload: when the file holds records of a
// kind the receiver takes in a layout that cannot be written, nothing is
// uploaded.  present tells which kinds the file holds, in the order of
// upload_kinds.
void refuse_unwritable(const receiver_protocols& protocols, const bool (&present)[std::size(upload_kinds)]) {
  std::string refusal;
  for (std::size_t i = 0; i < std::size(upload_kinds); ++i) {
    if (!present[i] || !protocols.refused(upload_kinds[i].kind)) continue;
    refusal += "This receiver takes ";
    refusal += kind_name(upload_kinds[i].kind);
    refusal += " as " + protocols.refused_layout(upload_kinds[i].kind) + ", which zentrek cannot write; nothing uploaded\n";
  }
  if (!refusal.empty()) finish(refusal);
}

// refuse_unwritable for an exchange file, whose kinds are known by their
// lines (read only when the receiver refuses a kind at all).
void refuse_unwritable_upload(const receiver_protocols& protocols, exchange_reader& reader) {
  bool any = false;
  for (const kind_lines& k : upload_kinds) any = any || protocols.refused(k.kind);
  if (!any) return;
  bool present[std::size(upload_kinds)] = {};
  reader.each_line([&](const text_line& line, int) {
    for (std::size_t i = 0; i < std::size(upload_kinds); ++i) {
      if (line_has_prefix(line, upload_kinds[i].prefix)) present[i] = true;
    }
  });
  refuse_unwritable(protocols, present);
}

void upload_file(mode_io& io, garmin_link& link, const std::string& name, int display_datum) {
  io.input.open(name);
  exchange_reader reader(io.input.get(), io.error, io.keyboard);
  refuse_unwritable_upload(link.protocols(), reader);
  const int datum = reader.file_datum(display_datum);
  write_datum_line(io.output.get(), datum);

  const upload_rules rules = upload_rules_for(link.protocols().layouts());
  classic_upload fitted;
  fitted.waypoints = reader.read_waypoints();
  const std::vector<model::waypoint> as_read = fitted.waypoints;
  std::fprintf(io.error, "\n Total number of waypoint to upload is %d\n", static_cast<int>(fitted.waypoints.size()));
  fit_upload(fitted, rules, layouts::text_source::unit_bytes, io.error);
  // Route points and proximity waypoints are the file's waypoints: they
  // take the names and comments their waypoints are sent with.
  const auto as_sent = [&](model::waypoint w) {
    for (std::size_t i = 0; i < as_read.size(); ++i) {
      if (as_read[i].name == w.name && as_read[i].where == w.where) {
        w.name = fitted.waypoints[i].name;
        w.comment = fitted.waypoints[i].comment;
        break;
      }
    }
    return on_wgs84(std::move(w), datum);
  };
  std::vector<model::waypoint> waypoints;
  for (const model::waypoint& w : fitted.waypoints) waypoints.push_back(on_wgs84(w, datum));
  send_waypoints(link, waypoints);

  std::vector<model::route> routes = reader.read_routes();
  // A unit that knows its routes by name (D202) keeps one route a name:
  // names are made unique, as for a GPX file.  Other units' comments are
  // fitted to their field as they always were.
  if (rules.route_named) {
    fit_route_names(routes, rules, layouts::text_source::unit_bytes, io.error);
  } else {
    for (model::route& r : routes) {
      if (r.comment) r.comment = layouts::fit_text(*r.comment, rules.route_comment);
    }
  }
  for (model::route& r : routes) {
    for (model::route_point& p : r.points) p.point = as_sent(std::move(p.point));
  }
  send_routes(link, routes);

  std::vector<model::proximity_waypoint> proximity = reader.read_proximity();
  std::fprintf(io.error, "\n Total number of proximity waypoints to download is %d\n",
               static_cast<int>(proximity.size()));
  for (model::proximity_waypoint& p : proximity) p.point = as_sent(std::move(p.point));
  send_proximity(link, proximity);

  std::vector<model::track_point> track = reader.read_tracks();
  std::fprintf(io.error, "\n Total number of track to upload is %d\n", static_cast<int>(track.size()));
  for (model::track_point& p : track) shift_to_wgs84(p.where.latitude, p.where.longitude, datum);
  send_track(link, track);

  // A packet the receiver refused to the end left part of the file behind.
  if (!link.incomplete()) std::fputs("Upload done", io.error);
}

// A GPX file's records, read and fitted before the first packet goes out,
// sent when the conversation comes to the upload.
void upload_prepared(mode_io& io, garmin_link& link, classic_upload up) {
  const receiver_protocols& protocols = link.protocols();
  // In the order of upload_kinds: waypoints, routes, proximity, track.
  const bool present[std::size(upload_kinds)] = {!up.waypoints.empty(), !up.routes.empty(), !up.proximity.empty(),
                                                 !up.track.empty()};
  refuse_unwritable(protocols, present);
  distances_in_waypoints(up, protocols.layouts());
  fit_upload(up, upload_rules_for(protocols.layouts()), layouts::text_source::utf8, io.error);

  std::fprintf(io.error, "\n Total number of waypoint to upload is %d\n", static_cast<int>(up.waypoints.size()));
  send_waypoints(link, up.waypoints);
  std::fprintf(io.error, "\n Total number of routes to download is %d\n", static_cast<int>(up.routes.size()));
  send_routes(link, up.routes);
  std::fprintf(io.error, "\n Total number of proximity waypoints to download is %d\n",
               static_cast<int>(up.proximity.size()));
  send_proximity(link, up.proximity);
  std::size_t points = 0;
  for (const model::track& t : up.track) {
    for (const model::track_segment& s : t.segments) points += s.size();
  }
  std::fprintf(io.error, "\n Total number of track to upload is %d\n", static_cast<int>(points));
  send_track(link, up.track);
  if (!link.incomplete()) std::fputs("Upload done", io.error);
}

}  // namespace

model::waypoint on_wgs84(model::waypoint w, int datum) {
  shift_to_wgs84(w.where.latitude, w.where.longitude, datum);
  return w;
}

bool garmin_transfer(mode_io& io, garmin_link& link, const transfer_request& request, int display_datum,
                     const std::optional<std::string>& upload_name) {
  exchange_writer writer(io.output.get(), display_datum, io.error);
  writer.watch(io.keyboard);
  std::function<void(garmin_link&)> upload;
  std::optional<classic_upload> prepared;
  if (upload_name && reads_gpx(io, *upload_name)) {
    prepared = prepare_classic_upload(io.read_ahead ? std::move(*io.read_ahead) : read_gpx_file(*upload_name, true),
                                      io.error);
    upload = [&](garmin_link& l) { upload_prepared(io, l, *prepared); };
  } else if (upload_name) {
    upload = [&](garmin_link& l) { upload_file(io, l, *upload_name, display_datum); };
  }
  run_transfer(link, request, writer, upload);
  writer.end();
  writer.tell_changed_names(io.error);
  return link.incomplete();
}

}  // namespace zentrek

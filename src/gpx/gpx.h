// GPX 1.1 files: writing a download, reading a file to upload.
//
// Follows GPX 1.1 (Topografix; GPX 1.0 is read too) and Garmin's
// GpxExtensions v3 and TrackPointExtension v1.  Known limits: no DOCTYPE
// or entity declarations; a text element of at most 64 KiB; metadata,
// links and elements of other extensions are skipped.
//
// What goes where (wpt, rtept and trkpt share the waypoint children):
//   waypoint.altitude -> ele        waypoint.time -> time (UTC)
//   waypoint.name -> name           waypoint.comment -> cmt
//   waypoint.symbol -> sym (names as map programs write them, symbols.h)
//   waypoint.proximity, temperature, depth, display, category, address,
//   city, state, country -> gpxx:WaypointExtension (Garmin GpxExtensions v3)
//   route.comment -> rte/name (present even when empty), route.number -> rte/number
//   track.name -> trk/name, track.colour -> gpxx:TrackExtension/DisplayColor
//   track point temperature, depth, heart_rate, cadence -> gpxtpx:atemp,
//   depth, hr, cad (Garmin TrackPointExtension v1)
//   product record, version record, clock -> metadata desc and time
// Positions are written as they are: GPX is on WGS 84, so a collection on
// another datum (records.datum != 100) is shifted by the caller first.
// Fields that neither GPX nor Garmin's extensions can hold are not written:
// waypoint colour, class, subclass, ete, attributes, facility, cross_road,
// the links between route points, a track's display flag and a track
// point's distance.  Position fixes are not written either.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <string_view>

#include "model/records.h"

namespace zentrek::gpx {

struct write_options {
  std::string version;  // the program's version, written as creator="zentrek VERSION"
};

// The whole document.  Waypoints and proximity waypoints come first, in
// their order, then routes, then tracks (GPX fixes that order).  A proximity
// waypoint equal to a waypoint of the collection is not written twice: the
// wpt of the waypoint already carries gpxx:Proximity.  A field the model
// leaves absent (or an empty text) is left out.
std::string to_gpx(const model::collection& records, const write_options& options);

// The same document streamed to a file in 64 KiB pieces.  False when a write
// failed (errno tells why); the file is not closed.
bool write_gpx(std::FILE* out, const model::collection& records, const write_options& options);

struct read_result {
  model::collection records;  // waypoints, routes, tracks in the file's order, then proximity waypoints
  std::string error;          // empty when the file was read
  // Elements a GPX output would carry through (desc, link, metadata...)
  // that were longer than the reader keeps, each as "FILE:LINE:COLUMN: NAME
  // is longer than 65536 bytes and is left out".
  std::vector<std::string> left_out;
  bool ok() const { return error.empty(); }
};

struct read_options {
  // Every time must be one a receiver's field (and the exchange file's
  // date) holds, 1989-12-31T00:00:00Z to 2126-02-06T06:28:15Z: for a file
  // that goes to a receiver or into an exchange file.
  bool receiver_times = false;
};

// Reads a GPX 1.1 or 1.0 file.  Every wpt becomes a waypoint; a wpt with
// gpxx:Proximity also becomes a proximity waypoint (after all other records),
// since an upload sends a proximity waypoint's point as a waypoint too.
// Errors name the file and, for what is inside it, expat's line and column
// (columns counted from 1): "FILE:LINE:COLUMN: wpt has no lat".
read_result read_gpx(const std::string& path, const read_options& options = {});

// The same for a document held in memory; `name` stands for the file name
// in messages.
read_result read_gpx_text(std::string_view text, const std::string& name, const read_options& options = {});

}  // namespace zentrek::gpx

// The run modes, each a pipeline from a source (the receiver, a file) through
// the model to a sink (a file, the screen, the receiver, a database).  The
// driver hands each what it needs.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "link/transfer.h"
#include "model/records.h"

namespace zentrek {

class console;
class garmin_link;
class input_stream;
class output_stream;
class serial_port;

// The streams and the keyboard of a run.
struct mode_io {
  std::FILE* error;        // messages, prompts, totals
  std::FILE* screen;       // listings meant for the screen
  output_stream& output;   // records: the named file, else standard output
  input_stream& input;     // the exchange file being read
  console& keyboard;
};

// Run mode 0: the receiver's records written as exchange-file lines on
// display_datum as they come, then (upload_file given) that file uploaded.
// True when part of what was asked could not be done.
bool garmin_transfer(mode_io& io, garmin_link& link, const transfer_request& request, int display_datum,
                     const std::optional<std::string>& upload_file);

// -X: the input file's W and T lines rewritten on target_datum.
void convert_file_datum(mode_io& io, const std::string& input_name, int target_datum);

// -J: "wypts.odb" (or the output) and one "%d.rte" per route.
void export_odb(mode_io& io, const std::string& input_name);

// -Q: lists "wypts.odb" as W lines on datum 75 to the output; 0, or -1 after
// an error.
int list_odb(mode_io& io);

// -Y: the file's waypoints as "$YMWPL" sentences to the plotter on port.
void plotter_upload(mode_io& io, serial_port& port, const std::string& input_name, int display_datum);

// Builds, shows (on screen, with a line feed) and sends (with CR LF) the
// sentence of one waypoint held on datum.
void send_plotter_waypoint(serial_port& port, std::FILE* screen, const model::waypoint& w, int datum);

// The datum of every position sent to the plotter ("Ord Srvy Grt Britn").
constexpr int plotter_datum = 75;

// A copy of w with its position shifted from datum to WGS 84.
model::waypoint on_wgs84(model::waypoint w, int datum);

}  // namespace zentrek

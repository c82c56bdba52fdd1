// The run modes, each a pipeline from a source (the receiver, a file) through
// the model to a sink (a file, the screen, the receiver, a database).  The
// driver hands each what it needs.
//
// Known limits: one mode a run; an upload is checked whole before anything
// is sent.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "layouts/choice.h"
#include "layouts/shorten.h"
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
  // A GPX input the driver has read already (to check it before anything
  // else is done), taken instead of reading the file a second time.
  model::collection* read_ahead = nullptr;
};

// Run mode 0: the receiver's records written as exchange-file lines on
// display_datum as they come, then (upload_file given) that file uploaded.
// True when part of what was asked could not be done.
bool garmin_transfer(mode_io& io, garmin_link& link, const transfer_request& request, int display_datum,
                     const std::optional<std::string>& upload_file);

// -I: the unit's product record, its capability array as it sent it (or
// what the product table gives), and the layout chosen for each kind, one
// line each on the screen stream.  No records are transferred.
void identify_unit(mode_io& io, garmin_link& link);

// -L: the receiver's live fixes as NMEA sentences, to file_name (written
// as they come; a name ending in ".gpx" takes a GPX track of them instead,
// put in place every few seconds and at the end), to a pseudo-terminal
// linked at pty_path, or else to the output.  A key or a signal ends it.
void live_fixes(mode_io& io, garmin_link& link, const std::string& file_name, const std::string& pty_path);

// -X: the input file's W and T lines rewritten on target_datum; with a GPX
// file on either side, the whole file converted to the other format (GPX is
// on WGS 84; an exchange file written from GPX is on target_datum).
// output_name is the file the output stream was opened on (empty: standard
// output).
void convert_file_datum(mode_io& io, const std::string& input_name, int target_datum,
                        const std::string& output_name = {});

// -J: "wypts.odb" (or the output) and one "%d.rte" per route.
void export_odb(mode_io& io, const std::string& input_name);

// -Q: lists "wypts.odb" as W lines on datum 75 to the output; 0, or -1 after
// an error.
int list_odb(mode_io& io);

// The waypoint database -J writes and -Q lists when no other is named.
constexpr const char* default_database_name = "wypts.odb";

// -Q with the database to list: the datum line of datum 75, then a W line
// for every record; 0, or -1 after an error.
int list_odb(mode_io& io, const std::string& database_name);

// -Y: the file's waypoints as "$YMWPL" sentences to the plotter on port.
void plotter_upload(mode_io& io, serial_port& port, const std::string& input_name, int display_datum);

// Builds, shows (on screen, with a line feed) and sends (with CR LF) the
// sentence of one waypoint held on datum.
void send_plotter_waypoint(serial_port& port, std::FILE* screen, const model::waypoint& w, int datum);

// The datum of every position sent to the plotter ("Ord Srvy Grt Britn").
constexpr int plotter_datum = 75;

// A copy of w with its position shifted from datum to WGS 84.
model::waypoint on_wgs84(model::waypoint w, int datum);
// Every position of the collection shifted from its datum to WGS 84.
model::collection on_wgs84(model::collection records);

// True for a file name that ends in ".gpx", in any case: such a file is GPX,
// every other one an exchange file.
bool is_gpx_name(const std::string& name);

// True when a mode's input is GPX: a file named .gpx, or a GPX document the
// driver has read already (one that came through a pipe, whose name says
// nothing).
bool reads_gpx(const mode_io& io, const std::string& input_name);

// Writes the collection (on WGS 84) as GPX to the output file, which the
// run's ending puts in place (or keeps as NAME.partial for a run that
// failed).  A file that cannot be written ends the run with
// "\nCould not write NAME: REASON\n".
void write_gpx_file(output_stream& output, model::collection records);

// Reads a GPX file, or ends the run with the reader's message.  With
// receiver_times (a file to upload or to write as an exchange file) a time
// outside what the receiver's seconds hold is refused with its place.
model::collection read_gpx_file(const std::string& name, bool receiver_times);

// The same for a GPX document that comes through a stream that can be read
// only once (a pipe), read to its end in one pass; name is the stream's.  A
// terminating signal ends the wait for the writer ("Stopped by signal
// TERM"); keys are not looked at, since the pipe may be the standard input
// the keyboard is read from.
model::collection read_gpx_stream(std::FILE* stream, const std::string& name, bool receiver_times,
                                  console& keyboard);

// What an upload in the classic layouts sends, on WGS 84.
struct classic_upload {
  std::vector<model::waypoint> waypoints;
  std::vector<model::route> routes;
  std::vector<model::proximity_waypoint> proximity;
  std::vector<model::track> track;
};

// The records of a file as an upload sends them: waypoints (with the route
// points and proximity waypoints that are not also waypoints), routes
// numbered 1 to 20 where the file gives none or a number used before.  More
// than a receiver holds ends the run.
classic_upload prepare_classic_upload(const model::collection& records, std::FILE* error);

// What the receiver's layouts take for names and comments.  A width of 0:
// the layout has no such field (D105/D106 comments, D200 route headers,
// track points without a named header), so nothing of it is sent.
struct upload_rules {
  layouts::text_rules identifier;
  layouts::text_rules comment;
  layouts::text_rules route_comment;
  bool route_named = false;         // the route's name is its identifier (D202): unique among routes
  layouts::text_rules track_name{0, {}, false};  // D310, D312: unique among tracks
};

// Names made unique in the layout's width and characters (route points and
// proximity waypoints follow their waypoint; route names where they name the
// route, track names among tracks), comments fitted; every change listed on
// error, with the name as the file has it.
// Texts from a GPX file are UTF-8 (source utf8), an exchange file's the
// unit's own bytes.
void fit_upload(classic_upload& up, const upload_rules& rules, layouts::text_source source, std::FILE* error);

// For a unit whose routes are known by their names (D202): each route's
// name (its comment; none counts as empty) fitted and made unique among the
// routes, every change listed on error as "Route "NAME" sent as "NEW"".
// Routes of other units are left as they are.
void fit_route_names(std::vector<model::route>& routes, const upload_rules& rules, layouts::text_source source,
                     std::FILE* error);

// For a unit that keeps no proximity list (no A400) but whose waypoint
// layout has a distance field (D101, D102, D104, D108-D110): each proximity
// waypoint's distance goes into the record of its waypoint, and no
// proximity transfer is made.  Other units are left as they are.
void distances_in_waypoints(classic_upload& up, const layouts::unit_layouts& unit);

// The rules of the layouts a receiver announced.
upload_rules upload_rules_for(const layouts::unit_layouts& unit);

// Run mode 0 with a GPX output (the run's output file): the records
// collected and written as GPX at the end of the transfer.  True when part of what was asked could not be
// done.
bool garmin_transfer_to_gpx(mode_io& io, garmin_link& link, const transfer_request& request);

}  // namespace zentrek

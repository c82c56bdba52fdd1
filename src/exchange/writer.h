// The exchange file's lines, written from the model.  Positions come in
// semicircles on WGS 84 and are written on the datum chosen for the file.
// Fixed-width fields are filled with blanks (or cut) to their columns.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "model/record_sink.h"

namespace zentrek {

// "\nW  " identifier, position on datum, date, comment (no line end after).
void write_waypoint_line(std::FILE* out, const model::waypoint& w, int datum);
// "T  " position on datum, date, line end.
void write_track_line(std::FILE* out, const model::track_point& p, int datum);

// The alarm distance (metres) as the P line shows it, in tenths of a
// nautical mile, truncated; a distance that reading a P line stored comes
// back as the tenths that line held.
long proximity_tenths(float distance);

// The download's sink: every record becomes its line as it comes.
class exchange_writer final : public download_sink {
 public:
  // A distance that the P line cannot hold is named on error.
  exchange_writer(std::FILE* out, int datum, std::FILE* error = stderr) : out_(out), error_(error), datum_(datum) {}

  void product(const model::product_record& p) override;
  void version(const model::version_record& v) override;
  // The W line, then "\nP  " identifier and " %02d.%01d alarm nm\n".  A
  // distance outside 00.0 to 99.9 is written as the nearest the field
  // holds, and named on the error stream.
  void proximity(const model::proximity_waypoint& p) override;
  // Closes the route before (if any) and writes "Route Data\n" and the R
  // line; the header's number becomes the current route number.
  void route_header(const model::route& r) override;
  void route_point(const model::route_point& p) override;
  // "\nE  %02d  End of Route data\n" when a route header was written.
  void routes_end() override;
  void clock(const model::clock_reading& c) override;
  void track_point(const model::track_point& p, bool new_track) override;
  void waypoint(const model::waypoint& w) override;
  // A position line, only when both halves changed since the last one.
  void position(const model::position_fix& f) override;
  // An empty line where the frame would have gone.
  void bad_frame() override;

  // How many names did not fit the 6-character identifier and were written
  // shortened.
  int shortened_names() const { return static_cast<int>(short_names_.size()); }

 private:
  // The identifier a name is written with: the name itself when it fits,
  // else a shortened one, unique among the identifiers written so far and
  // the same wherever the name comes again (routes, proximity lines).
  model::waypoint with_identifier(const model::waypoint& w);
  // A W line is written without its line end (the next W line begins with
  // one); a line of another kind that follows it closes it first.
  void close_waypoint_line();
  void write_waypoint(const model::waypoint& w);

  std::FILE* out_;
  std::FILE* error_;
  int datum_;
  int current_route_ = -1;
  int routes_seen_ = 0;
  bool waypoint_line_open_ = false;  // number of the route being written, -1 none
  double last_latitude_ = 0.0;   // radians of the last position line
  double last_longitude_ = 0.0;
  std::map<std::string, std::string> short_names_;  // long name -> identifier written
  std::set<std::string> identifiers_;               // every identifier written
};

}  // namespace zentrek

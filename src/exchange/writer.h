// The exchange file's lines, written from the model.  Positions come in
// semicircles on WGS 84 and are written on the datum chosen for the file.
// Fixed-width fields are filled with blanks (or cut) to their columns.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layouts/shorten.h"
#include "model/record_sink.h"

namespace zentrek {

// Where the lines go.  A file holds the bytes of every text field
// (identifier, comment, route comment, product and version texts) as they
// came but the line ends: LF and CR become blanks, so that no text from a
// receiver or a file forges a line.  A terminal (the standard output when
// no file is named) shows each byte of every control character of them
// that could drive it (C0, DEL, C1: shown_text_same_length) as "?".
enum class text_destination { file, terminal };
text_destination destination_of(std::FILE* out);

// "\nW  " identifier, position on datum, date, comment (no line end after).
void write_waypoint_line(std::FILE* out, const model::waypoint& w, int datum,
                         text_destination to = text_destination::file);
// "T  " position on datum, date, line end.
void write_track_line(std::FILE* out, const model::track_point& p, int datum);

// The alarm distance (metres) as the P line shows it, in tenths of a
// nautical mile, truncated; a distance that reading a P line stored comes
// back as the tenths that line held.
long proximity_tenths(float distance);

class console;

// A record sink: every record becomes its line as it comes, until the
// first name longer than the 6-character identifier.  From there on the
// lines are held in memory and written at end(), when every name of the
// file is known: a shortened identifier must not be one that a later name
// has as it stands.
//
// Where the names come from decides their identifiers (and the comments'
// bytes, see unit_text).  A receiver's
// (texts: unit_bytes) of up to 6 bytes is written byte for byte, whatever
// its bytes; a longer one is shortened to A-Z, 0-9 and "-".  A GPX file's
// (utf8) is written as it stands when it is an identifier an upload takes
// (up to 6 of A-Z, 0-9 and "-"); any other gets base letters for the
// characters beyond ASCII (é as E), capitals for small letters, loses every
// other character, and is shortened and made unique like a long one.
class exchange_writer final : public record_sink {
 public:
  // A distance that the P line cannot hold is named on error.
  exchange_writer(std::FILE* out, int datum, std::FILE* error = stderr,
                  layouts::text_source texts = layouts::text_source::unit_bytes)
      : file_(out), to_(destination_of(out)), out_(out), error_(error), datum_(datum), texts_(texts) {}
  exchange_writer(const exchange_writer&) = delete;
  exchange_writer& operator=(const exchange_writer&) = delete;
  // Writes what is still held (a transfer cut short keeps its lines).
  ~exchange_writer() override;

  // A key or signal on keyboard ends the run while end() works out the
  // identifiers of many names.
  void watch(console& keyboard) { keyboard_ = &keyboard; }
  // The lines held, with their identifiers, to the output.  Called when
  // the last record has come.
  void end();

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

  // How many names were longer than the 6 characters of the identifier
  // and were written shortened.
  int shortened_names() const { return longer_names_; }
  // How many names of 6 characters or fewer were written in other
  // characters (a GPX name beyond ASCII, with small letters or with
  // characters an identifier does not take).
  int changed_names() const { return static_cast<int>(long_names_.size()) - longer_names_; }
  // Both counts on the error stream, each when it is not 0.
  void tell_changed_names(std::FILE* error) const;

 private:
  // The identifier field of the W or P line about to be written at the
  // output's position: the name itself when it stands as it is (above);
  // for any other blanks, marked to be filled at end() with an identifier
  // unique among all the file's names and the same wherever the name comes
  // again (routes, proximity lines).
  std::string identifier_here(const std::string& name);
  // The waypoint as its line shows it: its identifier (above) and its
  // comment in the unit's 8-bit text.
  model::waypoint with_identifier(const model::waypoint& w);
  // A comment or route comment as the exchange file holds it: a receiver's
  // bytes as they came; a GPX file's UTF-8 in ISO 8859-1, as an upload
  // sends it (a character beyond it as its base letters, else "?"), so the
  // cut to the field's width falls between characters and a download of it
  // reads back the same.
  std::string unit_text(const std::string& text) const;
  // The shortened identifier of every long name, in their order (linear in
  // their number: each shortened form counts on from its last number).
  std::vector<std::string> shortened_identifiers(bool may_stop) const;
  void write_held(bool may_stop);
  // A W line is written without its line end (the next W line begins with
  // one); a line of another kind that follows it closes it first.
  void close_waypoint_line();
  void write_waypoint(const model::waypoint& w);

  std::FILE* file_;  // the output
  text_destination to_;
  std::FILE* out_;   // file_, or the memory that holds the lines
  char* held_ = nullptr;
  std::size_t held_size_ = 0;
  std::FILE* error_;
  console* keyboard_ = nullptr;
  int datum_;
  layouts::text_source texts_;
  int longer_names_ = 0;  // of long_names_, those longer than 6 characters
  int current_route_ = -1;
  int routes_seen_ = 0;
  bool waypoint_line_open_ = false;  // number of the route being written, -1 none
  double last_latitude_ = 0.0;   // radians of the last position line
  double last_longitude_ = 0.0;
  std::vector<std::string> long_names_;                      // the names not written as they stand, in order
  std::unordered_map<std::string, std::size_t> long_index_;  // name -> its place in long_names_
  struct identifier_place {
    long offset;        // in the memory held
    std::size_t name;   // in long_names_
  };
  std::vector<identifier_place> places_;
  std::unordered_set<std::string> identifiers_;  // every name written as it stands
};

}  // namespace zentrek

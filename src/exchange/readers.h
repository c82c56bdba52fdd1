// Reading the exchange file into the model.  Positions come out in
// semicircles on the file's datum, as the lines hold them; whoever sends or
// writes them shifts them once from there.  Every fault is written to the
// error stream with its line number and ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "exchange/line_reader.h"
#include "model/records.h"

namespace zentrek {

class console;

enum class line_kind { waypoint, track };

// A fault of a W or T line: the column of the marker (counted from the first
// character after the prefix) and the message, a printf format with the
// line number.
struct line_fault {
  int position;
  const char* message;
};

// Tests the text after the three-character prefix column by column.
std::optional<line_fault> check_line(const char* text, line_kind kind);

// check_line; 0 when the line passes, 1 after writing the line, the marker
// and the message to err.
int validate_line(std::FILE* err, const char* text, int line_number, line_kind kind);

// The fields of a W line (text after the prefix) or a T line; now is the
// computer's clock, for the "Cur" month.  The line has passed check_line.
model::waypoint parse_waypoint_line(const char* text, std::time_t now);
model::track_point parse_track_line(const char* text, std::time_t now);

// Copies width characters, upper-casing a-z; a CR, LF or NUL and all after it
// become blanks.  No terminator.
void copy_text_field(const char* source, char* destination, int width);

// The receiver time of a date text that begins at the month name; now for
// "Cur".
int month_index(const char* text);
uint32_t parse_date(const char* text, std::time_t now);

// The identifier of a WR or P line (columns 3 to 8), every character that
// cannot stand in an identifier read as a blank.
std::array<char, 6> reference_identifier(const text_line& line);

class exchange_reader {
 public:
  exchange_reader(std::FILE* in, std::FILE* error, console& keyboard);

  // One reading pass: from where the input stands to its end, each line (or
  // piece) with its number, counting from 1.  The input is then set back to
  // where the pass began, so that the next pass reads the same lines; when
  // it cannot be, the run ends with "\nSorry I have a file error\n".
  void each_line(const std::function<void(const text_line& line, int line_number)>& each);

  // The datum of the file's last "D  " line, or datum when it has none.  A
  // number outside 0..101 ends the run.
  int file_datum(int datum);

  // Every W line, identical repeats dropped (at most 500).  Kept for the
  // route and proximity passes, which refer to the waypoints by identifier.
  const std::vector<model::waypoint>& read_waypoints();
  // The R, W, WR and E lines (after read_waypoints); writes the total.  A
  // route still open at the end of the file is closed there.
  std::vector<model::route> read_routes();
  // The P lines (after read_waypoints), at most 9.
  std::vector<model::proximity_waypoint> read_proximity();
  // The T lines, at most 1000.
  std::vector<model::track_point> read_tracks();

  // The whole file as a collection on its datum, in the file's order: W
  // lines outside routes as waypoints, routes with their W and WR lines, T
  // lines as one track of one segment, P lines as proximity waypoints (of
  // the W line of their identifier).  No upload limit applies.
  model::collection read_collection(int datum);

  // One line as -X reads it: the waypoint or track point it holds (after
  // its check), or nothing when it is a line of another kind.
  std::optional<model::waypoint> waypoint_of(const text_line& line, int line_number);
  std::optional<model::track_point> track_point_of(const text_line& line, int line_number);

  std::FILE* input() const { return in_; }
  console& keyboard() { return keyboard_; }

 private:
  // Index of the waypoint with these 6 identifier characters; ends the run
  // when none has them.
  std::size_t find_waypoint(const std::array<char, 6>& identifier, int line_number) const;
  // False for an identical repeat of an earlier waypoint; ends the run for
  // the same identifier at another position.
  bool is_new_waypoint(const model::waypoint& w, int line_number) const;
  // The alarm distance of a P line, metres; a malformed one ends the run.
  float distance_of_line(const text_line& line, int line_number) const;

  std::FILE* in_;
  std::FILE* error_;
  console& keyboard_;
  text_line line_;  // the one line buffer of every pass
  std::vector<model::waypoint> waypoints_;
  std::vector<int> waypoint_lines_;  // the W line of each waypoint
};

}  // namespace zentrek

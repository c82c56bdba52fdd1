// Reading the exchange file into the model.  Positions come out in
// semicircles on the file's datum, as the lines hold them; whoever sends or
// writes them shifts them once from there.  Every fault is written to the
// error stream with its line number and ends the run.
//
// The exchange floor: the exchange file (its W, T, R, WR, E, P and D lines)
// read and written.  Known limits: the upload tables (500 waypoints, 20
// routes, 9 proximity waypoints, 1000 track points); a line is read 255
// characters at a time; identifiers of 6 characters, comments of 40.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "exchange/line_check.h"
#include "exchange/line_reader.h"
#include "exchange/text_fields.h"
#include "model/records.h"

namespace zentrek {

class console;

class exchange_reader {
 public:
  exchange_reader(std::FILE* in, std::FILE* error, console& keyboard);

  // One reading pass: from where the input stands to its end, each line
  // with its number, counting from 1 (a line longer than 255 characters
  // comes in pieces, each a line of its own; a line that holds another run
  // onto it ends the run).  The input is then set back to
  // where the pass began, so that the next pass reads the same lines; when
  // it cannot be, the run ends with "\nSorry I have a file error\n".
  // each is called as each(const text_line& line, int line_number).
  template <typename Each>
  void each_line(Each&& each) {
    each_piece([&](const line_piece& piece, int line_number) { each(take(piece), line_number); });
  }

  // The datum of the file's last "D  " line, or datum when it has none.  A
  // number outside 0..101, or no number at all, ends the run.
  int file_datum(int datum);

  // A pass that reads every line and does nothing with it but what every
  // pass does: a line that holds another run onto it ends the run.
  void check_every_line();

  // True when the file holds a line of a record: W, T, R, WR or P.
  bool holds_records();

  // Whether read_routes writes its total (an upload's passes run once more
  // to check the file before the receiver is spoken to, silently).
  void show_totals(bool shown) { totals_shown_ = shown; }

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
  // Where the input stands as a pass begins; the pass sets it back there at
  // its end.  Either failing ends the run.
  std::fpos_t pass_start();
  void pass_end(const std::fpos_t& start);

  // each_line before the lines are copied out: each(const line_piece&
  // piece, int line_number) takes the lines it looks at.
  template <typename Each>
  void each_piece(Each&& each) {
    const std::fpos_t start = pass_start();
    line_blocks blocks(in_);
    line_piece piece{};
    for (int line_number = 1; next_piece(blocks, piece, keyboard_); ++line_number) {
      refuse_joined_line(error_, piece.text, piece.length, line_number);
      each(piece, line_number);
    }
    pass_end(start);
  }

  // The piece copied into the line buffer.
  const text_line& take(const line_piece& piece);

  // Index of the waypoint with these 6 identifier characters; ends the run
  // when none has them.
  std::size_t find_waypoint(const std::array<char, 6>& identifier, int line_number) const;
  // False for an identical repeat of an earlier waypoint; ends the run for
  // the same identifier at another position.
  bool is_new_waypoint(const model::waypoint& w, int line_number) const;
  // What check_line found in a W or T line (after its prefix); a fault is
  // written and ends the run.
  line_values checked_values(const field_text& line, int line_number, line_kind kind) const;
  // The record a W line (kind waypoint) or a T line (kind track) holds,
  // read by parse after its check; nothing for a line of another kind.
  template <typename Record>
  std::optional<Record> record_of(const text_line& line, int line_number, line_kind kind,
                                  Record (*parse)(const field_text&, const line_values&, std::time_t));
  // The alarm distance of a P line, metres; a malformed one ends the run.
  float distance_of_line(const text_line& line, int line_number) const;

  std::FILE* in_;
  std::FILE* error_;
  console& keyboard_;
  text_line line_;  // the one line buffer of every pass
  bool totals_shown_ = true;
  std::vector<model::waypoint> waypoints_;
  std::vector<int> waypoint_lines_;  // the W line of each waypoint
};

}  // namespace zentrek

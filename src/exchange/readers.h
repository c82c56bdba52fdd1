// Reading the exchange file into the model.  Positions come out in
// semicircles on the file's datum, as the lines hold them; whoever sends or
// writes them shifts them once from there.  Every fault is written to the
// error stream with its line number and ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "exchange/line_reader.h"
#include "exchange/text_fields.h"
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

// Tests the text after the three-character prefix column by column: the
// characters each field holds, then the values (a latitude of at most 90
// degrees, a longitude of at most 180, minutes below 60, a day of its month,
// hours 00 to 23, minutes and seconds 00 to 59), then that nothing but
// blanks follows the line's last field.
std::optional<line_fault> check_line(const char* text, line_kind kind);

// What check_line works out on its way and the parse of the same line takes
// up again rather than work out twice.
struct line_values {
  model::position where;      // semicircles, as semicircles_toward_zero gives them
  int month = 0;              // month_index of the date
  bool current_time = false;  // "Cur": the date is the clock's, its fields unread
  int64_t day = 0;            // the date's fields as field_text::number_at reads them
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  int64_t year = 0;
};

// check_line of the text after the prefix (its length as strlen gives it);
// values is filled when the line passes.
std::optional<line_fault> check_line(const field_text& line, line_kind kind, line_values& values);

// The column past the last field of a line that holds more than blanks
// after it (the line end aside), or nothing when the line ends in time.
inline std::optional<std::size_t> column_past_layout(const char* text, std::size_t length, std::size_t columns) {
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  for (std::size_t i = columns; i < length; ++i) {
    if (text[i] != ' ') return columns;
  }
  return std::nullopt;
}

// How many characters each kind of line holds at most, its prefix included.
constexpr std::size_t waypoint_line_columns = 100;
constexpr std::size_t track_line_columns = 52;
constexpr std::size_t proximity_line_columns = 23;  // "P  GRNWCH 01.0 alarm nm"
constexpr std::size_t route_line_columns = 26;      // "R  01 " and a comment of 20
constexpr std::size_t reference_line_columns = 9;   // "WR " and an identifier

// Ends the run, showing the line with the marker past its end, when the
// line is longer than columns (counted from the line's first character).
void refuse_long_line(std::FILE* err, const text_line& line, int line_number, std::size_t columns);

// Ends the run when the line reader had to cut the line: no line of the
// file is longer than 255 characters.
void refuse_cut_line(std::FILE* err, const text_line& line, int line_number);

// check_line; 0 when the line passes, 1 after writing the line, the marker
// and the message to err.
int validate_line(std::FILE* err, const char* text, int line_number, line_kind kind);

// What validate_line writes for a fault of text.
void write_line_fault(std::FILE* err, const char* text, const line_fault& fault, int line_number);

// The fields of a W line (text after the prefix) or a T line, with what
// check_line found in it (the line has passed); now is the computer's
// clock, read only for the "Cur" month.
model::waypoint parse_waypoint_line(const field_text& line, const line_values& values, std::time_t now);
model::track_point parse_track_line(const field_text& line, const line_values& values, std::time_t now);

// Copies width characters, upper-casing a-z; a CR, LF or NUL and all after it
// become blanks.  No terminator.
void copy_text_field(const char* source, char* destination, int width);

// The receiver time of a date text that begins at the month name; now for
// "Cur".
int month_index(const char* text);
uint32_t parse_date(const char* text, std::time_t now);

// The receiver time of a date's fields (month 0 = January, not "Cur"):
// fields out of range carry into the next larger unit; a year before 1900
// ends the run.
uint32_t receiver_time_of_fields(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second);

// The 6 identifier characters of a name as the W line holds them, filled
// with blanks.
std::array<char, 6> identifier_of(const std::string& name);

// The identifier of a WR or P line (columns 3 to 8), every character that
// cannot stand in an identifier read as a blank.
std::array<char, 6> reference_identifier(const text_line& line);

class exchange_reader {
 public:
  exchange_reader(std::FILE* in, std::FILE* error, console& keyboard);

  // One reading pass: from where the input stands to its end, each line
  // with its number, counting from 1 (a line longer than 255 characters
  // ends the run).  The input is then set back to
  // where the pass began, so that the next pass reads the same lines; when
  // it cannot be, the run ends with "\nSorry I have a file error\n".
  // each is called as each(const text_line& line, int line_number).
  template <typename Each>
  void each_line(Each&& each) {
    each_piece([&](const line_piece& piece, int line_number) { each(take(piece, line_number), line_number); });
  }

  // The datum of the file's last "D  " line, or datum when it has none.  A
  // number outside 0..101, or no number at all, ends the run.
  int file_datum(int datum);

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
    for (int line_number = 1; next_piece(blocks, piece, keyboard_); ++line_number) each(piece, line_number);
    pass_end(start);
  }

  // The piece copied into the line buffer; a line longer than 255
  // characters ends the run.
  const text_line& take(const line_piece& piece, int line_number);

  // Index of the waypoint with these 6 identifier characters; ends the run
  // when none has them.
  std::size_t find_waypoint(const std::array<char, 6>& identifier, int line_number) const;
  // False for an identical repeat of an earlier waypoint; ends the run for
  // the same identifier at another position.
  bool is_new_waypoint(const model::waypoint& w, int line_number) const;
  // What check_line found in a W or T line (after its prefix); a fault is
  // written and ends the run.
  line_values checked_values(const field_text& line, int line_number, line_kind kind) const;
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

// The passes of the exchange reader: the datum, W and T lines.
#include "exchange/reader.h"

#include <cstring>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "exchange/coordinate_field.h"
#include "exchange/line_check.h"
#include "exchange/line_fields.h"
#include "exchange/tables.h"
#include "exchange/text_fields.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "ground/shown_text.h"

namespace zentrek {

namespace {

// The length stops at the first NUL, so when a line holds a NUL byte inside, the fields end there
// even though text_line.length counts on past it.
field_text field_text_of(const char* text) { return field_text{text, std::strlen(text)}; }

}  // namespace

exchange_reader::exchange_reader(std::FILE* in, std::FILE* error, console& keyboard)
    : in_(in), error_(error), keyboard_(keyboard) {}

// A null input ends the run here, before a pass builds its blocks on it.
std::fpos_t exchange_reader::pass_start() {
  std::fpos_t start;
  if (in_ == nullptr || std::fgetpos(in_, &start) != 0) finish("\nSorry I have a file error\n");
  return start;
}

// Needed after every pass because the blocks read ahead of the line last given out. fsetpos also
// drops the end-of-file mark, so the next pass can read again.
void exchange_reader::pass_end(const std::fpos_t& start) {
  if (std::fsetpos(in_, &start) != 0) finish("\nSorry I have a file error\n");
}

// The reference is to the one shared buffer: the next take, or holds_records, overwrites it, so a
// caller must copy what it wants to keep.
const text_line& exchange_reader::take(const line_piece& piece) {
  copy_piece(piece, line_);
  return line_;
}

int exchange_reader::file_datum(int datum) {
  // Only datum lines are copied out.
  each_piece([&](const line_piece& piece, int line_number) {
    // Each datum line replaces the value of the one before, so the last one wins, but a bad number
    // in an earlier line still ends the run.
    if (!line_has_prefix(piece, "D  ")) return;
    const text_line& line = take(piece);
    // The number must be there: "D  AB" names no datum, it is not datum 0.
    const char* c = line.text.data() + 3;
    while (*c == ' ' || *c == '\t') ++c;
    // The sign is passed over only to find the digit. The number is read again from column 3, sign
    // included, so "D  -5" gets through this test and is refused below as negative.
    if (*c == '+' || *c == '-') ++c;
    if (*c < '0' || *c > '9') {
      std::fprintf(error_, "\n%sError datum at line %d is not a datum number 0 to 101",
                   shown_line(line.text.data()).c_str(), line_number);
      finish("\n");
    }
    const long number = read_datum_number(line.text.data() + 3);
    // A negative number names no datum either; it is refused with the same
    // message, which names the line.
    if (number < 0 || number >= datum_count) {
      std::fprintf(error_, "\n%sError datum at line %d is greater than 101", shown_line(line.text.data()).c_str(),
                   line_number);
      finish("\n");
    }
    datum = static_cast<int>(number);
  });
  return datum;
}

void exchange_reader::check_every_line() {
  // The work lies in each_piece, which runs refuse_joined_line on each piece before calling this
  // empty function.
  each_piece([](const line_piece&, int) {});
}

bool exchange_reader::holds_records() {
  // Looks only as far as the first record line, then puts the input back.
  const std::fpos_t start = pass_start();
  line_blocks blocks(in_);
  bool found = false;
  // found is tested before read_line, so no line after the first record line is taken or checked.
  // each_line has no such early stop.
  for (int line_number = 1; !found && read_line(blocks, line_, keyboard_); ++line_number) {
    // A record line run onto a note line is no note: it is a fault.
    refuse_joined_line(error_, line_.text.data(), line_.length, line_number);
    for (const char* prefix : {"W  ", "T  ", "R  ", "WR ", "P  "}) {
      if (line_.length >= 3 && std::memcmp(line_.text.data(), prefix, 3) == 0) found = true;
    }
  }
  std::clearerr(in_);
  pass_end(start);
  return found;
}

// Only name and position are compared: a repeat that differs elsewhere still counts as identical,
// and the first one read is kept.
bool exchange_reader::is_new_waypoint(const model::waypoint& w, int line_number) const {
  for (std::size_t i = 0; i < waypoints_.size(); ++i) {
    const model::waypoint& old = waypoints_[i];
    if (old.name != w.name) continue;
    if (old.where == w.where) return false;
    std::fprintf(error_,
                 "\n Error waypoint at line %d has the same ID as waypoint at line %d but not\n"
                 "the same lat long. Please correct",
                 line_number, waypoint_lines_[i]);
    finish("\n");
  }
  return true;
}

// Needs read_waypoints first. Names are compared in their blank-filled form, so "AB" is found by
// "AB" and four blanks.
std::size_t exchange_reader::find_waypoint(const std::array<char, 6>& identifier, int line_number) const {
  for (std::size_t i = 0; i < waypoints_.size(); ++i) {
    if (identifier_of(waypoints_[i].name) == identifier) return i;
  }
  std::fprintf(error_,
               "\nSorry but there is a error with waypoint at line %d\n possibly route/proximity "
               "waypoint but no waypoint \n",
               line_number);
  finish("\nError please correct\n");
}

template <typename Record>
std::optional<Record> exchange_reader::record_of(const text_line& line, int line_number, line_kind kind,
                                                Record (*parse)(const field_text&, const line_values&, std::time_t)) {
  if (!line_has_prefix(line, kind == line_kind::track ? "T  " : "W  ")) return std::nullopt;
  const field_text fields = field_text_of(line.text.data() + 3);
  const line_values values = checked_values(fields, line_number, kind);
  // The clock is asked only for a "Cur" date; otherwise parse gets 0 as its time.
  return parse(fields, values, values.current_time ? keyboard_.clock() : 0);
}

std::optional<model::waypoint> exchange_reader::waypoint_of(const text_line& line, int line_number) {
  return record_of(line, line_number, line_kind::waypoint, parse_waypoint_line);
}

std::optional<model::track_point> exchange_reader::track_point_of(const text_line& line, int line_number) {
  return record_of(line, line_number, line_kind::track, parse_track_line);
}

line_values exchange_reader::checked_values(const field_text& line, int line_number, line_kind kind) const {
  line_values values;
  if (const std::optional<line_fault> fault = check_line(line, kind, values)) {
    write_line_fault(error_, line.text, *fault, line_number);
    finish("\nError please correct\n");
  }
  return values;
}

const std::vector<model::waypoint>& exchange_reader::read_waypoints() {
  waypoints_.clear();
  waypoint_lines_.clear();
  each_line([&](const text_line& line, int line_number) {
    std::optional<model::waypoint> w = waypoint_of(line, line_number);
    // Repeats are dropped before the limit is tested, so with the table full a repeated W line
    // still passes and only a new waypoint ends the run.
    if (!w || !is_new_waypoint(*w, line_number)) return;
    if (waypoints_.size() == max_waypoints) finish("\nError too many Waypoints\n");
    waypoints_.push_back(std::move(*w));
    // Must grow together with waypoints_: is_new_waypoint uses one index for both to name the
    // earlier line.
    waypoint_lines_.push_back(line_number);
  });
  return waypoints_;
}

std::vector<model::track_point> exchange_reader::read_tracks() {
  std::vector<model::track_point> points;
  each_line([&](const text_line& line, int line_number) {
    std::optional<model::track_point> p = track_point_of(line, line_number);
    if (!p) return;
    // Tested before the point is added, so a file with exactly max_tracks points passes and the
    // next T line ends the run. Unlike waypoints, repeated points are kept and count.
    if (points.size() == max_tracks) finish("\nError too many tracks\n");
    points.push_back(*p);
  });
  return points;
}

}  // namespace zentrek

// W and T lines into waypoint_table and track_table.
#include <cstdio>
#include <cstring>

#include "driver/finish.h"
#include "driver/settings.h"
#include "input/coordinate_field.h"
#include "input/readers.h"
#include "input/text_fields.h"
#include "records/coordinates.h"

namespace zentrek {

namespace {

constexpr int identifier_width = 6;
constexpr int comment_width = 40;
// Counted from the text after the three-character prefix: 36 here is column 39 of the whole line.
constexpr int waypoint_date = 36;
constexpr int waypoint_comment = 57;
constexpr int track_date = 29;

// The length stops at the first NUL, so a NUL inside a line hides the columns after it; a line end
// still counts.
field_text field_text_of(const char* text) { return field_text{text, std::strlen(text)}; }

int32_t coordinate_semicircles(const field_text& line, const coordinate_field& field) {
  return degrees_to_semicircles(coordinate_degrees(line, field));
}

// The text from position on, or an empty text when the line ends before it.
const char* text_from(const field_text& line, std::size_t position) {
  return position <= line.length ? line.text + position : "";
}

}  // namespace

// Builds the magnitude first and applies the sign last: 12, 30 and 5000 with S give -(12 + 0.5 +
// 0.00833), about -12.50833. Letters other than S and W, in either case, leave the value positive.
long double coordinate_degrees(const field_text& line, const coordinate_field& field) {
  const long double d = static_cast<long double>(line.number_at(field.degrees));
  const long double m = static_cast<long double>(line.number_at(field.minutes));
  const long double f = static_cast<long double>(line.number_at(field.ten_thousandths));
  const long double value = d + m / 60 + (f / 10000) / 60;
  const char h = line.at(field.letter);
  return (h == 'S' || h == 's' || h == 'W' || h == 'w') ? -value : value;
}

// Does no checking of its own and returns 0 whatever the text holds, so validate_line must have
// passed it first. The caller fills in line_number.
int parse_waypoint_line(const char* text, waypoint_entry& entry) {
  const field_text line = field_text_of(text);
  for (int i = 0; i < identifier_width; ++i) entry.identifier[i] = line.at(i);
  entry.latitude = coordinate_semicircles(line, waypoint_columns.latitude);
  entry.longitude = coordinate_semicircles(line, waypoint_columns.longitude);
  entry.time = parse_date(text_from(line, waypoint_date));
  copy_text_field(text_from(line, waypoint_comment), entry.comment.data(), comment_width);
  return 0;
}

int parse_track_line(const char* text, track_entry& entry) {
  const field_text line = field_text_of(text);
  entry.latitude = coordinate_semicircles(line, track_columns.latitude);
  entry.longitude = coordinate_semicircles(line, track_columns.longitude);
  entry.time = parse_date(text_from(line, track_date));
  return 0;
}

int check_duplicate_waypoint(const waypoint_entry& entry, int earlier, int line_number) {
  const upload_tables& t = tables();
  for (int i = 0; i < earlier; ++i) {
    const waypoint_entry& old = t.waypoint_table[i];
    // All six characters are compared, blanks included. The table holds no identifier twice, so
    // the first match settles the answer.
    if (old.identifier != entry.identifier) continue;
    // Time and comment are not compared: a repeat that differs only there is dropped, and the
    // earlier entry's values stay.
    if (old.latitude == entry.latitude && old.longitude == entry.longitude) return 0;
    std::fprintf(settings().error,
                 "\n Error waypoint at line %d has the same ID as waypoint at line %d but not\n"
                 "the same lat long. Please correct",
                 line_number, old.line_number);
    finish("\n");
  }
  return 1;
}

// Compares exactly six bytes, so identifier needs no terminator but must have six readable
// characters. Only the first waypoint_count entries are searched, so the waypoint pass has to come
// before any route or proximity lookup.
int find_waypoint(const char* identifier, int line_number) {
  const upload_tables& t = tables();
  for (int i = 0; i < t.waypoint_count; ++i) {
    if (std::memcmp(t.waypoint_table[i].identifier.data(), identifier, identifier_width) == 0)
      return i;
  }
  std::fprintf(settings().error,
               "\nSorry but there is a error with waypoint at line %d\n possibly route/proximity "
               "waypoint but no waypoint \n",
               line_number);
  finish("\nError please correct\n");
}

// With width 5, "ab" and a line end become "AB" and three blanks. An empty source gives all
// blanks, which is how a line too short for a comment is stored.
void copy_text_field(const char* source, char* destination, int width) {
  for (int i = 0; i < width; ++i) {
    const char c = *source;
    if (c == '\r' || c == '\n' || c == '\0') {
      destination[i] = ' ';  // the source stays at the line end: blanks from here on
      continue;
    }
    destination[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    ++source;
  }
}

void read_waypoint_line(const text_line& line, int line_number) {
  if (!line_has_prefix(line, "W  ")) return;
  const char* text = line.text.data() + 3;
  // Validation precedes parsing because the parser takes its columns on trust.
  if (validate_line(text, line_number, line_kind::waypoint) != 0) finish("\nError please correct\n");

  waypoint_entry candidate;
  parse_waypoint_line(text, candidate);
  candidate.line_number = line_number;
  upload_tables& t = tables();
  // Tested before the capacity check, so an identical repeat is still dropped quietly when the
  // table is full instead of ending the run.
  if (check_duplicate_waypoint(candidate, t.waypoint_count, line_number) == 0) return;
  if (t.waypoint_count == max_waypoints) finish("\nError too many Waypoints\n");
  t.waypoint_table[t.waypoint_count++] = candidate;
}

// Unlike waypoints, track points are not compared with earlier ones: repeats are stored, in file
// order. new_track keeps its default of 0.
void read_track_line(const text_line& line, int line_number) {
  if (!line_has_prefix(line, "T  ")) return;
  const char* text = line.text.data() + 3;
  if (validate_line(text, line_number, line_kind::track) != 0) finish("\nError please correct\n");

  track_entry candidate;
  parse_track_line(text, candidate);
  upload_tables& t = tables();
  // Checked before storing, so the 1000th point fits and the next one ends the program.
  if (t.track_count == max_tracks) finish("\nError too many tracks\n");
  t.track_table[t.track_count++] = candidate;
}

}  // namespace zentrek

// Column-by-column test of a W or T line before it is parsed.  Positions
// count from the first character after the three-character prefix; a track
// line has every field 7 positions to the left of the waypoint line's.
#include <array>
#include <cstdio>
#include <cstring>

#include "datum/coordinates.h"
#include "exchange/coordinate_field.h"
#include "exchange/readers.h"
#include "exchange/text_fields.h"

namespace zentrek {

namespace {

// The positions of a waypoint line that must hold a decimal digit, in the
// order in which they are tested: latitude degrees, minutes and
// ten-thousandths, the same for the longitude, then day, hour, minute,
// second and year.
constexpr std::array<int, 29> digit_positions = {8,  9,  11, 12, 14, 15, 16, 17, 20, 21,
                                                 22, 24, 25, 27, 28, 29, 30, 40, 41, 43,
                                                 44, 46, 47, 49, 50, 52, 53, 54, 55};
constexpr int track_shift = 7;  // a track line has no identifier and blank

constexpr int latitude_letter = 7;
constexpr int longitude_letter = 19;
constexpr int month_position = 36;
constexpr int day_position = 40;
constexpr int hour_position = 43;
constexpr int minute_position = 46;
constexpr int second_position = 49;
constexpr int year_position = 52;
constexpr int identifier_width = 6;
constexpr int current_time_month = 12;  // "Cur"

bool identifier_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ' ';
}

}  // namespace

std::optional<line_fault> check_line(const char* text, line_kind kind) {
  const field_text line{text, std::strlen(text)};
  const int shift = kind == line_kind::track ? track_shift : 0;

  if (kind == line_kind::waypoint) {
    for (int i = 0; i < identifier_width; ++i) {
      const char c = line.at(i);
      if (c == ' ' && line.at(i + 1) != ' ')
        return line_fault{i, "| Spaces can only be at the end at LINE %d\n"};
      if (!identifier_char(c))
        return line_fault{i, "| ID must be in uppercase,number and - at LINE %dn"};
    }
  }

  const char north_south = line.at(latitude_letter - shift);
  if (std::strchr("NnSs", north_south) == nullptr || north_south == '\0')
    return line_fault{latitude_letter - shift, "| Error Should be N or S at LINE %d\n"};
  const char east_west = line.at(longitude_letter - shift);
  if (std::strchr("EeWw", east_west) == nullptr || east_west == '\0')
    return line_fault{longitude_letter - shift, "| Error Should be E or W at LINE %d\n"};

  for (const int position : digit_positions) {
    if (!line.digit_at(position - shift))
      return line_fault{position - shift, "| Error Should a numerical at LINE %d\n"};
  }

  const int month = month_position - shift;
  const char name[4] = {line.at(month), line.at(month + 1), line.at(month + 2), '\0'};
  if (month_index(name) == 13)
    return line_fault{month, "| Error be Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Cur at LINE %d\n"};

  // The values: positions that exist on the earth, times that exist on a
  // clock, days that the month has ("Cur" stands for now: its day and time
  // are not read).
  const coordinate_columns columns = coordinate_columns_of(kind);
  const struct {
    coordinate_field field;
    int highest;  // degrees
  } coordinates[] = {{columns.latitude, 90}, {columns.longitude, 180}};
  for (const auto& c : coordinates) {
    if (line.number_at(c.field.degrees) > c.highest)
      return line_fault{c.field.degrees, "| Error position out of range at LINE %d\n"};
    if (line.number_at(c.field.minutes) >= 60)
      return line_fault{c.field.minutes, "| Error minutes should be below 60 at LINE %d\n"};
    const long double degrees = coordinate_degrees(line, c.field);
    if (degrees > c.highest || degrees < -c.highest || !degrees_fit_semicircles(degrees))
      return line_fault{c.field.degrees, "| Error position out of range at LINE %d\n"};
  }
  const int month_number = month_index(name);
  if (month_number != current_time_month) {
    const int day = day_position - shift;
    const int64_t year = line.number_at(static_cast<std::size_t>(year_position - shift));
    const int64_t day_number = line.number_at(static_cast<std::size_t>(day));
    if (day_number < 1 || day_number > days_in_month(month_number, year))
      return line_fault{day, "| Error day is not in the month at LINE %d\n"};
    if (line.number_at(static_cast<std::size_t>(hour_position - shift)) > 23)
      return line_fault{hour_position - shift, "| Error hour should be 00 to 23 at LINE %d\n"};
    if (line.number_at(static_cast<std::size_t>(minute_position - shift)) > 59)
      return line_fault{minute_position - shift, "| Error minute should be 00 to 59 at LINE %d\n"};
    if (line.number_at(static_cast<std::size_t>(second_position - shift)) > 59)
      return line_fault{second_position - shift, "| Error second should be 00 to 59 at LINE %d\n"};
  }

  // Nothing may follow the last field but blanks: a line that goes on is
  // two lines run together (a line appended to a file whose last line has
  // no line end).
  const std::size_t columns_after_prefix =
      (kind == line_kind::track ? track_line_columns : waypoint_line_columns) - 3;
  if (const std::optional<std::size_t> past = column_past_layout(text, line.length, columns_after_prefix))
    return line_fault{static_cast<int>(*past), "| Error the line should end here at LINE %d\n"};
  return std::nullopt;
}

int validate_line(std::FILE* err, const char* text, int line_number, line_kind kind) {
  const std::optional<line_fault> fault = check_line(text, kind);
  if (!fault) return 0;
  // The line, a marker line with the "|" of the message in the fault's
  // column, and the message with the line number.
  std::fprintf(err, "%s\n", text);
  for (int i = 0; i < fault->position; ++i) std::fputc(' ', err);
  std::fprintf(err, fault->message, line_number);
  return 1;
}

}  // namespace zentrek

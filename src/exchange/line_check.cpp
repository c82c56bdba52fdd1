// Column-by-column test of a W or T line before it is parsed.  Positions
// count from the first character after the three-character prefix; a track
// line has every field 7 positions to the left of the waypoint line's.
#include "exchange/line_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "datum/coordinates.h"
#include "exchange/coordinate_field.h"
#include "exchange/dates.h"
#include "exchange/line_fields.h"
#include "exchange/text_fields.h"
#include "ground/calendar.h"
#include "ground/ending.h"
#include "ground/shown_text.h"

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
constexpr int no_month = 13;

bool identifier_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ' ';
}

constexpr int last_digit_position() {
  int last = 0;
  for (const int position : digit_positions) last = position > last ? position : last;
  return last;
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Every one of digit_positions (shifted) holds a digit; the text reaches
// past the last of them.
template <int shift, std::size_t... I>
bool all_digits(const char* text, std::index_sequence<I...>) {
  return (is_digit(text[digit_positions[I] - shift]) && ...);
}

// The first position (in digit_positions' order, shifted) that does not
// hold a decimal digit, or -1 when all do.
template <int shift>
int first_non_digit(const field_text& line) {
  constexpr std::size_t last = static_cast<std::size_t>(last_digit_position() - shift);
  // When every position lies inside the text all are looked at together,
  // and one by one only when one fails.
  if (line.length > last && all_digits<shift>(line.text, std::make_index_sequence<digit_positions.size()>{}))
    return -1;
  for (const int position : digit_positions) {
    if (!line.digit_at(static_cast<std::size_t>(position - shift))) return position - shift;
  }
  return -1;
}

// One of the two letters of a hemisphere, in either case.
bool hemisphere_letter(char c, char one, char other) {
  return c == one || c == other || c == one - 'A' + 'a' || c == other - 'A' + 'a';
}

// check_line of one kind of line: every position is known as the code is
// compiled.
template <line_kind kind>
std::optional<line_fault> check_fields(const field_text& line, line_values& values) {
  constexpr int shift = kind == line_kind::track ? track_shift : 0;

  if constexpr (kind == line_kind::waypoint) {
    for (int i = 0; i < identifier_width; ++i) {
      const char c = line.at(i);
      if (c == ' ' && line.at(i + 1) != ' ')
        return line_fault{i, "| Spaces can only be at the end at LINE %d\n"};
      if (!identifier_char(c))
        return line_fault{i, "| ID must be in uppercase,number and - at LINE %dn"};
    }
  }

  if (!hemisphere_letter(line.at(latitude_letter - shift), 'N', 'S'))
    return line_fault{latitude_letter - shift, "| Error Should be N or S at LINE %d\n"};
  if (!hemisphere_letter(line.at(longitude_letter - shift), 'E', 'W'))
    return line_fault{longitude_letter - shift, "| Error Should be E or W at LINE %d\n"};

  if (const int position = first_non_digit<shift>(line); position >= 0)
    return line_fault{position, "| Error Should a numerical at LINE %d\n"};

  const int month = month_position - shift;
  const char name[4] = {line.at(month), line.at(month + 1), line.at(month + 2), '\0'};
  const int month_number = month_index(name);
  if (month_number == no_month)
    return line_fault{month, "| Error be Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Cur at LINE %d\n"};

  // The values: positions that exist on the earth, times that exist on a
  // clock, days that the month has ("Cur" stands for now: its day and time
  // are not read).
  constexpr coordinate_columns columns = coordinate_columns_of(kind);
  const struct {
    coordinate_field field;
    int highest;  // degrees
    int32_t* semicircles;
  } coordinates[] = {{columns.latitude, 90, &values.where.latitude}, {columns.longitude, 180, &values.where.longitude}};
  const auto number = [&](int position) { return line.number_at(static_cast<std::size_t>(position)); };
  for (const auto& c : coordinates) {
    const int64_t whole_degrees = number(c.field.degrees);
    if (whole_degrees > c.highest)
      return line_fault{c.field.degrees, "| Error position out of range at LINE %d\n"};
    const int64_t minutes = number(c.field.minutes);
    if (minutes >= 60)
      return line_fault{c.field.minutes, "| Error minutes should be below 60 at LINE %d\n"};
    const long double degrees =
        coordinate_degrees(whole_degrees, minutes, number(c.field.ten_thousandths), line.at(c.field.letter));
    // One product for the range of the semicircles and their value.
    const std::optional<int32_t> semicircles =
        degrees > c.highest || degrees < -c.highest ? std::nullopt : fitting_semicircles(degrees);
    if (!semicircles) return line_fault{c.field.degrees, "| Error position out of range at LINE %d\n"};
    *c.semicircles = *semicircles;
  }
  if (month_number != current_time_month) {
    const int day = day_position - shift;
    values.year = number(year_position - shift);
    values.day = number(day);
    if (values.day < 1 || values.day > calendar::days_in_month(values.year, month_number + 1))
      return line_fault{day, "| Error day is not in the month at LINE %d\n"};
    values.hour = number(hour_position - shift);
    if (values.hour > 23)
      return line_fault{hour_position - shift, "| Error hour should be 00 to 23 at LINE %d\n"};
    values.minute = number(minute_position - shift);
    if (values.minute > 59)
      return line_fault{minute_position - shift, "| Error minute should be 00 to 59 at LINE %d\n"};
    values.second = number(second_position - shift);
    if (values.second > 59)
      return line_fault{second_position - shift, "| Error second should be 00 to 59 at LINE %d\n"};
  }

  // The date is the receiver's 32-bit seconds written out, so it holds
  // 1989-12-31 00:00:00 to 2126-02-06 06:28:15 (a year before 1900 is the
  // date reader's to refuse).
  if (month_number != current_time_month && values.year > 2126)
    return line_fault{year_position - shift, "| Error date should be Dec 31 1989 to Feb 06 2126 at LINE %d\n"};
  if (month_number != current_time_month && values.year >= 1900) {
    const int64_t seconds = calendar::days_from_civil(values.year, month_number + 1, values.day) * 86400 +
                            values.hour * 3600 + values.minute * 60 + values.second;
    if (seconds < calendar::receiver_epoch_since_1970 || seconds > calendar::receiver_last_since_1970)
      return line_fault{year_position - shift, "| Error date should be Dec 31 1989 to Feb 06 2126 at LINE %d\n"};
  }
  values.month = month_number;
  values.current_time = month_number == current_time_month;
  return std::nullopt;
}

// The first column (of the whole line) past the last field a W, T or P
// line's reader takes: the W line's year (its comment is free text, which
// may be missing), the T line's year, the P line's distance.
constexpr std::size_t waypoint_year_end = 59;
constexpr std::size_t track_year_end = 52;
constexpr std::size_t proximity_distance_end = 14;

// The identifier field of a W or P line (text after the prefix) as the W
// line's check takes it.
bool identifier_passes(const field_text& line) {
  for (int i = 0; i < identifier_width; ++i) {
    const char c = line.at(i);
    if (!identifier_char(c) || (c == ' ' && line.at(i + 1) != ' ')) return false;
  }
  return true;
}

// A P line's text after its distance, as the writer puts it.
constexpr std::string_view proximity_tail = " alarm nm";

// A whole line of the kind its prefix names starts at text: a W or T line
// whose every field passes the line check, or a P line as the writer lays
// it out: an identifier, the blank after it, a distance of two digits, a
// point and one digit, and " alarm nm".  A user's "see P  NORTH  01.5 KM"
// is free text.
bool proximity_tail_at(const field_text& rest, std::size_t at) {
  for (std::size_t i = 0; i < proximity_tail.size(); ++i)
    if (rest.at(at + i) != proximity_tail[i]) return false;
  return true;
}

bool whole_line_at(const char* text, std::size_t length) {
  if (length < 3 || text[1] != ' ' || text[2] != ' ') return false;
  const field_text rest{text + 3, length - 3};
  line_values values;
  switch (text[0]) {
    case 'W': return !check_fields<line_kind::waypoint>(rest, values);
    case 'T': return !check_fields<line_kind::track>(rest, values);
    case 'P':
      return identifier_passes(rest) && rest.at(6) == ' ' && rest.digit_at(7) && rest.digit_at(8) &&
             rest.at(9) == '.' && rest.digit_at(10) && proximity_tail_at(rest, 11);
    default: return false;
  }
}

}  // namespace

std::optional<std::size_t> joined_line_column(const char* text, std::size_t length) {
  // A line of the three kinds may hold another only past its own fields
  // (a 5-character identifier ending in T, with the blanks after it, begins
  // what looks like a T line); any other line from its second column on.
  std::size_t first = 1;
  if (length >= 3 && text[1] == ' ' && text[2] == ' ') {
    if (text[0] == 'W') first = waypoint_year_end;
    if (text[0] == 'T') first = track_year_end;
    if (text[0] == 'P') first = proximity_distance_end;
  }
  for (std::size_t column = first; column + 3 <= length; ++column) {
    const char c = text[column];
    if ((c == 'W' || c == 'T' || c == 'P') && whole_line_at(text + column, length - column)) return column;
  }
  return std::nullopt;
}

void refuse_joined_line(std::FILE* err, const char* text, std::size_t length, int line_number) {
  const std::optional<std::size_t> column = joined_line_column(text, length);
  if (!column) return;
  // The line as read (its own line end makes an empty line after it), the
  // marker under the column where the second line begins, the message.
  const std::string shown = shown_line(std::string_view(text, length));
  std::fwrite(shown.data(), 1, shown.size(), err);
  std::fputc('\n', err);
  for (std::size_t i = 0; i < *column; ++i) std::fputc(' ', err);
  std::fprintf(err, "| Error a line end is missing before this column at LINE %d\n", line_number);
  finish("\nError please correct\n");
}

std::optional<line_fault> check_line(const char* text, line_kind kind) {
  line_values values;
  return check_line(field_text{text, std::strlen(text)}, kind, values);
}

std::optional<line_fault> check_line(const field_text& line, line_kind kind, line_values& values) {
  return kind == line_kind::track ? check_fields<line_kind::track>(line, values)
                                  : check_fields<line_kind::waypoint>(line, values);
}

void write_line_fault(std::FILE* err, const char* text, const line_fault& fault, int line_number) {
  // The line, a marker line with the "|" of the message in the fault's
  // column, and the message with the line number.
  std::fprintf(err, "%s\n", shown_line(text).c_str());
  for (int i = 0; i < fault.position; ++i) std::fputc(' ', err);
  std::fprintf(err, fault.message, line_number);
}

int validate_line(std::FILE* err, const char* text, int line_number, line_kind kind) {
  const std::optional<line_fault> fault = check_line(text, kind);
  if (!fault) return 0;
  write_line_fault(err, text, *fault, line_number);
  return 1;
}

}  // namespace zentrek

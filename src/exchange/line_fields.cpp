// The fields of checked W and T lines, identifiers, and the refusal of a
// line longer than its layout.
#include "exchange/line_fields.h"

#include <cstring>
#include <string>

#include "exchange/dates.h"
#include "exchange/line_check.h"
#include "ground/ending.h"

namespace zentrek {

namespace {

constexpr int highest_route_number = 20;
constexpr int route_comment_width = 20;


constexpr int identifier_width = 6;
constexpr int comment_width = 40;
// Date and comment columns count from the first character after the three-character prefix, so 36
// here is column 39 of the whole line. A track line has no identifier and blank, which puts its
// date 7 columns earlier, at 29.
constexpr int waypoint_date = 36;
constexpr int waypoint_comment = 57;
constexpr int track_date = 29;

// The text from position on, or an empty text when the line ends before it.
const char* text_from(const field_text& line, std::size_t position) {
  // A position equal to the length yields the terminator itself, which reads as an empty text just
  // as "" does.
  return position <= line.length ? line.text + position : "";
}

// A fixed-width field's characters without the blanks that fill it.
std::string trimmed(const char* field, std::size_t width) {
  // Blanks are dropped from the right only; a field of nothing but blanks becomes an empty string.
  std::size_t n = width;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

// The date field at position of a line that passed check_line (which has
// made sure that the receiver's seconds hold it).
model::utc_seconds date_of_line(const field_text& line, std::size_t position, const line_values& values,
                                std::time_t now) {
  // For "Cur" the check leaves day, time and year at 0, so the date has to come from now;
  // parse_date reads the month name again and returns before the other fields. Any other month
  // uses the numbers the check has already read.
  const uint32_t receiver_time =
      values.current_time
          ? parse_date(text_from(line, position), now)
          : receiver_time_of_fields(values.year, values.month, values.day, values.hour, values.minute, values.second);
  return *model::utc_of_receiver_seconds(receiver_time, model::receiver_no_time::none);
}

// Lower-case letters are not in the set, so reference_identifier turns them into blanks rather
// than into capitals.
bool reference_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

}  // namespace

std::array<char, 6> identifier_of(const std::string& name) {
  std::array<char, 6> id;
  id.fill(' ');
  // A name longer than six characters is cut; a shorter one keeps the blanks filled in above.
  std::memcpy(id.data(), name.data(), name.size() < id.size() ? name.size() : id.size());
  return id;
}

long double coordinate_degrees(int64_t degrees, int64_t minutes, int64_t ten_thousandths, char letter) {
  const long double d = static_cast<long double>(degrees);
  const long double m = static_cast<long double>(minutes);
  const long double f = static_cast<long double>(ten_thousandths);
  // With 47, 30 and 5000 this is 47 + 0.5 + 0.5 / 60, about 47.50833; the letter S makes it
  // -47.50833.
  const long double value = d + m / 60 + (f / 10000) / 60;
  return (letter == 'S' || letter == 's' || letter == 'W' || letter == 'w') ? -value : value;
}

model::waypoint parse_waypoint_line(const field_text& line, const line_values& values, std::time_t now) {
  model::waypoint w;
  char identifier[identifier_width];
  for (int i = 0; i < identifier_width; ++i) identifier[i] = line.at(i);
  w.name = trimmed(identifier, identifier_width);
  w.where = values.where;
  w.time = date_of_line(line, waypoint_date, values, now);
  char comment[comment_width];
  // A W line may end at its year: the source is then empty, all 40 characters become blanks and
  // the trimmed comment is empty.
  copy_text_field(text_from(line, waypoint_comment), comment, comment_width);
  w.comment = trimmed(comment, comment_width);
  return w;
}

model::track_point parse_track_line(const field_text& line, const line_values& values, std::time_t now) {
  model::track_point p;
  p.where = values.where;
  p.time = date_of_line(line, track_date, values, now);
  return p;
}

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

std::array<char, 6> reference_identifier(const text_line& line) {
  std::array<char, 6> identifier{};
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const std::size_t column = 3 + i;
    // A line that ends inside the identifier is filled up with blanks, so nothing past its length
    // is read.
    const unsigned char c = column < line.length ? static_cast<unsigned char>(line.text[column]) : ' ';
    identifier[i] = reference_char(c) ? static_cast<char>(c) : ' ';
  }
  return identifier;
}

std::optional<route_being_read> parse_route_header(std::FILE* err, const char* text, int line_number,
                                                   const std::vector<route_being_read>& earlier) {
  const field_text line{text, std::strlen(text)};
  for (int position = 0; position < 2; ++position) {
    if (!line.digit_at(position)) {
      std::fprintf(err, "%s\n", text);
      for (int i = 0; i < position; ++i) std::fputc(' ', err);
      std::fprintf(err, "| Must be numerical at  LINE %d\n", line_number);
      return std::nullopt;
    }
  }
  // Both characters are known to be digits here, so "07" gives 7 and the result lies between 0 and
  // 99.
  const int number = 10 * (text[0] - '0') + (text[1] - '0');
  if (number > highest_route_number) {
    std::fprintf(err, "%s\n", text);
    std::fprintf(err, "| Route number to big at LINE %d\n", line_number);
    return std::nullopt;
  }
  // Only routes the caller has already put into earlier are compared; the new one is not added
  // here.
  for (const route_being_read& r : earlier) {
    if (r.route.number == number) {
      std::fprintf(err, "\n route at LINE %d has the same route number as route at LINE %d\n", line_number,
                   r.line_number);
      return std::nullopt;
    }
  }
  route_being_read r;
  r.route.number = static_cast<uint8_t>(number);
  char comment[route_comment_width];
  // The character after the two digits is skipped untested. With only two characters, text + 3
  // would lie past the terminator, hence the length test.
  copy_text_field(line.length >= 3 ? text + 3 : "", comment, route_comment_width);
  std::size_t n = route_comment_width;
  while (n > 0 && comment[n - 1] == ' ') --n;
  r.route.comment = std::string(comment, n);
  r.line_number = line_number;
  return r;
}

}  // namespace zentrek

#include "exchange/writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datum/coordinates.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "ground/shown_text.h"
#include "layouts/shorten.h"
#include "model/characters.h"

namespace zentrek {

namespace {

constexpr std::size_t identifier_width = 6;
constexpr std::size_t comment_width = 40;
constexpr std::size_t route_comment_width = 20;
constexpr std::size_t product_text_length = 14;
constexpr std::size_t version_text_length = 7;

// The first n bytes of text as the destination takes them: in a file a
// line end becomes a blank (no line can be forged); on a terminal every
// byte of a control character shows as "?" (no escape reaches it).  The
// length stays n.
std::string field_text(const std::string& text, std::size_t n, text_destination to) {
  if (to == text_destination::terminal) return shown_text_same_length(std::string_view(text).substr(0, n));
  std::string out(text, 0, n);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// text in exactly width bytes: cut, or filled with blanks.
void write_field(std::FILE* out, const std::string& text, std::size_t width, text_destination to) {
  const std::size_t n = text.size() < width ? text.size() : width;
  const std::string shown = field_text(text, n, to);
  std::fwrite(shown.data(), 1, n, out);
  static constexpr char blanks[] = "                                        ";
  for (std::size_t left = width - n; left > 0;) {
    const std::size_t part = std::min(left, sizeof blanks - 1);
    std::fwrite(blanks, 1, part, out);
    left -= part;
  }
}

// The same into a line being put together; returns the end.
char* put_field(char* out, const std::string& text, std::size_t width, text_destination to) {
  const std::size_t n = text.size() < width ? text.size() : width;
  const std::string shown = field_text(text, n, to);
  std::memcpy(out, shown.data(), n);
  std::memset(out + n, ' ', width - n);
  return out + width;
}

// The 24 characters of the date field: the receiver's seconds written out
// (none gives 0, Sun Dec 31 00:00:00 1989).  The readers refuse a time the
// field cannot hold before it comes here.
char* put_date(char* out, const std::optional<model::utc_seconds>& time) {
  const std::optional<uint32_t> receiver_time = time ? model::receiver_seconds_of_utc(*time) : uint32_t{0};
  if (!receiver_time)
    finish("\nA time before Dec 31 1989 or after Feb 06 2126 06:28:15 cannot be written in an exchange file\n");
  const std::array<char, 25> text = format_date(*receiver_time);
  std::memcpy(out, text.data(), 24);
  return out + 24;
}

// The distance that reading the P line "dd.d" back stores: tenths / 10 times
// 1852.0 in double, held as a float (both steps cut toward zero under the
// program's rounding).
float distance_of_tenths(long tenths) {
  const double nautical_miles = static_cast<double>(tenths) / 10.0;
  return static_cast<float>(nautical_miles * 1852.0);
}

// How many characters a name holds: its bytes for a receiver's, its UTF-8
// characters for a GPX file's.
std::size_t characters_of(const std::string& name, layouts::text_source texts) {
  if (texts == layouts::text_source::unit_bytes) return name.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < name.size(); ++n) {
    const std::size_t length = model::utf8_sequence_length(name, i);
    i += length == 0 ? 1 : length;
  }
  return n;
}

// Coordinates of the position record, radians to degrees.
double radians_to_degrees(double radians) {
  const long double semicircles = static_cast<long double>(radians) * semicircles_per_radian;
  return static_cast<double>(semicircles / semicircle_scale());
}

// A position that the coordinate fields can show (a broken record could
// carry NaN or huge values, whose conversion to digits is undefined).
bool showable(double radians) { return std::isfinite(radians) && std::fabs(radians) < 1000.0; }

}  // namespace

long proximity_tenths(float distance) {
  const float q = static_cast<float>(distance / 1852.0);
  if (!std::isfinite(q) || std::fabs(q) > 1.0e8f) return 0;
  long whole = static_cast<long>(q);
  long tenths = static_cast<long>(std::floor((q - static_cast<double>(whole)) * 10));
  if (tenths >= 10) {
    tenths -= 10;
    whole += 1;
  }
  long total = whole * 10 + tenths;
  // The truncation alone turns most distances that an upload of a P line
  // produced into the tenth below (00.3 is stored as 555.59998 m and would
  // come back 00.2): a distance that is exactly what reading the next tenth
  // up stores is written as that tenth.
  if (distance_of_tenths(total + 1) == distance) total += 1;
  return total;
}

text_destination destination_of(std::FILE* out) {
  return isatty(fileno(out)) == 1 ? text_destination::terminal : text_destination::file;
}

void write_waypoint_line(std::FILE* out, const model::waypoint& w, int datum, text_destination to) {
  // The whole line is put together first and goes out in one write.
  char line[4 + identifier_width + 1 + 32 + 1 + 24 + 1 + comment_width];
  char* p = line;
  std::memcpy(p, "\nW  ", 4);
  p = put_field(p + 4, w.name, identifier_width, to);
  *p++ = ' ';
  p += format_position(p, w.where.latitude, w.where.longitude, datum);
  *p++ = ' ';
  p = put_date(p, w.time);
  *p++ = ' ';
  p = put_field(p, w.comment, comment_width, to);
  std::fwrite(line, 1, static_cast<std::size_t>(p - line), out);
}

void write_track_line(std::FILE* out, const model::track_point& p, int datum) {
  char line[3 + 32 + 1 + 24 + 1];
  char* at = line;
  std::memcpy(at, "T  ", 3);
  at += 3;
  at += format_position(at, p.where.latitude, p.where.longitude, datum);
  *at++ = ' ';
  at = put_date(at, p.time);
  *at++ = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(at - line), out);
}

exchange_writer::~exchange_writer() { write_held(false); }

void exchange_writer::end() { write_held(true); }

namespace {

// True for a name an upload reads back as it stands: at most 6 upper-case
// letters, digits and hyphens, blanks only after them.
bool is_exchange_identifier(const std::string& name) {
  if (name.size() > identifier_width) return false;
  const std::size_t blanks = name.find(' ');
  if (blanks != std::string::npos && name.find_first_not_of(' ', blanks) != std::string::npos) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min(blanks, name.size())),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::string exchange_writer::identifier_here(const std::string& name) {
  // A receiver's identifier of up to 6 bytes is written as the unit sent
  // it; a GPX file's name only when it already is an identifier.
  const bool as_it_stands = texts_ == layouts::text_source::unit_bytes ? name.size() <= identifier_width
                                                                       : is_exchange_identifier(name);
  if (as_it_stands) {
    identifiers_.insert(name);
    return name;
  }
  if (out_ == file_) {
    // From here on the lines wait in memory until every name is known.
    std::fflush(file_);
    out_ = open_memstream(&held_, &held_size_);
    if (out_ == nullptr) out_ = file_;
  }
  const auto [known, added] = long_index_.emplace(name, long_names_.size());
  if (added) {
    long_names_.push_back(name);
    if (characters_of(name, texts_) > identifier_width) ++longer_names_;
  }
  if (out_ == file_) {
    // No memory to hold the lines: the identifier unique among the names
    // seen so far.
    return shortened_identifiers(false)[known->second];
  }
  places_.push_back({std::ftell(out_) + 4, known->second});  // after "\nW  " or "\nP  "
  return std::string(identifier_width, ' ');
}

model::waypoint exchange_writer::with_identifier(const model::waypoint& w) {
  model::waypoint written = w;
  written.name = identifier_here(w.name);
  written.comment = unit_text(w.comment);
  return written;
}

std::string exchange_writer::unit_text(const std::string& text) const {
  return texts_ == layouts::text_source::utf8 ? model::latin1_or_base_letters(text) : text;
}

std::vector<std::string> exchange_writer::shortened_identifiers(bool may_stop) const {
  std::unordered_set<std::string> taken = identifiers_;
  std::unordered_map<std::string, std::size_t> last_number;  // per shortened form
  std::vector<std::string> identifiers;
  identifiers.reserve(long_names_.size());
  constexpr std::size_t highest_number = 999999;  // six digits fill the field
  for (const std::string& name : long_names_) {
    if (may_stop && keyboard_ != nullptr && identifiers.size() % 4096 == 4095) {
      check_interrupt(*keyboard_);
      if (keyboard_->key_waiting()) finish(stop_text(*keyboard_));
    }
    // Upper-case letters, digits and hyphens, as an upload reads them back;
    // a number at the end keeps the identifier apart from every other.
    const std::string fitted = layouts::fit_text(name, layouts::exchange_identifier, texts_);
    std::string identifier = fitted;
    if (identifier.empty() || taken.count(identifier) != 0) {
      std::size_t& n = last_number[fitted];
      do {
        ++n;
        const std::string number = std::to_string(n);
        identifier = fitted.substr(0, identifier_width - std::min(identifier_width, number.size())) + number;
      } while (taken.count(identifier) != 0 && n < highest_number);
    }
    taken.insert(identifier);
    identifiers.push_back(std::move(identifier));
  }
  return identifiers;
}

void exchange_writer::tell_changed_names(std::FILE* error) const {
  if (shortened_names() > 0) {
    std::fprintf(error,
                 "%d names longer than the 6 characters of the exchange file were shortened; a .gpx file keeps "
                 "them whole\n",
                 shortened_names());
  }
  if (changed_names() > 0) {
    std::fprintf(error,
                 "%d names were written in the exchange file's A-Z, 0-9 and - (small letters as capitals); a "
                 ".gpx file keeps them whole\n",
                 changed_names());
  }
}

void exchange_writer::write_held(bool may_stop) {
  if (out_ == file_) return;
  const std::vector<std::string> identifiers = shortened_identifiers(may_stop);
  std::fclose(out_);  // held_ and held_size_ now hold every line
  out_ = file_;
  for (const identifier_place& place : places_) {
    const std::string& identifier = identifiers[place.name];
    std::memcpy(held_ + place.offset, identifier.data(), std::min(identifier.size(), identifier_width));
  }
  std::fwrite(held_, 1, held_size_, file_);
  std::free(held_);
  held_ = nullptr;
  held_size_ = 0;
  places_.clear();
}

void exchange_writer::close_waypoint_line() {
  if (waypoint_line_open_) std::fputc('\n', out_);
  waypoint_line_open_ = false;
}

void exchange_writer::write_waypoint(const model::waypoint& w) {
  // The identifier first: it may turn out_ to the held lines, and the line
  // must go where its identifier's place was counted.
  const model::waypoint written = with_identifier(w);
  write_waypoint_line(out_, written, datum_, to_);
  waypoint_line_open_ = true;
}

void exchange_writer::product(const model::product_record& p) {
  close_waypoint_line();
  // The description is a NUL-terminated text of which the line keeps the
  // first characters.
  const std::size_t n = p.description.size() < product_text_length ? p.description.size() : product_text_length;
  std::fwrite(field_text(p.description, n, to_).data(), 1, n, out_);
  std::fputc('\n', out_);
}

void exchange_writer::version(const model::version_record& v) {
  close_waypoint_line();
  std::fputs("Ver. ", out_);
  std::string text = v.text.substr(0, version_text_length);
  text.resize(version_text_length, '\0');  // NUL-filled, as the record is
  std::fwrite(field_text(text, version_text_length, to_).data(), 1, version_text_length, out_);
  std::fputc('\n', out_);
}

void exchange_writer::proximity(const model::proximity_waypoint& p) {
  model::waypoint w = with_identifier(p.point);
  write_waypoint_line(out_, w, datum_);
  waypoint_line_open_ = false;
  w.name = identifier_here(p.point.name);
  std::fputs("\nP  ", out_);
  write_field(out_, w.name, identifier_width, to_);
  long tenths = 0;
  if (p.point.proximity) {
    // The field holds 00.0 to 99.9 nautical miles; a distance outside it is
    // written as the end it lies beyond, so that the line still reads back.
    constexpr long most_tenths = 999;
    const float distance = *p.point.proximity;
    const double miles = static_cast<double>(distance) / 1852.0;
    bool fitted = true;
    if (std::isnan(distance) || distance < 0) {
      fitted = false;
    } else if (miles >= 100.0) {
      tenths = most_tenths;
      fitted = false;
    } else {
      tenths = proximity_tenths(distance);
      if (tenths < 0 || tenths > most_tenths) {
        tenths = tenths < 0 ? 0 : most_tenths;
        fitted = false;
      }
    }
    if (!fitted && error_ != nullptr) {
      std::fprintf(error_, "\nThe alarm distance of %s, %.1f nm, does not fit the P line: written as %02ld.%01ld\n",
                   shown_text(p.point.name).c_str(), miles, tenths / 10, tenths % 10);
    }
  }
  std::fprintf(out_, " %02ld.%01ld alarm nm\n", tenths / 10, tenths % 10);
}

void exchange_writer::route_header(const model::route& r) {
  if (current_route_ >= 0) {
    std::fprintf(out_, "\nE  %02d\n", current_route_);
    waypoint_line_open_ = false;
  }
  close_waypoint_line();
  std::fputs("Route Data\n", out_);
  // A header without a number (D202 names its route instead) is numbered
  // by its place in the transfer, so that an upload can tell the routes apart.
  ++routes_seen_;
  const int number = r.number ? *r.number : routes_seen_;
  std::fprintf(out_, "R  %02d ", number);
  current_route_ = number == 255 ? -1 : number;  // 255 stands for "no route" in the writer's count
  if (r.comment) write_field(out_, unit_text(*r.comment), route_comment_width, to_);
  std::fputc('\n', out_);
}

void exchange_writer::route_point(const model::route_point& p) { write_waypoint(p.point); }

void exchange_writer::routes_end() {
  if (current_route_ >= 0) {
    std::fprintf(out_, "\nE  %02d  End of Route data\n", current_route_);
    waypoint_line_open_ = false;
  }
}

void exchange_writer::clock(const model::clock_reading& c) {
  close_waypoint_line();
  std::fprintf(out_, "GPS Clock %d/%d/%d %02d:%02d:%02d\n", c.day, c.month, c.year, c.hour & 0xFF, c.minute,
               c.second);
}

void exchange_writer::track_point(const model::track_point& p, bool) {
  // A point without a position (a fitness unit's heart rate alone) has no
  // place in the file.
  if (!has_position(p)) return;
  close_waypoint_line();
  write_track_line(out_, p, datum_);
}

void exchange_writer::waypoint(const model::waypoint& w) { write_waypoint(w); }

void exchange_writer::position(const model::position_fix& f) {
  if (f.latitude == last_latitude_ || f.longitude == last_longitude_) return;
  if (!showable(f.latitude) || !showable(f.longitude)) return;
  last_latitude_ = f.latitude;
  last_longitude_ = f.longitude;
  std::fputs(format_coordinate(radians_to_degrees(f.latitude), axis::latitude).data(), out_);
  std::fputc(' ', out_);
  std::fputs(format_coordinate(radians_to_degrees(f.longitude), axis::longitude).data(), out_);
  std::fputs(" \t", out_);
  std::fputs(format_calendar_date(f.received_at).data(), out_);
  std::fputs("\n\n", out_);
}

void exchange_writer::bad_frame() {
  std::fputc('\n', out_);
  waypoint_line_open_ = false;
}

}  // namespace zentrek

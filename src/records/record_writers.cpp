#include "records/record_writers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "driver/settings.h"
#include "link/packet.h"
#include "records/coordinates.h"

namespace zentrek {

namespace {

// The position line writes a position only when both halves changed.
struct last_position {
  double latitude = 0.0;   // radians
  double longitude = 0.0;  // radians
};
last_position last_written;

// Buffer sizes, type and size bytes included, as far as the writers read.
constexpr std::size_t waypoint_bytes = 62;
constexpr std::size_t proximity_bytes = 65;
constexpr std::size_t route_header_bytes = 24;
constexpr std::size_t track_bytes = 16;
constexpr std::size_t clock_bytes = 15;
constexpr std::size_t product_bytes = 21;
constexpr std::size_t version_bytes = 10;
constexpr std::size_t position_bytes = 19;

constexpr std::size_t product_text_length = 14;

// Copies a received record into a zeroed buffer: what the record does not
// supply reads as zero, never as the bytes of an earlier frame, and the
// checksum of a short record does not become one of its fields.
template <std::size_t N>
void copy_received(const received_record& record, uint8_t (&buffer)[N]) {
  std::memset(buffer, 0, N);
  const std::size_t copied = unstuff_copy(record.frame, record.end, buffer, N);
  const std::size_t supplied = copied >= 2 ? 2 + static_cast<std::size_t>(buffer[1]) : copied;
  if (supplied < copied) std::memset(buffer + supplied, 0, N - supplied);
}

uint32_t u32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t i32_at(const uint8_t* p) { return static_cast<int32_t>(u32_at(p)); }
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float float_at(const uint8_t* p) {
  const uint32_t bits = u32_at(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
double double_at(const uint8_t* p) {
  const uint64_t bits = static_cast<uint64_t>(u32_at(p)) | static_cast<uint64_t>(u32_at(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void write_bytes(const uint8_t* p, std::size_t n) { std::fwrite(p, 1, n, settings().output); }

// The W line from a record buffer: type, size, then the D100 fields.
void write_waypoint_fields(const uint8_t* record, int datum) {
  FILE* out = settings().output;
  const uint8_t* data = record + 2;
  std::fputs("\nW  ", out);
  write_bytes(data, 6);
  std::fputc(' ', out);
  write_position(i32_at(data + 6), i32_at(data + 10), datum);
  std::fputc(' ', out);
  std::fputs(format_date(u32_at(data + 14)).data(), out);
  std::fputc(' ', out);
  write_bytes(data + 18, 40);
}

void write_track_fields(const uint8_t* record, int datum) {
  FILE* out = settings().output;
  const uint8_t* data = record + 2;
  std::fputs("T  ", out);
  write_position(i32_at(data), i32_at(data + 4), datum);
  std::fputc(' ', out);
  std::fputs(format_date(u32_at(data + 8)).data(), out);
  std::fputc('\n', out);
}

// The distance that reading the P line "dd.d" back stores: tenths / 10 times
// 1852.0 in double, held as a float (both steps cut toward zero under the
// program's rounding).
float distance_of_tenths(long tenths) {
  const double nautical_miles = static_cast<double>(tenths) / 10.0;
  return static_cast<float>(nautical_miles * 1852.0);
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

void write_waypoint_line(const received_record& record, int datum) {
  uint8_t buffer[waypoint_bytes];
  copy_received(record, buffer);
  write_waypoint_fields(buffer, datum);
}

void write_waypoint_line(const uint8_t (&image)[62], int datum) {
  uint8_t buffer[waypoint_bytes];
  std::memcpy(buffer, image, sizeof buffer);
  write_waypoint_fields(buffer, datum);
}

void write_proximity_pair(const received_record& record, int datum) {
  uint8_t buffer[proximity_bytes];
  copy_received(record, buffer);
  write_waypoint_fields(buffer, datum);
  FILE* out = settings().output;
  std::fputs("\nP  ", out);
  write_bytes(buffer + 2, 6);
  const long tenths = proximity_tenths(float_at(buffer + 2 + 58));
  std::fprintf(out, " %02ld.%01ld alarm nm\n", tenths / 10, tenths % 10);
}

void write_route_header(const received_record& record) {
  uint8_t buffer[route_header_bytes];
  copy_received(record, buffer);
  program_settings& s = settings();
  FILE* out = s.output;
  if (s.current_route != no_route) std::fprintf(out, "\nE  %02d\n", s.current_route);
  std::fputs("Route Data\n", out);
  std::fprintf(out, "R  %02d ", buffer[2]);
  s.current_route = buffer[2];
  if (buffer[1] != 1) write_bytes(buffer + 3, 20);
  std::fputc('\n', out);
}

void write_route_end() {
  const program_settings& s = settings();
  if (s.current_route != no_route) std::fprintf(s.output, "\nE  %02d  End of Route data\n", s.current_route);
}

void write_track_line(const received_record& record, int datum) {
  uint8_t buffer[track_bytes];
  copy_received(record, buffer);
  write_track_fields(buffer, datum);
}

void write_track_line(const uint8_t (&image)[16], int datum) {
  uint8_t buffer[track_bytes];
  std::memcpy(buffer, image, sizeof buffer);
  write_track_fields(buffer, datum);
}

void write_clock_line(const received_record& record) {
  uint8_t buffer[clock_bytes];
  copy_received(record, buffer);
  const uint8_t* data = buffer + 2;
  std::fprintf(settings().output, "GPS Clock %d/%d/%d %02d:%02d:%02d\n", data[1], data[0], u16_at(data + 2), data[4],
               data[6], data[7]);
}

void write_product_line(const received_record& record) {
  uint8_t buffer[product_bytes];
  copy_received(record, buffer);
  // The description is a NUL-terminated text: nothing past its end (the
  // terminator, the next text of the record) belongs in the file.
  const uint8_t* text = buffer + 2 + 4;
  const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, product_text_length));
  write_bytes(text, end ? static_cast<std::size_t>(end - text) : product_text_length);
  std::fputc('\n', settings().output);
}

void write_version_line(const received_record& record) {
  uint8_t buffer[version_bytes];
  copy_received(record, buffer);
  FILE* out = settings().output;
  std::fputs("Ver. ", out);
  write_bytes(buffer + 2, 7);
  std::fputc('\n', out);
}

void write_position_line(const received_record& record) {
  uint8_t buffer[position_bytes];
  copy_received(record, buffer);
  const double latitude = double_at(buffer + 2);
  const double longitude = double_at(buffer + 10);
  if (latitude == last_written.latitude || longitude == last_written.longitude) return;
  if (!showable(latitude) || !showable(longitude)) return;
  const std::time_t now = the_console().clock();
  last_written = {latitude, longitude};
  FILE* out = settings().output;
  std::fputs(format_coordinate(radians_to_degrees(latitude), axis::latitude).data(), out);
  std::fputc(' ', out);
  std::fputs(format_coordinate(radians_to_degrees(longitude), axis::longitude).data(), out);
  std::fputs(" \t", out);
  std::fputs(format_calendar_date(now).data(), out);
  std::fputs("\n\n", out);
}

void reset_record_writers() { last_written = last_position{}; }

}  // namespace zentrek

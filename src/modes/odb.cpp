// -J and -Q: the OPL database files.  Every value is little-endian, floating
// values 8-byte IEEE doubles in degrees on datum 75 ("Ord Srvy Grt Britn"),
// north and east positive.
//
// A file starts with a 22-byte header; records follow back to back, each
// with a 16-bit header word (type in the high 4 bits: 2 field types, 1 data;
// data length in the low 12).  The waypoint database ("wypts.odb", or the
// output stream) holds one data record per waypoint in identifier order; a
// route file "%d.rte" names the route and refers to its waypoints by their
// record numbers in the waypoint database.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_shift.h"
#include "datum/datum_tables.h"
#include "exchange/line_fields.h"
#include "exchange/reader.h"
#include "exchange/writer.h"
#include "ground/calendar.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

// "OPLDatabaseFile", a zero byte, 0x111F, the header's own size 22, 0x110F.
constexpr std::array<uint8_t, 22> file_header = {
    'O', 'P', 'L', 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', 'F', 'i', 'l', 'e', 0,
    0x1F, 0x11, 0x16, 0x00, 0x0F, 0x11};

// Field types 0 integer, 2 floating value, 3 text (length byte, characters).
constexpr std::array<uint8_t, 7> waypoint_field_types = {0x05, 0x20, 0, 3, 2, 2, 3};  // number, name, lat, lon, comment
constexpr std::array<uint8_t, 4> route_field_types = {0x02, 0x20, 3, 0};             // text, number

constexpr std::size_t waypoint_start_size = file_header.size() + waypoint_field_types.size();  // 29
constexpr int max_database_comment = 34;
constexpr uint16_t data_record = 0x1000;
constexpr int identifier_size = 6;

// Builds one record in memory so that it goes out in one write.
class record_bytes {
 public:
  void byte(uint8_t b) { bytes_[size_++] = b; }
  void word(uint16_t w) {
    byte(static_cast<uint8_t>(w));
    byte(static_cast<uint8_t>(w >> 8));
  }
  void real(double v) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v, "doubles are 8 bytes");
    std::memcpy(&bits, &v, sizeof v);
    for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void text(const char* characters, std::size_t n) {
    byte(static_cast<uint8_t>(n));
    std::memcpy(bytes_.data() + size_, characters, n);
    size_ += n;
  }
  void write(FILE* out) const { std::fwrite(bytes_.data(), 1, size_, out); }

 private:
  std::array<uint8_t, 128> bytes_{};
  std::size_t size_ = 0;
};

// The comment as the database takes it: without the blanks that fill the
// file's field, at most 34 characters.
std::string database_comment(const std::string& comment) {
  std::size_t n = comment.size();
  while (n > 0 && comment[n - 1] == ' ') --n;
  return comment.substr(0, std::min<std::size_t>(n, max_database_comment));
}

// Repeated passes of neighbour exchanges, as the operator sees them: the
// first exchange of a pass and the pass's total on progress (when there is
// one).  A key between passes ends the program before anything of the
// records is written.
void sort_waypoints(std::vector<model::waypoint>& waypoints, std::FILE* progress, console& keyboard) {
  for (;;) {
    int exchanges = 0;
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
      model::waypoint& a = waypoints[i];
      model::waypoint& b = waypoints[i + 1];
      if (std::memcmp(identifier_of(a.name).data(), identifier_of(b.name).data(), identifier_size) > 0) {
        if (exchanges == 0 && progress != nullptr) std::fprintf(progress, "number=%d\n", static_cast<int>(i));
        std::swap(a, b);
        ++exchanges;
      }
    }
    if (keyboard.key_waiting()) finish(stop_text(keyboard));
    if (progress != nullptr) std::fprintf(progress, "total=%d\n", exchanges);
    if (exchanges == 0) return;
  }
}

void write_waypoint_record(FILE* out, const model::waypoint& w, int number, int file_datum) {
  double lat = semicircles_to_degrees(w.where.latitude);
  double lon = semicircles_to_degrees(w.where.longitude);
  datum_shift(shift_direction::to_wgs84, file_datum, lat, lon);
  datum_shift(shift_direction::from_wgs84, osgb_datum, lat, lon);
  const int32_t latitude = semicircles_toward_zero(lat);
  const int32_t longitude = semicircles_toward_zero(lon);
  const std::string comment = database_comment(w.comment);

  record_bytes r;
  r.word(static_cast<uint16_t>(data_record + 26 + comment.size()));
  r.word(static_cast<uint16_t>(number));
  r.text(identifier_of(w.name).data(), identifier_size);
  r.real(semicircles_to_degrees(latitude));
  r.real(semicircles_to_degrees(longitude));
  r.text(comment.data(), comment.size());
  r.write(out);
}

// The record number in the waypoint database of a route's waypoint: its
// place in identifier order, counting from 1.
int record_number(const std::vector<model::waypoint>& sorted, const model::waypoint& w) {
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i].name == w.name) return static_cast<int>(i + 1);
  }
  return 0;
}

void write_route_file(mode_io& io, int position, const model::route& route,
                      const std::vector<model::waypoint>& sorted) {
  output_stream& output = io.output;
  const std::string file_name = std::to_string(position) + ".rte";
  if (io.input.is_same_file(file_name))
    finish("\nThe output file " + file_name + " is the input file; name another file to write to\n");
  output.open(file_name);
  FILE* out = output.get();
  std::fwrite(file_header.data(), 1, file_header.size(), out);
  std::fwrite(route_field_types.data(), 1, route_field_types.size(), out);

  char name[32];
  const int length = std::snprintf(name, sizeof name, "Route %d", position);
  record_bytes header;
  header.word(static_cast<uint16_t>(data_record + 3 + length));
  header.text(name, static_cast<std::size_t>(length));
  header.word(static_cast<uint16_t>(position));
  header.write(out);

  for (const model::route_point& p : route.points) {
    record_bytes r;
    r.word(data_record + 3);
    r.text("", 0);
    r.word(static_cast<uint16_t>(record_number(sorted, p.point)));
    r.write(out);
  }
  output.close_or_finish();
}

struct file_closer {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Little-endian double from 8 bytes.
double real_at(const uint8_t* at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | at[i];
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Decodes one data record of the waypoint database into entry (identifier,
// position on WGS 84, comment); false when a field runs past the record's
// data or a position is no position at all.
bool decode_waypoint_record(const uint8_t* data, std::size_t length, model::waypoint& entry) {
  std::size_t at = 2;  // the record number is not needed
  if (at + 1 > length) return false;
  const std::size_t name_length = data[at++];
  if (at + name_length > length) return false;
  char identifier[identifier_size];
  std::memset(identifier, ' ', identifier_size);
  std::memcpy(identifier, data + at, name_length < identifier_size ? name_length : identifier_size);
  std::size_t kept = identifier_size;
  while (kept > 0 && identifier[kept - 1] == ' ') --kept;
  entry.name.assign(identifier, kept);
  at += name_length;

  if (at + 16 + 1 > length) return false;
  const double lat = real_at(data + at);
  const double lon = real_at(data + at + 8);
  at += 16;
  const std::size_t comment_bytes = data[at++];
  if (at + comment_bytes > length) return false;
  char comment[41] = {};
  std::memcpy(comment, data + at, comment_bytes < 40 ? comment_bytes : 40);
  char field[40];
  copy_text_field(comment, field, 40);
  std::size_t comment_kept = sizeof field;
  while (comment_kept > 0 && field[comment_kept - 1] == ' ') --comment_kept;
  entry.comment.assign(field, comment_kept);

  if (!degrees_fit_semicircles(lat) || !degrees_fit_semicircles(lon)) return false;
  entry.where = {semicircles_toward_zero(lat), semicircles_toward_zero(lon)};
  shift_to_wgs84(entry.where.latitude, entry.where.longitude, osgb_datum);
  return true;
}

}  // namespace

void export_odb(mode_io& io, const std::string& input_name) {
  std::FILE* out = io.output.get();
  // The sort's progress is for an operator watching: on the error stream,
  // and only when that is a terminal (never between the database's records
  // or a listing on the standard output).
  FILE* const progress = isatty(fileno(io.error)) == 1 ? io.error : nullptr;

  std::fwrite(file_header.data(), 1, file_header.size(), out);
  std::fwrite(waypoint_field_types.data(), 1, waypoint_field_types.size(), out);
  io.output.opening_written();

  io.input.open(input_name);
  exchange_reader reader(io.input.get(), io.error, io.keyboard);
  const int file_datum = reader.file_datum(wgs84_datum);

  std::vector<model::waypoint> sorted = reader.read_waypoints();
  sort_waypoints(sorted, progress, io.keyboard);

  std::fprintf(io.error, "\n Total number of waypoint to upload is %d\n", static_cast<int>(sorted.size()));
  for (std::size_t i = 0; i < sorted.size(); ++i)
    write_waypoint_record(out, sorted[i], static_cast<int>(i + 1), file_datum);
  std::fflush(out);

  const std::vector<model::route> routes = reader.read_routes();

  io.output.close_or_finish();
  for (std::size_t r = 0; r < routes.size(); ++r)
    write_route_file(io, static_cast<int>(r + 1), routes[r], sorted);
}

int list_odb(mode_io& io) { return list_odb(io, default_database_name); }

int list_odb(mode_io& io, const std::string& database_name) {
  std::unique_ptr<FILE, file_closer> file(std::fopen(database_name.c_str(), "rb"));
  if (!file) {
    std::fprintf(io.error, "\n\nCannot open file: %s\n", database_name.c_str());
    return -1;
  }
  const auto file_error = [&] {
    std::fprintf(io.error, "\n\nFile error in file: %s\n", database_name.c_str());
    return -1;
  };
  uint8_t start[waypoint_start_size];
  if (std::fread(start, 1, sizeof start, file.get()) != sizeof start) return file_error();
  // The lines are on datum 75, and say so: uploaded again they stay where
  // they are.
  write_datum_line(io.output.get(), osgb_datum);

  for (;;) {
    uint8_t header[2];
    const std::size_t got = std::fread(header, 1, sizeof header, file.get());
    if (got == 0 && !std::ferror(file.get())) return 0;
    if (got != sizeof header) return file_error();

    // The low byte of the header word is the data length; the type is not
    // looked at.
    const std::size_t length = header[0];
    uint8_t data[256];
    if (std::fread(data, 1, length, file.get()) != length) return file_error();
    model::waypoint w;
    if (!decode_waypoint_record(data, length, w)) return file_error();
    w.time = static_cast<model::utc_seconds>(io.keyboard.clock());
    write_waypoint_line(io.output.get(), w, osgb_datum, destination_of(io.output.get()));
  }
}

}  // namespace zentrek

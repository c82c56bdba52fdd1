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
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "datum/convert.h"
#include "datum/datum_line.h"
#include "datum/datum_shift.h"
#include "datum/datum_tables.h"
#include "driver/console.h"
#include "driver/files.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/routes.h"
#include "input/tables.h"
#include "records/coordinates.h"
#include "records/record_images.h"
#include "records/record_writers.h"

namespace zentrek {

namespace {

constexpr char waypoint_database_name[] = "wypts.odb";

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

// The comment's length without its trailing blanks.
int comment_length(const std::array<char, 40>& comment) {
  int n = static_cast<int>(comment.size());
  while (n > 0 && comment[static_cast<std::size_t>(n - 1)] == ' ') --n;
  return n;
}

// Repeated passes of neighbour exchanges, as the operator sees them: the
// first exchange of a pass and the pass's total on progress.  A key between
// passes ends the program before anything of the records is written.
void sort_waypoints(FILE* progress) {
  upload_tables& t = tables();
  for (;;) {
    int exchanges = 0;
    for (int i = 0; i + 1 < t.waypoint_count; ++i) {
      waypoint_entry& a = t.waypoint_table[static_cast<std::size_t>(i)];
      waypoint_entry& b = t.waypoint_table[static_cast<std::size_t>(i + 1)];
      if (std::memcmp(a.identifier.data(), b.identifier.data(), identifier_size) > 0) {
        if (exchanges == 0) std::fprintf(progress, "number=%d\n", i);
        std::swap(a, b);
        ++exchanges;
      }
    }
    if (the_console().key_waiting()) finish("key pressed");
    std::fprintf(progress, "total=%d\n", exchanges);
    if (exchanges == 0) return;
  }
}

void set_input_position(const std::fpos_t& position) {
  if (std::fsetpos(settings().input, &position) != 0) finish("\nSorry I have a file error\n");
}

void write_waypoint_record(FILE* out, waypoint_entry& entry, int number, int file_datum) {
  double lat = semicircles_to_degrees(entry.latitude);
  double lon = semicircles_to_degrees(entry.longitude);
  datum_shift(1, lat, file_datum, lon);
  datum_shift(0, lat, osgb_datum, lon);
  entry.latitude = degrees_to_semicircles(lat);
  entry.longitude = degrees_to_semicircles(lon);

  int n = comment_length(entry.comment);
  if (n > max_database_comment) n = max_database_comment;

  record_bytes r;
  r.word(static_cast<uint16_t>(data_record + 26 + n));
  r.word(static_cast<uint16_t>(number));
  r.text(entry.identifier.data(), identifier_size);
  r.real(semicircles_to_degrees(entry.latitude));
  r.real(semicircles_to_degrees(entry.longitude));
  r.text(entry.comment.data(), static_cast<std::size_t>(n));
  r.write(out);
}

void write_route_file(int position, const route_entry& route) {
  open_output_file(std::to_string(position) + ".rte");
  FILE* out = settings().output;
  std::fwrite(file_header.data(), 1, file_header.size(), out);
  std::fwrite(route_field_types.data(), 1, route_field_types.size(), out);

  char name[32];
  const int length = std::snprintf(name, sizeof name, "Route %d", position);
  record_bytes header;
  header.word(static_cast<uint16_t>(data_record + 3 + length));
  header.text(name, static_cast<std::size_t>(length));
  header.word(static_cast<uint16_t>(position));
  header.write(out);

  for (int i = 0; i < route.waypoint_count; ++i) {
    record_bytes r;
    r.word(data_record + 3);
    r.text("", 0);
    r.word(static_cast<uint16_t>(route.waypoints[static_cast<std::size_t>(i)] + 1));
    r.write(out);
  }
  close_output_file_or_finish();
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
bool decode_waypoint_record(const uint8_t* data, std::size_t length, waypoint_entry& entry) {
  std::size_t at = 2;  // the record number is not needed
  if (at + 1 > length) return false;
  const std::size_t name_length = data[at++];
  if (at + name_length > length) return false;
  entry.identifier.fill(' ');
  std::memcpy(entry.identifier.data(), data + at,
              name_length < identifier_size ? name_length : identifier_size);
  at += name_length;

  if (at + 16 + 1 > length) return false;
  const double lat = real_at(data + at);
  const double lon = real_at(data + at + 8);
  at += 16;
  const std::size_t comment_bytes = data[at++];
  if (at + comment_bytes > length) return false;
  char comment[41] = {};
  std::memcpy(comment, data + at, comment_bytes < 40 ? comment_bytes : 40);
  copy_text_field(comment, entry.comment.data(), 40);

  if (!degrees_fit_semicircles(lat) || !degrees_fit_semicircles(lon)) return false;
  entry.latitude = degrees_to_semicircles(lat);
  entry.longitude = degrees_to_semicircles(lon);
  shift_to_wgs84(entry.latitude, entry.longitude, osgb_datum);
  return true;
}

}  // namespace

void export_odb() {
  program_settings& s = settings();
  // With the database on the standard output the sort's progress lines would
  // land between its records; they go to the error stream then.
  FILE* const progress = s.output_is_file ? s.screen : s.error;

  std::fwrite(file_header.data(), 1, file_header.size(), s.output);
  std::fwrite(waypoint_field_types.data(), 1, waypoint_field_types.size(), s.output);

  s.display_datum = wgs84_datum;
  open_input_file(s.file_names[0]);
  read_file_datum();
  std::fpos_t start;
  if (std::fgetpos(s.input, &start) != 0) finish("\nSorry I have a file error\n");

  upload_tables& t = tables();
  t.waypoint_count = 0;
  static text_line line;  // the shared 256-byte line buffer of every pass
  for (int line_number = 1; read_line(s.input, line); ++line_number) read_waypoint_line(line, line_number);

  sort_waypoints(progress);

  set_input_position(start);
  std::fprintf(s.error, "\n Total number of waypoint to upload is %d\n", t.waypoint_count);

  for (int i = 0; i < t.waypoint_count; ++i)
    write_waypoint_record(s.output, t.waypoint_table[static_cast<std::size_t>(i)], i + 1, s.display_datum);
  std::fflush(s.output);

  set_input_position(start);
  read_routes();

  close_output_file_or_finish();
  for (int r = 0; r < t.route_count; ++r) write_route_file(r + 1, t.route_table[static_cast<std::size_t>(r)]);
}

int list_odb() {
  program_settings& s = settings();
  std::unique_ptr<FILE, file_closer> file(std::fopen(waypoint_database_name, "rb"));
  if (!file) {
    std::fprintf(s.error, "\n\nCannot open file: %s\n", waypoint_database_name);
    return -1;
  }
  const auto file_error = [&] {
    std::fprintf(s.error, "\n\nFile error in file: %s\n", waypoint_database_name);
    return -1;
  };

  uint8_t start[waypoint_start_size];
  if (std::fread(start, 1, sizeof start, file.get()) != sizeof start) return file_error();

  waypoint_entry& entry = tables().waypoint_table[0];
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
    if (!decode_waypoint_record(data, length, entry)) return file_error();

    entry.time = static_cast<uint32_t>(the_console().clock() - receiver_epoch_offset);
    uint8_t image[62];
    waypoint_image(entry, image);
    write_waypoint_line(image, osgb_datum);
  }
}

}  // namespace zentrek

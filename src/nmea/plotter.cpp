// The waypoint upload to a Yemon chart plotter: one "$YMWPL" sentence per
// waypoint, positions on datum 75, no checksum, nothing read back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "datum/datum_line.h"
#include "datum/datum_shift.h"
#include "driver/files.h"
#include "driver/settings.h"
#include "input/tables.h"
#include "nmea/nmea.h"
#include "records/coordinates.h"
#include "records/upload.h"
#include "serial/serial.h"

namespace zentrek {

namespace {

// Each of the pieces after the first is appended with at most this many
// characters, and at most this many are sent before the line end.
constexpr std::size_t piece_limit = 35;

struct degrees_minutes {
  int degrees;
  int minutes;
  int hundredths;  // of a minute
};

// Degrees (0 or more) as degrees, minutes and hundredths of a minute, the
// hundredths rounded half up with their carries into minutes and degrees.
degrees_minutes split_degrees(double value) {
  const double degrees = std::floor(value);
  const double m = (value - degrees) * 60;
  const double minutes = std::floor(m);
  const double f = (m - minutes) * 100;
  const double hundredths = std::floor(f);
  degrees_minutes d{static_cast<int>(degrees), static_cast<int>(minutes), static_cast<int>(hundredths)};
  if (f - hundredths >= 0.5) ++d.hundredths;
  if (d.hundredths >= 100) {
    d.hundredths -= 100;
    if (++d.minutes >= 60) {
      d.minutes = 0;
      ++d.degrees;
    }
  }
  return d;
}

void append_piece(std::string& sentence, const char* piece) {
  sentence.append(piece, std::min(piece_limit, std::strlen(piece)));
}

}  // namespace

void plotter_upload() {
  program_settings& s = settings();
  open_input_file(s.file_names[0]);
  read_file_datum();
  write_datum_line(s.display_datum);
  upload_waypoints();
  std::fputs("Upload done", s.error);
  std::fflush(s.error);
}

void send_plotter_waypoint(const waypoint_entry& entry) {
  const program_settings& s = settings();
  double latitude = entry.latitude / semicircle_scale();
  double longitude = entry.longitude / semicircle_scale();
  datum_shift(1, latitude, s.display_datum, longitude);
  datum_shift(0, latitude, plotter_datum, longitude);

  char name[5] = {};
  std::memcpy(name, entry.identifier.data(), 4);

  char north_south = 'N';
  if (!(latitude >= 0)) {
    north_south = 'S';
    latitude = -latitude;
  }
  char east_west = 'E';
  if (!(longitude >= 0)) {
    east_west = 'W';
    longitude = -longitude;
  }
  const degrees_minutes lat = split_degrees(latitude);
  const degrees_minutes lon = split_degrees(longitude);

  char piece[64];
  std::snprintf(piece, sizeof piece, "$YMWPL,%0*d%02d.%02d,", 2, lat.degrees, lat.minutes,
                lat.hundredths);
  std::string sentence = piece;
  std::snprintf(piece, sizeof piece, "%c,%0*d%02d.%02d,", north_south, 3, lon.degrees, lon.minutes,
                lon.hundredths);
  append_piece(sentence, piece);
  std::snprintf(piece, sizeof piece, "%c,%s\n", east_west, name);
  append_piece(sentence, piece);

  std::fputs(sentence.c_str(), s.screen);
  std::fflush(s.screen);

  const std::size_t body = std::min(sentence.find('\n'), piece_limit);
  for (std::size_t i = 0; i < body; ++i) serial_put_byte(static_cast<uint8_t>(sentence[i]));
  serial_put_byte(13);
  serial_put_byte(10);
}

}  // namespace zentrek

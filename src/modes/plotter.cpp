// The waypoint upload to a Yemon chart plotter: one "$YMWPL" sentence per
// waypoint, positions on datum 75, no checksum, nothing read back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_shift.h"
#include "exchange/reader.h"
#include "ground/files.h"
#include "modes/modes.h"
#include "serial/serial.h"
#include "ground/shown_text.h"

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

void plotter_upload(mode_io& io, serial_port& port, const std::string& input_name, int display_datum) {
  io.input.open(input_name);
  exchange_reader reader(io.input.get(), io.error, io.keyboard);
  const int datum = reader.file_datum(display_datum);
  write_datum_line(io.output.get(), datum);
  const std::vector<model::waypoint>& waypoints = reader.read_waypoints();
  std::fprintf(io.error, "\n Total number of waypoint to upload is %d\n", static_cast<int>(waypoints.size()));
  for (const model::waypoint& w : waypoints) send_plotter_waypoint(port, io.screen, w, datum);
  std::fputs("Upload done", io.error);
  std::fflush(io.error);
}

void send_plotter_waypoint(serial_port& port, std::FILE* screen, const model::waypoint& w, int datum) {
  double latitude = w.where.latitude / semicircle_scale();
  double longitude = w.where.longitude / semicircle_scale();
  datum_shift(shift_direction::to_wgs84, datum, latitude, longitude);
  datum_shift(shift_direction::from_wgs84, plotter_datum, latitude, longitude);

  char name[5] = {' ', ' ', ' ', ' ', '\0'};
  std::memcpy(name, w.name.data(), std::min<std::size_t>(w.name.size(), 4));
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

  std::fputs(shown_line(sentence).c_str(), screen);
  std::fflush(screen);

  const std::size_t body = std::min(sentence.find('\n'), piece_limit);
  for (std::size_t i = 0; i < body; ++i) port.put_byte(static_cast<uint8_t>(sentence[i]));
  port.put_byte(13);
  port.put_byte(10);
}

}  // namespace zentrek

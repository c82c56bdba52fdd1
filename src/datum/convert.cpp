// -X: the exchange file rewritten on conversion_datum.  One line at a time
// passes through entry 0 of the tables, so a file of any length converts in
// the same memory and the table limits never apply.
#include <cstdio>

#include "datum/convert.h"
#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "driver/files.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/tables.h"
#include "records/coordinates.h"
#include "records/record_images.h"
#include "records/record_writers.h"

namespace zentrek {

void convert_file_datum() {
  program_settings& s = settings();
  const int target = s.conversion_datum;

  write_datum_line(target);

  s.display_datum = wgs84_datum;
  open_input_file(s.file_names[0]);
  read_file_datum();
  const int source = s.display_datum;

  std::fprintf(s.error, "\nConverting from %s ", datum_table[static_cast<std::size_t>(source)].name);
  std::fprintf(s.error, "to %s\n", datum_table[static_cast<std::size_t>(target)].name);

  upload_tables& t = tables();
  waypoint_entry& waypoint = t.waypoint_table[0];
  track_entry& track = t.track_table[0];
  static text_line line;  // the shared 256-byte line buffer of every pass

  // The W line writer puts its line end before the line and none after it;
  // whatever is written next must close it first.  That holds for a T line as
  // much as for a copied one (the T line writer starts with no line end).
  bool waypoint_line_open = false;
  const auto close_waypoint_line = [&] {
    if (waypoint_line_open) std::fputc('\n', s.output);
    waypoint_line_open = false;
  };

  for (int line_number = 1; read_line(s.input, line); ++line_number) {
    if (line_has_prefix(line, "D  ")) continue;  // only the new datum line stays

    t.waypoint_count = 0;
    read_waypoint_line(line, line_number);
    if (t.waypoint_count == 1) {
      shift_to_wgs84(waypoint.latitude, waypoint.longitude, source);
      uint8_t image[62];
      waypoint_image(waypoint, image);
      write_waypoint_line(image, target);
      waypoint_line_open = true;
      continue;
    }

    t.track_count = 0;
    read_track_line(line, line_number);
    if (t.track_count == 1) {
      shift_to_wgs84(track.latitude, track.longitude, source);
      uint8_t image[16];
      track_image(track, image);
      close_waypoint_line();
      write_track_line(image, target);
      continue;
    }

    close_waypoint_line();
    std::fwrite(line.text.data(), 1, line.length, s.output);
  }

  std::fprintf(s.error, "Conversion done\n");
}

}  // namespace zentrek

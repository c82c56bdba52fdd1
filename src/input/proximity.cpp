// Proximity waypoints: each P line names a waypoint of waypoint_table and
// gives its alarm distance in nautical miles.
#include <cstdio>

#include "driver/finish.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/routes.h"
#include "input/tables.h"
#include "input/text_fields.h"
#include "link/packet.h"
#include "link/transfer.h"
#include "records/upload.h"

namespace zentrek {

namespace {

constexpr double metres_per_nautical_mile = 1852.0;

// Columns 10 to 13 of a P line: two digits, a full stop, one digit.
bool distance_well_formed(const field_text& line) {
  return line.digit_at(10) && line.digit_at(11) && line.at(12) == '.' && line.digit_at(13);
}

}  // namespace

void upload_proximity() {
  upload_tables& t = tables();
  FILE* err = settings().error;
  int records = 0;
  t.proximity_count = 0;

  read_input_pass([&](const text_line& line, int line_number) {
    if (!line_has_prefix(line, "P  ")) return;
    if (t.proximity_count == max_proximity) finish("\nError too many proximity waypoints\n");
    ++records;
    const int index = find_waypoint(reference_identifier(line).data(), line_number);
    proximity_entry& entry = t.proximity_table[t.proximity_count];
    entry.waypoint = t.waypoint_table[index];

    const field_text text{line.text.data(), line.length};
    if (!distance_well_formed(text)) {
      std::fprintf(err,
                   "%s\nError at line %d\n         | error should be two digits and one decimal "
                   "place in Nautical miles",
                   line.text.data(), line_number);
      finish("\nError please correct\n");
    }
    const double miles = (10 * (line.text[10] - '0') + (line.text[11] - '0')) + (line.text[13] - '0') / 10.0;
    // Rounding toward zero is in force, so the single-precision value is cut
    // toward zero: 00.1 is stored as 185.1999969482422 metres.
    entry.distance = static_cast<float>(miles * metres_per_nautical_mile);
    ++t.proximity_count;
  });

  std::fprintf(err, "\n Total number of proximity waypoints to download is %d\n", t.proximity_count);
  if (t.proximity_count == 0) return;
  send_records(static_cast<uint16_t>(records));
  for (int i = 0; i < t.proximity_count; ++i)
    send_proximity_packet(packet_id::proximity_waypoint, t.proximity_table[i]);
  send_xfer_complete(command::proximity);
}

}  // namespace zentrek

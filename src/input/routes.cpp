// Routes of the exchange file: R, W, WR and E lines into route_table, and
// the route transfer.  Route waypoints are indexes into waypoint_table,
// which the waypoint pass of the same upload has filled.
#include "input/routes.h"

#include <cstdio>
#include <cstring>

#include "driver/finish.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/readers.h"
#include "input/tables.h"
#include "input/text_fields.h"
#include "link/packet.h"
#include "link/transfer.h"
#include "records/upload.h"

namespace zentrek {

namespace {

constexpr int highest_route_number = 20;
constexpr int route_comment_width = 20;

bool reference_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

}  // namespace

// The identifier of a WR or P line, columns 3 to 8, with every character
// that cannot stand in an identifier (a line end, a lower-case letter, a
// byte of 128 or more, a column past the end of the line) read as a blank.
std::array<char, 6> reference_identifier(const text_line& line) {
  std::array<char, 6> identifier{};
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const std::size_t column = 3 + i;
    const unsigned char c = column < line.length ? static_cast<unsigned char>(line.text[column]) : ' ';
    identifier[i] = reference_char(c) ? static_cast<char>(c) : ' ';
  }
  return identifier;
}

int parse_route_header(const char* text, route_entry& entry, int line_number) {
  const field_text line{text, std::strlen(text)};
  FILE* err = settings().error;
  for (int position = 0; position < 2; ++position) {
    if (!line.digit_at(position)) {
      std::fprintf(err, "%s\n", text);
      for (int i = 0; i < position; ++i) std::fputc(' ', err);
      std::fprintf(err, "| Must be numerical at  LINE %d\n", line_number);
      return 1;
    }
  }
  const int number = 10 * (text[0] - '0') + (text[1] - '0');
  entry.number = static_cast<uint8_t>(number);
  if (number > highest_route_number) {
    std::fprintf(err, "%s\n", text);
    std::fprintf(err, "| Route number to big at LINE %d\n", line_number);
    return 1;
  }
  copy_text_field(line.length >= 3 ? text + 3 : "", entry.comment.data(), route_comment_width);
  return check_duplicate_route(number, tables().route_count, line_number);
}

int check_duplicate_route(int number, int count, int line_number) {
  const upload_tables& t = tables();
  for (int i = 0; i < count; ++i) {
    if (t.route_table[i].number == number) {
      std::fprintf(settings().error,
                   "\n route at LINE %d has the same route number as route at LINE %d\n",
                   line_number, t.route_table[i].line_number);
      return 1;
    }
  }
  return 0;
}

int read_routes() {
  upload_tables& t = tables();
  FILE* err = settings().error;
  int records = 0;
  bool inside_route = false;
  t.route_count = 0;

  // A waypoint (W) or reference (WR) line of the open route.
  auto add_waypoint = [&](const std::array<char, 6>& identifier, int line_number) {
    route_entry& route = t.route_table[t.route_count];
    ++records;
    if (++route.waypoint_count > max_route_waypoints) {
      std::fprintf(err, "\n There are to many waypoints in route at line %d", line_number);
      finish("\nError please correct\n");
    }
    route.waypoints[route.waypoint_count - 1] =
        static_cast<uint16_t>(find_waypoint(identifier.data(), line_number));
  };

  read_input_pass([&](const text_line& line, int line_number) {
    if (line_has_prefix(line, "R  ")) {
      if (inside_route)
        ++t.route_count;  // an R line closes the open route and opens the next
      else
        inside_route = true;
      if (t.route_count == max_routes) finish("\nError too many Routes\n");
      ++records;
      route_entry& route = t.route_table[t.route_count];
      if (parse_route_header(line.text.data() + 3, route, line_number) != 0)
        finish("\nError please correct\n");
      route.waypoint_count = 0;
      route.line_number = line_number;
    } else if (line_has_prefix(line, "W  ")) {
      if (!inside_route) return;  // a plain waypoint: the waypoint pass's concern
      std::array<char, 6> identifier{};
      for (std::size_t i = 0; i < identifier.size(); ++i)
        identifier[i] = 3 + i < line.length ? line.text[3 + i] : ' ';
      add_waypoint(identifier, line_number);
    } else if (line_has_prefix(line, "WR ")) {
      if (!inside_route) {
        std::fprintf(err, "\nRoute waypoint but not in a route at line %d\n", line_number);
        finish("\nError please correct\n");
      }
      add_waypoint(reference_identifier(line), line_number);
    } else if (line_has_prefix(line, "E  ")) {
      if (!inside_route) {
        std::fprintf(err, "\nRoute end but no route at line %d\n", line_number);
        finish("\nError please correct\n");
      }
      inside_route = false;
      ++t.route_count;
    }
  });

  // A file that ends inside a route closes that route at its end: the route
  // is counted and sent like any other, so that the records packet announces
  // exactly what the transfer carries.
  if (inside_route) ++t.route_count;

  std::fprintf(err, "\n Total number of routes to download is %d\n", t.route_count);
  return records;
}

void upload_routes() {
  const int records = read_routes();
  const upload_tables& t = tables();
  if (t.route_count == 0) return;
  send_records(static_cast<uint16_t>(records));
  for (int r = 0; r < t.route_count; ++r) {
    const route_entry& route = t.route_table[r];
    uint8_t header[21];
    header[0] = route.number;
    std::memcpy(header + 1, route.comment.data(), route.comment.size());
    send_route_header(header);
    for (int w = 0; w < route.waypoint_count; ++w)
      send_waypoint_packet(packet_id::route_waypoint, t.waypoint_table[route.waypoints[w]]);
  }
  send_xfer_complete(command::routes);
}

}  // namespace zentrek

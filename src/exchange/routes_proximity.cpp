// Routes of the exchange file: R, W, WR and E lines.  Route waypoints are
// the waypoints of the file that the waypoint pass read, found by
// identifier.
#include <cstring>
#include <set>
#include <tuple>

#include "exchange/line_fields.h"
#include "exchange/reader.h"
#include "exchange/tables.h"
#include "exchange/text_fields.h"
#include "ground/ending.h"

namespace zentrek {


std::vector<model::route> exchange_reader::read_routes() {
  std::vector<route_being_read> routes;
  bool inside_route = false;

  // A waypoint (W) or reference (WR) line of the open route.
  auto add_waypoint = [&](const std::array<char, 6>& identifier, int line_number) {
    model::route& route = routes.back().route;
    if (route.points.size() + 1 > static_cast<std::size_t>(max_route_waypoints)) {
      std::fprintf(error_, "\n There are to many waypoints in route at line %d", line_number);
      finish("\nError please correct\n");
    }
    route.points.push_back({waypoints_[find_waypoint(identifier, line_number)], std::nullopt});
  };

  each_line([&](const text_line& line, int line_number) {
    if (line_has_prefix(line, "R  ")) {
      // An R line closes the open route and opens the next.
      if (routes.size() == static_cast<std::size_t>(max_routes)) finish("\nError too many Routes\n");
      std::optional<route_being_read> r = parse_route_header(error_, line.text.data() + 3, line_number, routes);
      if (!r) finish("\nError please correct\n");
      routes.push_back(std::move(*r));
      inside_route = true;
    } else if (line_has_prefix(line, "W  ")) {
      if (!inside_route) return;  // a plain waypoint: the waypoint pass's concern
      std::array<char, 6> identifier{};
      for (std::size_t i = 0; i < identifier.size(); ++i)
        identifier[i] = 3 + i < line.length ? line.text[3 + i] : ' ';
      add_waypoint(identifier, line_number);
    } else if (line_has_prefix(line, "WR ")) {
      if (!inside_route) {
        std::fprintf(error_, "\nRoute waypoint but not in a route at line %d\n", line_number);
        finish("\nError please correct\n");
      }
      add_waypoint(reference_identifier(line), line_number);
    } else if (line_has_prefix(line, "E  ")) {
      if (!inside_route) {
        std::fprintf(error_, "\nRoute end but no route at line %d\n", line_number);
        finish("\nError please correct\n");
      }
      inside_route = false;
    }
  });

  // A file that ends inside a route closes that route at its end: the route
  // is counted and sent like any other, so that the records packet
  // announces exactly what the transfer carries.
  if (totals_shown_)
    std::fprintf(error_, "\n Total number of routes to download is %d\n", static_cast<int>(routes.size()));
  std::vector<model::route> result;
  result.reserve(routes.size());
  for (route_being_read& r : routes) result.push_back(std::move(r.route));
  return result;
}

float exchange_reader::distance_of_line(const text_line& line, int line_number) const {
  const field_text text{line.text.data(), line.length};
  const bool well_formed = text.digit_at(10) && text.digit_at(11) && text.at(12) == '.' && text.digit_at(13);
  if (!well_formed) {
    std::fprintf(error_,
                 "%s\nError at line %d\n         | error should be two digits and one decimal "
                 "place in Nautical miles",
                 line.text.data(), line_number);
    finish("\nError please correct\n");
  }
  const double miles = (10 * (line.text[10] - '0') + (line.text[11] - '0')) + (line.text[13] - '0') / 10.0;
  // Rounding toward zero is in force, so the single-precision value is cut
  // toward zero: 00.1 is stored as 185.1999969482422 metres.
  return static_cast<float>(miles * 1852.0);
}

std::vector<model::proximity_waypoint> exchange_reader::read_proximity() {
  std::vector<model::proximity_waypoint> proximity;
  each_line([&](const text_line& line, int line_number) {
    if (!line_has_prefix(line, "P  ")) return;
    if (proximity.size() == static_cast<std::size_t>(max_proximity))
      finish("\nError too many proximity waypoints\n");
    model::proximity_waypoint entry{waypoints_[find_waypoint(reference_identifier(line), line_number)]};
    entry.point.proximity = distance_of_line(line, line_number);
    proximity.push_back(std::move(entry));
  });
  return proximity;
}

}  // namespace zentrek

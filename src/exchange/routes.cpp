// Routes of the exchange file: R, W, WR and E lines.  Route waypoints are
// the waypoints of the file that the waypoint pass read, found by
// identifier.
#include <cstring>
#include <set>
#include <tuple>

#include "exchange/readers.h"
#include "exchange/tables.h"
#include "exchange/text_fields.h"
#include "ground/ending.h"

namespace zentrek {

namespace {

constexpr int highest_route_number = 20;
constexpr int route_comment_width = 20;

struct route_being_read {
  model::route route;
  int line_number = 0;  // the R line
};

// The R line after its prefix: the route, or nothing after writing the fault
// (not two digits, above 20, a number used before).
std::optional<route_being_read> parse_route_header(std::FILE* err, const char* text, int line_number,
                                                   const std::vector<route_being_read>& earlier) {
  const field_text line{text, std::strlen(text)};
  for (int position = 0; position < 2; ++position) {
    if (!line.digit_at(position)) {
      std::fprintf(err, "%s\n", text);
      for (int i = 0; i < position; ++i) std::fputc(' ', err);
      std::fprintf(err, "| Must be numerical at  LINE %d\n", line_number);
      return std::nullopt;
    }
  }
  const int number = 10 * (text[0] - '0') + (text[1] - '0');
  if (number > highest_route_number) {
    std::fprintf(err, "%s\n", text);
    std::fprintf(err, "| Route number to big at LINE %d\n", line_number);
    return std::nullopt;
  }
  for (const route_being_read& r : earlier) {
    if (r.route.number == number) {
      std::fprintf(err, "\n route at LINE %d has the same route number as route at LINE %d\n", line_number,
                   r.line_number);
      return std::nullopt;
    }
  }
  route_being_read r;
  r.route.number = static_cast<uint8_t>(number);
  char comment[route_comment_width];
  copy_text_field(line.length >= 3 ? text + 3 : "", comment, route_comment_width);
  std::size_t n = route_comment_width;
  while (n > 0 && comment[n - 1] == ' ') --n;
  r.route.comment = std::string(comment, n);
  r.line_number = line_number;
  return r;
}

}  // namespace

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

model::collection exchange_reader::read_collection(int datum) {
  model::collection all;
  all.datum = datum;
  // Every W line first: WR and P lines may name a waypoint defined further on.
  std::vector<model::waypoint> defined;
  std::vector<std::array<char, 6>> identifiers;
  // The T lines are counted on the way, so that the track holds its points
  // in one piece of memory taken once.
  std::size_t track_lines = 0;
  each_piece([&](const line_piece& piece, int line_number) {
    if (line_has_prefix(piece, "T  ")) {
      ++track_lines;
      return;
    }
    if (!line_has_prefix(piece, "W  ")) return;
    const text_line& line = take(piece);
    if (std::optional<model::waypoint> w = waypoint_of(line, line_number)) {
      identifiers.push_back(reference_identifier(line));
      defined.push_back(std::move(*w));
    }
  });
  const auto named = [&](const std::array<char, 6>& identifier, int line_number) -> const model::waypoint& {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      if (identifiers[i] == identifier) return defined[i];
    }
    std::fprintf(error_,
                 "\nSorry but there is a error with waypoint at line %d\n possibly route/proximity "
                 "waypoint but no waypoint \n",
                 line_number);
    finish("\nError please correct\n");
  };

  std::vector<route_being_read> routes_so_far;
  std::size_t route = static_cast<std::size_t>(-1);  // the open route's record
  std::size_t track = static_cast<std::size_t>(-1);
  std::size_t next_waypoint = 0;
  std::set<std::tuple<std::string, int32_t, int32_t>> kept;  // the waypoints taken so far
  each_line([&](const text_line& line, int line_number) {
    if (line_has_prefix(line, "W  ")) {
      const model::waypoint& w = defined[next_waypoint++];
      if (route != static_cast<std::size_t>(-1)) {
        std::get<model::route>(all.records[route]).points.push_back({w, std::nullopt});
        return;
      }
      // A download writes a proximity waypoint's W line and the same W line
      // again among the waypoints: one waypoint, as an upload reads it.
      if (!kept.insert({w.name, w.where.latitude, w.where.longitude}).second) return;
      all.records.emplace_back(w);
    } else if (line_has_prefix(line, "R  ")) {
      std::optional<route_being_read> r =
          parse_route_header(error_, line.text.data() + 3, line_number, routes_so_far);
      if (!r) finish("\nError please correct\n");
      routes_so_far.push_back(*r);
      all.records.emplace_back(std::move(r->route));
      route = all.records.size() - 1;
    } else if (line_has_prefix(line, "WR ")) {
      if (route == static_cast<std::size_t>(-1)) {
        std::fprintf(error_, "\nRoute waypoint but not in a route at line %d\n", line_number);
        finish("\nError please correct\n");
      }
      std::get<model::route>(all.records[route]).points.push_back({named(reference_identifier(line), line_number), std::nullopt});
    } else if (line_has_prefix(line, "E  ")) {
      route = static_cast<std::size_t>(-1);
    } else if (std::optional<model::track_point> p = track_point_of(line, line_number)) {
      if (track == static_cast<std::size_t>(-1)) {
        all.records.emplace_back(model::track{"", std::nullopt, std::nullopt, {model::track_segment{}}});
        track = all.records.size() - 1;
        std::get<model::track>(all.records[track]).segments.back().reserve(track_lines);
      }
      std::get<model::track>(all.records[track]).segments.back().push_back(*p);
    } else if (line_has_prefix(line, "P  ")) {
      model::proximity_waypoint entry{named(reference_identifier(line), line_number)};
      entry.point.proximity = distance_of_line(line, line_number);
      all.records.emplace_back(std::move(entry));
    }
  });
  return all;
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

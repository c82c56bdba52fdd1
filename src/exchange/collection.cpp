// The whole exchange file as one collection, for -X to GPX.
#include <cstring>
#include <set>
#include <tuple>

#include "exchange/line_fields.h"
#include "exchange/reader.h"
#include "exchange/tables.h"
#include "exchange/text_fields.h"
#include "ground/ending.h"

namespace zentrek {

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
        model::track t;
        t.segments = {model::track_segment{}};
        all.records.emplace_back(std::move(t));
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

}  // namespace zentrek

// A GPX file uploaded in the classic layouts: what the file holds, fitted to
// what the receiver can take.  Names become unique 6-character identifiers
// of upper-case letters, digits and hyphens, comments 40 characters; every
// change is listed on the error stream, nothing is dropped without a word.
#include <cstdio>
#include <map>
#include <string>
#include <variant>

#include "exchange/tables.h"
#include "ground/ending.h"
#include "layouts/shorten.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

constexpr std::string_view identifier_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr layouts::text_rules identifier_rules{6, identifier_characters, true};
constexpr int highest_route_number = 20;

bool same_place(const model::waypoint& a, const model::waypoint& b) {
  return a.name == b.name && a.where == b.where;
}

// The index of w among the waypoints, or -1.
int index_of(const std::vector<model::waypoint>& waypoints, const model::waypoint& w) {
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    if (same_place(waypoints[i], w)) return static_cast<int>(i);
  }
  return -1;
}

std::string fitted_comment(std::FILE* error, const std::string& name, const std::string& comment,
                           const layouts::text_rules& rules) {
  const std::string fitted = layouts::fit_text(comment, rules);
  std::string upper = comment;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (fitted != upper) std::fprintf(error, "Comment of %s sent as \"%s\"\n", name.c_str(), fitted.c_str());
  return fitted;
}

}  // namespace

classic_upload prepare_classic_upload(const model::collection& records, std::FILE* error) {
  classic_upload up;
  // Every waypoint of the file, then the route points and proximity
  // waypoints that are not also waypoints of it: a receiver keeps the points
  // of its routes among its waypoints.
  std::vector<model::waypoint> all;
  const auto add = [&](const model::waypoint& w) {
    if (index_of(all, w) < 0) all.push_back(w);
  };
  for (const model::waypoint* w : records.all<model::waypoint>()) add(*w);
  for (const model::route* r : records.all<model::route>()) {
    for (const model::route_point& p : r->points) add(p.point);
  }
  for (const model::proximity_waypoint* p : records.all<model::proximity_waypoint>()) add(p->point);
  if (all.size() > static_cast<std::size_t>(max_waypoints)) finish("\nError too many Waypoints\n");

  std::vector<std::string> names;
  for (const model::waypoint& w : all) names.push_back(w.name);
  const layouts::shortened fitted = layouts::shorten_names(names, identifier_rules);
  for (const layouts::renaming& r : fitted.changes)
    std::fprintf(error, "Waypoint \"%s\" sent as %s\n", r.from.c_str(), r.to.c_str());

  // The waypoint as it is sent: its new name, its comment fitted.
  const auto as_sent = [&](const model::waypoint& w) {
    const int i = index_of(all, w);
    model::waypoint s = all[static_cast<std::size_t>(i)];
    s.name = fitted.names[static_cast<std::size_t>(i)];
    s.comment = fitted_comment(error, s.name, s.comment, layouts::classic_comment);
    return s;
  };
  for (const model::waypoint& w : all) up.waypoints.push_back(as_sent(w));

  const std::vector<const model::route*> routes = records.all<model::route>();
  if (routes.size() > static_cast<std::size_t>(max_routes)) finish("\nError too many Routes\n");
  std::vector<bool> number_taken(highest_route_number + 1, false);
  for (const model::route* r : routes) {
    if (r->number && *r->number <= highest_route_number) number_taken[*r->number] = true;
  }
  std::vector<bool> number_given(highest_route_number + 1, false);
  for (const model::route* r : routes) {
    model::route sent;
    // A route keeps its number when it has a free one the file can hold;
    // the others take the lowest number free.
    int number = r->number && *r->number <= highest_route_number && !number_given[*r->number] ? *r->number : -1;
    for (int n = 1; number < 0 && n <= highest_route_number; ++n) {
      if (!number_taken[n] && !number_given[n]) number = n;
    }
    number_given[static_cast<std::size_t>(number)] = true;
    sent.number = static_cast<uint8_t>(number);
    sent.comment = layouts::fit_text(r->comment.value_or(std::string()), layouts::d201_comment);
    if (*sent.comment != r->comment.value_or(std::string()))
      std::fprintf(error, "Route \"%s\" sent as %02d %s\n", r->comment.value_or(std::string()).c_str(), number,
                   sent.comment->c_str());
    if (r->points.size() > static_cast<std::size_t>(max_route_waypoints)) {
      std::fprintf(error, "\nRoute \"%s\" has %d waypoints; a route holds %d\n",
                   r->comment.value_or(std::string()).c_str(), static_cast<int>(r->points.size()),
                   max_route_waypoints);
      finish("\nError please correct\n");
    }
    for (const model::route_point& p : r->points) sent.points.push_back({up.waypoints[static_cast<std::size_t>(index_of(all, p.point))], std::nullopt});
    up.routes.push_back(std::move(sent));
  }

  for (const model::proximity_waypoint* p : records.all<model::proximity_waypoint>()) {
    model::proximity_waypoint sent{up.waypoints[static_cast<std::size_t>(index_of(all, p->point))]};
    sent.point.proximity = p->point.proximity;
    up.proximity.push_back(std::move(sent));
  }
  if (up.proximity.size() > static_cast<std::size_t>(max_proximity)) finish("\nError too many proximity waypoints\n");

  std::size_t points = 0;
  for (const model::track* t : records.all<model::track>()) {
    for (const model::track_segment& s : t->segments) {
      if (s.empty()) continue;
      up.track.push_back(s);
      points += s.size();
    }
  }
  if (points > static_cast<std::size_t>(max_tracks)) finish("\nError too many tracks\n");
  return up;
}

}  // namespace zentrek

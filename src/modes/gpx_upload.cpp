// What an upload sends, gathered from the model and fitted to the layouts
// of the receiver: names become unique identifiers of the layout's width
// and characters, comments fit their field; every change is listed on the
// error stream, nothing is dropped without a word.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <variant>

#include "exchange/tables.h"
#include "ground/ending.h"
#include "layouts/shorten.h"
#include "model/characters.h"
#include "modes/modes.h"
#include "ground/shown_text.h"

namespace zentrek {

namespace {

constexpr int highest_route_number = 20;

// The waypoints of an upload by name and place, each with its index, so
// that a route point or proximity waypoint finds its waypoint at once.
class place_index {
 public:
  // The index of w, or -1.
  int find(const model::waypoint& w) const {
    const auto at = places_.find(key(w));
    return at == places_.end() ? -1 : at->second;
  }
  // Adds w as index i unless a waypoint of its name and place is there.
  bool add(const model::waypoint& w, int i) { return places_.emplace(key(w), i).second; }

 private:
  static std::string key(const model::waypoint& w) {
    std::string k = w.name;
    k.append(reinterpret_cast<const char*>(&w.where.latitude), sizeof w.where.latitude);
    k.append(reinterpret_cast<const char*>(&w.where.longitude), sizeof w.where.longitude);
    return k;
  }
  std::unordered_map<std::string, int> places_;
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// The text as the field takes it; a change beyond upper-casing is listed,
// as "WHAT of OWNER sent as ..." or, for a named thing, as
// "WHAT "OWNER" sent as ...".
std::string fitted(std::FILE* error, const char* what, const std::string& owner, const std::string& text,
                   const layouts::text_rules& rules, layouts::text_source source, bool named = false) {
  const std::string fit = layouts::fit_text(text, rules, source);
  const std::string shown = layouts::as_read(fit, source);
  if (shown != (rules.upper_case ? upper(text) : text)) {
    if (named)
      std::fprintf(error, "%s \"%s\" sent as \"%s\"\n", what, shown_text(owner).c_str(), shown_text(shown).c_str());
    else
      std::fprintf(error, "%s of %s sent as \"%s\"\n", what, shown_text(owner).c_str(), shown_text(shown).c_str());
  }
  return fit;
}

// Names that identify their record on the unit (routes by name, tracks),
// fitted and made unique among their kind; each change listed as
// "WHAT "NAME" sent as ...".
void unique_names(const std::vector<std::string*>& texts, const char* what, const layouts::text_rules& rules,
                  layouts::text_source source, std::FILE* error) {
  std::vector<std::string> names;
  names.reserve(texts.size());
  for (const std::string* t : texts) names.push_back(*t);
  const layouts::shortened fit = layouts::shorten_names(names, rules, source);
  for (const layouts::renaming& r : fit.changes)
    std::fprintf(error, "%s \"%s\" sent as \"%s\"\n", what, shown_text(r.from).c_str(), shown_text(r.to).c_str());
  for (std::size_t i = 0; i < texts.size(); ++i) *texts[i] = fit.names[i];
}

}  // namespace

void fit_route_names(std::vector<model::route>& routes, const upload_rules& rules, layouts::text_source source,
                     std::FILE* error) {
  if (!rules.route_named || rules.route_comment.width == 0) return;
  std::vector<std::string*> texts;
  for (model::route& r : routes) {
    if (!r.comment) r.comment = std::string();
    texts.push_back(&*r.comment);
  }
  unique_names(texts, "Route", rules.route_comment, source, error);
}

classic_upload prepare_classic_upload(const model::collection& records, std::FILE*) {
  classic_upload up;
  // Every waypoint of the file, then the route points and proximity
  // waypoints that are not also waypoints of it: a receiver keeps the points
  // of its routes among its waypoints.
  place_index places;
  const auto add = [&](const model::waypoint& w) {
    if (places.add(w, static_cast<int>(up.waypoints.size()))) up.waypoints.push_back(w);
  };
  for (const model::waypoint* w : records.all<model::waypoint>()) add(*w);
  for (const model::route* r : records.all<model::route>()) {
    for (const model::route_point& p : r->points) add(p.point);
  }
  for (const model::proximity_waypoint* p : records.all<model::proximity_waypoint>()) add(p->point);
  if (up.waypoints.size() > static_cast<std::size_t>(max_waypoints)) finish("\nError too many Waypoints\n");

  const std::vector<const model::route*> routes = records.all<model::route>();
  if (routes.size() > static_cast<std::size_t>(max_routes)) finish("\nError too many Routes\n");
  std::vector<bool> number_taken(highest_route_number + 1, false);
  for (const model::route* r : routes) {
    if (r->number && *r->number <= highest_route_number) number_taken[*r->number] = true;
  }
  std::vector<bool> number_given(highest_route_number + 1, false);
  for (const model::route* r : routes) {
    if (r->points.size() > static_cast<std::size_t>(max_route_waypoints)) {
      finish("\nRoute \"" + r->comment.value_or(std::string()) + "\" has " + std::to_string(r->points.size()) +
             " waypoints; a route holds " + std::to_string(max_route_waypoints) + "\n");
    }
    model::route sent = *r;
    // A route keeps its number when it has a free one the file can hold;
    // the others take the lowest number free.
    int number = r->number && *r->number <= highest_route_number && !number_given[*r->number] ? *r->number : -1;
    for (int n = 1; number < 0 && n <= highest_route_number; ++n) {
      if (!number_taken[n] && !number_given[n]) number = n;
    }
    number_given[static_cast<std::size_t>(number)] = true;
    sent.number = static_cast<uint8_t>(number);
    if (!sent.comment) sent.comment = std::string();
    up.routes.push_back(std::move(sent));
  }

  for (const model::proximity_waypoint* p : records.all<model::proximity_waypoint>()) up.proximity.push_back(*p);
  if (up.proximity.size() > static_cast<std::size_t>(max_proximity)) finish("\nError too many proximity waypoints\n");

  std::size_t points = 0;
  for (const model::track* t : records.all<model::track>()) {
    up.track.push_back(*t);
    for (const model::track_segment& s : t->segments) points += s.size();
  }
  if (points > static_cast<std::size_t>(max_tracks)) finish("\nError too many tracks\n");
  return up;
}

void fit_upload(classic_upload& up, const upload_rules& rules, layouts::text_source source, std::FILE* error) {
  std::vector<std::string> names;
  for (const model::waypoint& w : up.waypoints) names.push_back(w.name);
  const layouts::shortened fit = layouts::shorten_names(names, rules.identifier, source);
  for (const layouts::renaming& r : fit.changes)
    std::fprintf(error, "Waypoint \"%s\" sent as \"%s\"\n", shown_text(r.from).c_str(), shown_text(r.to).c_str());

  // The other texts of the newer layouts take any character.
  const auto other_texts_in_unit_bytes = [&](model::waypoint& w) {
    if (source != layouts::text_source::utf8 || !w.place) return;
    model::place_texts t = *w.place;
    for (std::string* text : {&t.facility, &t.city, &t.state, &t.country, &t.address, &t.cross_road})
      *text = model::latin1_or_base_letters(*text);
    w.set_texts(std::move(t));
  };
  // Route points and proximity waypoints follow the waypoint of their place.
  place_index original;
  for (std::size_t i = 0; i < up.waypoints.size(); ++i) original.add(up.waypoints[i], static_cast<int>(i));
  const auto renamed = [&](model::waypoint& w) {
    other_texts_in_unit_bytes(w);
    const int i = original.find(w);
    if (i < 0) return;
    w.name = fit.names[static_cast<std::size_t>(i)];
    w.comment = up.waypoints[static_cast<std::size_t>(i)].comment;
  };
  for (std::size_t i = 0; i < up.waypoints.size(); ++i) {
    model::waypoint& w = up.waypoints[i];
    w.name = fit.names[i];
    // D105 and D106 have no comment: nothing of it is sent or listed.
    if (rules.comment.width > 0)
      w.comment = fitted(error, "Comment", layouts::as_read(w.name, source), w.comment, rules.comment, source);
    other_texts_in_unit_bytes(w);
  }
  // A route's comment (D201) is fitted alone, each change listed; a
  // route's name (D202) and a track's name are its identifier on the unit,
  // unique among its kind.  A layout without the field is sent none of it,
  // and nothing is listed.
  if (rules.route_named) {
    fit_route_names(up.routes, rules, source, error);
  } else if (rules.route_comment.width > 0) {
    for (model::route& r : up.routes) {
      if (r.comment) *r.comment = fitted(error, "Route", *r.comment, *r.comment, rules.route_comment, source, true);
    }
  }
  if (rules.track_name.width > 0) {
    std::vector<std::string*> texts;
    for (model::track& t : up.track) {
      if (!t.name.empty()) texts.push_back(&t.name);
    }
    unique_names(texts, "Track", rules.track_name, source, error);
  }
  for (model::route& r : up.routes) {
    for (model::route_point& p : r.points) renamed(p.point);
  }
  for (model::proximity_waypoint& p : up.proximity) renamed(p.point);
}

void distances_in_waypoints(classic_upload& up, const layouts::unit_layouts& unit) {
  using layouts::waypoint_layout;
  if (unit.proximity_protocol || up.proximity.empty() || !unit.waypoint) return;
  switch (*unit.waypoint) {
    case waypoint_layout::d101:
    case waypoint_layout::d102:
    case waypoint_layout::d104:
    case waypoint_layout::d108:
    case waypoint_layout::d109:
    case waypoint_layout::d110: break;
    default: return;  // no distance field: the proximity transfer names what is lost
  }
  // Every proximity waypoint is among the waypoints sent (the first of its
  // name and place); that record carries the alarm distance.
  place_index places;
  for (std::size_t i = 0; i < up.waypoints.size(); ++i) places.add(up.waypoints[i], static_cast<int>(i));
  for (const model::proximity_waypoint& p : up.proximity) {
    const int i = places.find(p.point);
    if (i < 0) return;  // not expected; the proximity transfer then says it
    model::waypoint& w = up.waypoints[static_cast<std::size_t>(i)];
    if (!w.proximity) w.proximity = p.point.proximity;
  }
  up.proximity.clear();
}

upload_rules upload_rules_for(const layouts::unit_layouts& unit) {
  using layouts::waypoint_layout;
  // The classic layout has always taken what an exchange file's W line
  // holds: identifiers of A-Z, 0-9 and hyphens, comments of any character.
  constexpr layouts::text_rules d100_comment{40, {}, true};
  upload_rules rules{layouts::exchange_identifier, d100_comment, layouts::d201_comment};
  switch (unit.waypoint.value_or(waypoint_layout::d100)) {
    case waypoint_layout::d100: break;
    case waypoint_layout::d101:
    case waypoint_layout::d102:
    case waypoint_layout::d103:
    case waypoint_layout::d107:
      rules.identifier = layouts::classic_ident;
      rules.comment = layouts::classic_comment;
      break;
    case waypoint_layout::d104:
      rules.identifier = layouts::d104_ident;
      rules.comment = layouts::classic_comment;
      break;
    case waypoint_layout::d105:
    case waypoint_layout::d106:
      rules.identifier = layouts::long_ident;
      rules.comment = layouts::text_rules{0, {}, false};
      break;
    case waypoint_layout::d108:
    case waypoint_layout::d109:
    case waypoint_layout::d110:
      rules.identifier = layouts::long_ident;
      rules.comment = layouts::long_comment;
      break;
  }
  if (unit.route_header && *unit.route_header == layouts::route_header_layout::d202) {
    rules.route_comment = layouts::long_ident;
    rules.route_named = true;
  } else if (unit.route_header && *unit.route_header == layouts::route_header_layout::d200) {
    rules.route_comment.width = 0;  // a number alone
  }
  // Track headers are sent by A301 and A302 only; D311 holds an index alone.
  const bool track_headers = unit.track_protocol && (*unit.track_protocol == 301 || *unit.track_protocol == 302);
  if (track_headers && unit.track_header &&
      (*unit.track_header == layouts::track_header_layout::d310 ||
       *unit.track_header == layouts::track_header_layout::d312))
    rules.track_name = layouts::long_ident;
  return rules;
}

}  // namespace zentrek

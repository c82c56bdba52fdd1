// Every unit profile of the simulator, end to end with the rich fixture:
// zentrek downloads every kind (-P -R -C -T -W) to a GPX file and to an
// exchange file, then uploads each file to a fresh unit of the same
// profile; the records that unit received (its `decoded` record lines)
// must equal, field by field, what the first unit sent (gpssim
// --print-records), for every field the file format can carry.  One table
// over the profiles.
//
// The upload's own rules, on which the expected records below rely:
//  - every waypoint of the file is sent, then every route point and every
//    proximity waypoint that is not also a waypoint of the file (same name,
//    same place) is sent as a waypoint too: a unit keeps the points of its
//    routes and its alarms among its waypoints;
//  - a route point (and a proximity waypoint) that is also a waypoint is
//    sent with that waypoint's name and comment; its other fields are its own;
//  - under A201 a link goes between each pair of route points: the file
//    holds none, so each is the direct link (class 3, the empty subclass,
//    no ident);
//  - names and comments are fitted to the layout's characters: the
//    fixed-width layouts D100-D104 (and D400, D403) take comments in
//    capitals;
//  - the first point of each segment has the new-track flag; under A301
//    and A302 each track gets one header (D311: the index, counted over the
//    headers from 0), and where the point layout has no flag (D303, D304)
//    each later segment gets a header of its own, repeating the track's.
// And the GPX writer's rule: a proximity waypoint with the name and place
// of a waypoint is written as that waypoint's alarm distance (one wpt for
// the place); read back, it is the waypoint with that distance, and the
// proximity waypoint with the waypoint's fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

std::string rich_fixture() { return std::string(ZENTREK_SOURCE_DIR "/tools/gpssim/fixtures/rich.txt"); }

// ---------------------------------------------------------------------------
// Decoded record lines: "decoded KIND LAYOUT NAME=VALUE...".  Quoted values
// keep their padding, with the \xNN escapes undone; the others stay as
// written (the simulator writes a float as the shortest decimal that reads
// back to it, so equal floats have equal texts).

struct record {
  std::string kind;
  std::string layout;
  std::vector<std::string> names;  // in the order on the wire
  std::map<std::string, std::string> f;
  std::string line;

  bool has(const std::string& name) const { return f.count(name) != 0; }
  const std::string& at(const std::string& name) const {
    static const std::string none = "<absent>";
    const auto it = f.find(name);
    return it == f.end() ? none : it->second;
  }
};

std::optional<record> decoded_line(const std::string& line) {
  if (line.rfind("decoded ", 0) != 0) return std::nullopt;
  record r;
  r.line = line;
  std::size_t at = 8;
  r.kind = word_at(line, at);
  r.layout = word_at(line, at);
  while (at < line.size()) {
    const std::size_t equals = line.find('=', at);
    if (equals == std::string::npos) break;
    const std::string name = line.substr(at, equals - at);
    at = equals + 1;
    std::string value = record_value(line, at);
    while (at < line.size() && line[at] == ' ') ++at;
    r.names.push_back(name);
    r.f[name] = value;
  }
  return r;
}

struct route_records {
  record header;
  std::vector<record> points;
  std::vector<record> links;
};

// A run of track points that the unit shows as one line: it begins at a
// track header or at a point with the new-track flag.  header is the
// header of the track it belongs to (none under A300).
struct segment {
  std::optional<record> header;
  std::vector<record> points;
  bool opens_track = false;  // begins at a track header
};

struct unit_records {
  std::vector<record> waypoints;
  std::vector<route_records> routes;
  std::vector<segment> segments;
  std::vector<record> proximity;
  int track_headers = 0;
};

unit_records grouped(const std::vector<std::string>& lines) {
  unit_records u;
  std::optional<record> track_header;
  bool header_without_points = false;
  for (const std::string& line : lines) {
    const std::optional<record> r = decoded_line(line);
    if (!r) continue;
    if (r->kind == "waypoint") {
      u.waypoints.push_back(*r);
    } else if (r->kind == "route_header") {
      u.routes.push_back({*r, {}, {}});
    } else if (r->kind == "route_waypoint" && !u.routes.empty()) {
      u.routes.back().points.push_back(*r);
    } else if (r->kind == "route_link" && !u.routes.empty()) {
      u.routes.back().links.push_back(*r);
    } else if (r->kind == "track_header") {
      track_header = *r;
      ++u.track_headers;
      u.segments.push_back({track_header, {}, true});
      header_without_points = true;
    } else if (r->kind == "track") {
      const bool starts = r->at("new") == "1" && !header_without_points;
      if (u.segments.empty() || starts) u.segments.push_back({track_header, {}, false});
      u.segments.back().points.push_back(*r);
      header_without_points = false;
    } else if (r->kind == "proximity") {
      u.proximity.push_back(*r);
    }
  }
  return u;
}

// What the simulated unit holds, as it sends it.
unit_records sent_by(const std::string& profile) {
  const program_result r = run_program(
      gpssim_binary(), {"--profile", profile, "--fixture", rich_fixture(), "--print-records"}, ".");
  EXPECT_EQ(r.status, 0) << r.err;
  return grouped(lines_of(r.out));
}

// ---------------------------------------------------------------------------
// Comparing one record with another field by field.

// A field left out of the comparison, with the reason.
using skips = std::map<std::string, std::string>;

// One semicircle step of the exchange file's positions: 1/10000 of a
// minute is 2^31 / (180 * 600000) = 19.9 semicircles.
constexpr long exchange_position_step = 20;

struct comparison {
  skips skipped;
  long position_tolerance = 0;      // semicircles
  bool upper_case_comment = false;  // every comment upper-cased (the exchange reader)
  bool proximity_tenths = false;    // distance truncated to tenths of a nautical mile
  bool unknown_time_is_zero = false;  // a W line writes an unknown time as the receiver's epoch
};

// The fixed-width layouts D100-D104 take comments in upper case (the
// upload folds them: the layout's character set).
bool fixed_width(const record& r) {
  return r.layout == "D100" || r.layout == "D101" || r.layout == "D102" || r.layout == "D103" || r.layout == "D104" ||
         r.layout == "D400" || r.layout == "D403";
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

bool near(const std::string& a, const std::string& b, long tolerance) {
  if (a == b) return true;
  if (a == "unknown" || b == "unknown") return false;
  return std::labs(std::strtol(a.c_str(), nullptr, 10) - std::strtol(b.c_str(), nullptr, 10)) <= tolerance;
}

// Every field of the received record (in its layout) against the expected
// record (which may be of another layout of the same field names: a D403
// proximity waypoint sent as a D103 waypoint).
bool no_value(const std::string& text) { return text.find_first_not_of(std::string(" \0", 2)) == std::string::npos; }

void expect_fields(const std::string& what, const record& expected, const record& got, const comparison& c) {
  SCOPED_TRACE(what + "\n  expected: " + expected.line + "\n  received: " + got.line);
  for (const std::string& name : got.names) {
    if (c.skipped.count(name)) continue;
    if (!expected.has(name)) {
      ADD_FAILURE() << what << ": field " << name << " has no counterpart in what the unit sent";
      continue;
    }
    const std::string& want = expected.at(name);
    const std::string& have = got.at(name);
    if (name == "lat" || name == "lon") {
      EXPECT_TRUE(near(want, have, c.position_tolerance)) << what << " " << name << ": " << want << " vs " << have;
    } else if (name == "comment" && (c.upper_case_comment || fixed_width(got))) {
      EXPECT_EQ(upper(want), have) << what << " comment";
    } else if (name == "display" && got.layout == "D104" && want != "0" && want != "1" && want != "3" &&
               want != "5") {
      // D104 numbers its display values 0, 1, 3 and 5: another value means
      // nothing, and comes back as the layout's default, 3 (symbol and name).
      EXPECT_EQ("3", have) << what << " display";
    } else if ((name == "state" || name == "country") && no_value(want)) {
      // Blanks or NULs alone are no value: the file leaves the field out,
      // and the upload writes the layout's empty value, NULs.
      EXPECT_EQ(std::string(2, '\0'), have) << what << " " << name;
    } else if ((name == "time" || name == "unused") && c.unknown_time_is_zero && want == "unknown") {
      EXPECT_EQ("0", have) << what << " " << name;
    } else if (name == "distance" && c.proximity_tenths && want != "unknown") {
      // A P line holds the alarm distance in tenths of a nautical mile,
      // cut toward zero.
      const double sent = std::strtod(want.c_str(), nullptr);
      const double back = std::strtod(have.c_str(), nullptr);
      EXPECT_TRUE(back <= sent + 0.01 && back > sent - 185.2) << what << " distance: " << want << " vs " << have;
    } else {
      EXPECT_EQ(want, have) << what << " " << name;
    }
  }
}

// ---------------------------------------------------------------------------
// The profiles.

struct profile_case {
  const char* profile;
  bool long_names;  // the unit's idents are not cut to 6 letters (D108-D110)
};

void PrintTo(const profile_case& c, std::ostream* os) { *os << c.profile; }

const std::vector<profile_case>& profiles() {
  static const std::vector<profile_case> all = {
      {"gps12", false},      {"gps12xl", false}, {"gps3", false},  {"gpsmap220", false},
      {"etrex-vista", true}, {"gpsv", true},     {"etrex-venture-hc", true}, {"forerunner", true},
  };
  return all;
}

bool same_place(const record& a, const record& b, long tolerance) {
  return near(a.at("lat"), b.at("lat"), tolerance) && near(a.at("lon"), b.at("lon"), tolerance);
}

const record* waypoint_named(const std::vector<record>& waypoints, const record& r) {
  for (const record& w : waypoints) {
    if (w.at("ident") == r.at("ident") && same_place(w, r, 0)) return &w;
  }
  return nullptr;
}

// The route point or proximity waypoint as the upload sends it: with the
// name and comment of the waypoint of its name and place.
record with_waypoint_text(record r, const std::vector<record>& waypoints) {
  if (const record* w = waypoint_named(waypoints, r)) r.f["comment"] = w->at("comment");
  return r;
}

// A waypoint whose distance field holds no alarm: unknown, or the 0 that
// every waypoint of D101, D102 and D104 carries when it has none.
bool no_alarm(const record& w) { return !w.has("distance") || w.at("distance") == "unknown" || w.at("distance") == "0"; }

// The waypoints an upload sends from a file holding what the unit sent, by
// name and place, the first record of a name and place giving its fields.
// From GPX: the wpt elements first (the unit's waypoints, a waypoint that
// has a proximity waypoint of its name and place carrying its distance),
// then the route points and proximity waypoints that are none of them.
// From the exchange file: its W lines in the order of the file, which the
// download writes as proximity waypoints (-P), routes (-R), then waypoints
// (-W); the reader keeps the first W line of a name and place, so a route
// point's line gives the waypoint its comment and time.
std::vector<record> uploaded_waypoints(const unit_records& u, bool gpx) {
  std::vector<record> out;
  const auto add = [&](const record& r) {
    if (waypoint_named(out, r) == nullptr) out.push_back(r);
  };
  const auto add_route_points = [&]() {
    for (const route_records& r : u.routes) {
      for (const record& p : r.points) add(p);
    }
  };
  if (gpx) {
    for (record w : u.waypoints) {
      if (w.has("distance") && no_alarm(w)) {
        for (const record& p : u.proximity) {
          if (waypoint_named({w}, p)) w.f["distance"] = p.at("distance");
        }
      }
      add(w);
    }
    add_route_points();
    for (const record& p : u.proximity) add(p);
  } else {
    for (const record& p : u.proximity) add(p);
    add_route_points();
    for (const record& w : u.waypoints) add(w);
  }
  return out;
}

// Each received waypoint against the one expected of its name and place,
// and none missing, none twice.
void expect_waypoints(const std::vector<record>& expected, const std::vector<record>& got, const comparison& c,
                      const std::map<std::string, std::string>& renamed) {
  EXPECT_EQ(got.size(), expected.size()) << "waypoints uploaded";
  std::set<std::size_t> matched;
  for (const record& g : got) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < expected.size() && !found; ++i) {
      const auto to = renamed.find(expected[i].at("ident"));
      const std::string name = to == renamed.end() ? expected[i].at("ident") : to->second;
      if (name == g.at("ident") && same_place(expected[i], g, c.position_tolerance) && !matched.count(i)) found = i;
    }
    if (!found) {
      ADD_FAILURE() << "an uploaded waypoint the unit never sent: " << g.line;
      continue;
    }
    matched.insert(*found);
    record want = expected[*found];
    if (renamed.count(want.at("ident"))) want.f["ident"] = renamed.at(want.at("ident"));
    expect_fields("waypoint " + g.at("ident"), want, g, c);
  }
}

// The direct link that an upload puts between two route points when the
// file holds no link.
record direct_link() {
  record r;
  r.kind = "route_link";
  r.layout = "D210";
  r.f = {{"class", "3"}, {"subclass", std::string(6, '\0') + std::string(12, '\xff')}, {"ident", ""}};
  r.line = "(the direct link)";
  return r;
}

void expect_routes(const unit_records& sent, const unit_records& got, const comparison& c,
                   const std::vector<record>& waypoints, const std::map<std::string, std::string>& renamed) {
  ASSERT_EQ(got.routes.size(), sent.routes.size()) << "routes uploaded";
  for (std::size_t i = 0; i < sent.routes.size(); ++i) {
    const route_records& want = sent.routes[i];
    const route_records& have = got.routes[i];
    const std::string what = "route " + std::to_string(i + 1);
    expect_fields(what + " header", want.header, have.header, c);
    ASSERT_EQ(have.points.size(), want.points.size()) << what << " points";
    for (std::size_t j = 0; j < want.points.size(); ++j) {
      record w = with_waypoint_text(want.points[j], waypoints);
      const auto to = renamed.find(w.at("ident"));
      if (to != renamed.end()) w.f["ident"] = to->second;
      expect_fields(what + " point " + std::to_string(j + 1), w, have.points[j], c);
    }
    // Under A201 a link between each pair; the files have no place for a
    // link's class, subclass or name, so each is the direct link.
    const std::size_t links = want.links.empty() ? 0 : want.points.size() - 1;
    ASSERT_EQ(have.links.size(), links) << what << " links";
    for (const record& l : have.links) expect_fields(what + " link", direct_link(), l, comparison{});
  }
}

// The segments expected after the upload: one header a track (the track's
// header; D311 the index of the header), one a segment where the points
// have no new-track flag; points of no position left out when the file
// cannot hold them.
std::vector<segment> uploaded_segments(const std::vector<segment>& sent, bool drop_unknown_positions) {
  std::vector<segment> out;
  int headers = 0;
  bool track_open = false;  // a segment of the current track was kept
  for (segment s : sent) {
    if (s.opens_track) track_open = false;
    if (drop_unknown_positions) {
      std::vector<record> kept;
      for (const record& p : s.points) {
        if (p.at("lat") != "unknown") kept.push_back(p);
      }
      s.points = kept;
    }
    if (s.points.empty()) continue;
    const bool flags = s.points.front().has("new");
    s.opens_track = s.header && (!track_open || !flags);
    track_open = true;
    if (s.opens_track) ++headers;
    if (s.header && s.header->has("index")) s.header->f["index"] = std::to_string(headers - 1);
    // The first point of a segment has the flag, the others not.
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      if (s.points[i].has("new")) s.points[i].f["new"] = i == 0 ? "1" : "0";
    }
    out.push_back(s);
  }
  return out;
}

void expect_segments(const std::vector<segment>& expected, const unit_records& got, const comparison& c,
                     const skips& header_skips) {
  ASSERT_EQ(got.segments.size(), expected.size()) << "track segments uploaded";
  int headers = 0;
  for (const segment& s : expected) headers += s.opens_track ? 1 : 0;
  EXPECT_EQ(got.track_headers, headers) << "one track header a track (A301, A302), none under A300";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string what = "track segment " + std::to_string(i + 1);
    const segment& want = expected[i];
    const segment& have = got.segments[i];
    EXPECT_EQ(have.opens_track, want.opens_track) << what << " begins at a header";
    if (want.header && have.header) {
      comparison hc = c;
      hc.skipped.insert(header_skips.begin(), header_skips.end());
      expect_fields(what + " header", *want.header, *have.header, hc);
    }
    ASSERT_EQ(have.points.size(), want.points.size()) << what << " points";
    for (std::size_t j = 0; j < want.points.size(); ++j)
      expect_fields(what + " point " + std::to_string(j + 1), want.points[j], have.points[j], c);
  }
}

// The upload of a file to a fresh unit of the profile: what it received.
unit_records upload_to_fresh_unit(const std::string& profile, const std::string& file, bool unit_has_proximity) {
  const garmin_run run = run_against({"--profile", profile}, {"-U", file});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_FALSE(run.result.timed_out);
  for (const std::string& line : run.record) {
    EXPECT_EQ(line.rfind("undecoded", 0), std::string::npos) << line;
    // A unit without proximity waypoints (no A400) is sent none.
    if (!unit_has_proximity) {
      EXPECT_NE(line.rfind("proximity", 0), 0u) << "to a unit that has none: " << line;
    }
  }
  return grouped(run.record);
}

// ---------------------------------------------------------------------------
// The fields each file format has no place for.

// GPX: a wpt has no place for the colour of a waypoint (only a track has a
// DisplayColor), for its facility name or its cross road.  It has none for
// the class, subclass or ete either, but those are compared: every waypoint
// of the rich fixture is a user waypoint with the empty subclass and no
// ete, which are what the upload sends for a field the file lacks.
const skips gpx_waypoint_skips = {
    {"colour", "a GPX wpt has no colour"},
    {"facility", "a GPX wpt has no facility name"},
    {"crossroad", "a GPX wpt has no cross road"},
};
// A GPX trkpt has no place for the distance of a D304 point or its sensor
// flag (the TrackPointExtension holds heart rate, cadence, temperature and
// depth only).
const skips gpx_track_skips = {
    {"distance", "a GPX trkpt has no distance"},
    {"sensor", "a GPX trkpt has no sensor flag"},
};

// The exchange file: a W line holds a 6-character name, a position to
// 1/10000 minute, a time and a comment of 40; a T line a position and a
// time; an R line a number and a comment of 20; a P line a distance in
// tenths of a nautical mile.  Every other field is skipped.
skips exchange_skips_for(const std::vector<std::string>& names) {
  const std::set<std::string> kept = {"ident", "lat", "lon", "comment", "unused", "time", "number", "new",
                                      // route header, track header and link layout constants are handled apart
                                      "index"};
  skips s;
  for (const std::string& n : names) {
    if (!kept.count(n)) s[n] = "the exchange file has no place for " + n;
  }
  return s;
}

// Every field name the records of a kind have, over the unit's layouts.
std::vector<std::string> field_names(const std::vector<record>& records) {
  std::vector<std::string> out;
  for (const record& r : records)
    for (const std::string& n : r.names) out.push_back(n);
  return out;
}

// ---------------------------------------------------------------------------

class profile_round_trip : public ::testing::TestWithParam<profile_case> {};

TEST_P(profile_round_trip, GpxDownloadUploadsBackTheRecordsTheUnitSent) {
  const profile_case& c = GetParam();
  scratch_directory dir(std::string("e2e-profile-gpx-") + c.profile);
  const unit_records sent = sent_by(c.profile);
  ASSERT_FALSE(sent.waypoints.empty());

  const garmin_run down =
      run_against({"--profile", c.profile, "--fixture", rich_fixture()}, {"-P", "-R", "-C", "-T", "-W", "down.gpx"});
  ASSERT_EQ(down.result.status, 0) << down.result.err;
  // A .gpx file keeps names whole: nothing is said of shortening.
  EXPECT_EQ(after_banner(down.result.err), reminder + all_done);
  const std::string gpx = read_file("down.gpx");
  EXPECT_NE(gpx.find("<time>1997-02-05T09:03:07</time>"), std::string::npos) << "the clock in the metadata";
  // A state or country of blanks is no value: it is left out.
  EXPECT_EQ(gpx.find("<gpxx:State>  </gpxx:State>"), std::string::npos);
  EXPECT_EQ(gpx.find("<gpxx:Country>  </gpxx:Country>"), std::string::npos);
  if (c.long_names) {
    EXPECT_NE(gpx.find("<gpxx:State>EN</gpxx:State>"), std::string::npos) << "a state the unit gave";
  }

  // The rich fixture has proximity waypoints: a unit that sent none has none.
  const unit_records got = upload_to_fresh_unit(c.profile, "down.gpx", !sent.proximity.empty());

  comparison wc;
  wc.skipped = gpx_waypoint_skips;
  const std::vector<record> waypoints = uploaded_waypoints(sent, true);
  expect_waypoints(waypoints, got.waypoints, wc, {});

  // A D201 or D202 header keeps its number and name (a GPX rte has both).
  expect_routes(sent, got, wc, waypoints, {});

  comparison tc;
  tc.skipped = gpx_track_skips;
  // A GPX trkpt needs a position: a point of unknown position is not written.
  expect_segments(uploaded_segments(sent.segments, true), got, tc, {});

  // Proximity waypoints, in order; one of a waypoint's name and place comes
  // back with that waypoint's fields and its own distance (the writer's
  // rule above).
  ASSERT_EQ(got.proximity.size(), sent.proximity.size()) << "proximity waypoints uploaded";
  for (std::size_t i = 0; i < sent.proximity.size(); ++i) {
    record want = sent.proximity[i];
    const record* w = waypoint_named(sent.waypoints, want);
    if (w != nullptr && no_alarm(*w)) {
      const std::string distance = want.at("distance");
      want.f = w->f;
      want.f["distance"] = distance;
    }
    expect_fields("proximity " + want.at("ident"), want, got.proximity[i], wc);
  }
}

TEST_P(profile_round_trip, ExchangeDownloadUploadsBackWhatItsLinesHold) {
  const profile_case& c = GetParam();
  scratch_directory dir(std::string("e2e-profile-exchange-") + c.profile);
  const unit_records sent = sent_by(c.profile);
  ASSERT_FALSE(sent.waypoints.empty());

  const garmin_run down =
      run_against({"--profile", c.profile, "--fixture", rich_fixture()}, {"-P", "-R", "-C", "-T", "-W", "down.txt"});
  ASSERT_EQ(down.result.status, 0) << down.result.err;
  // The unit's names longer than the 6 characters of a W line.
  std::map<std::string, std::string> renamed;
  std::set<std::string> long_names;
  for (const record& w : uploaded_waypoints(sent, true)) {
    if (w.at("ident").size() > 6) long_names.insert(w.at("ident"));
  }
  EXPECT_EQ(long_names.empty(), !c.long_names);
  const std::string shortened = std::to_string(long_names.size()) +
                                " names longer than the 6 characters of the exchange file were shortened; a .gpx "
                                "file keeps them whole\n";
  EXPECT_EQ(after_banner(down.result.err), reminder + (long_names.empty() ? "" : shortened) + all_done);
  EXPECT_NE(read_file("down.txt").find("GPS Clock 5/2/1997 09:03:07"), std::string::npos);

  const unit_records got = upload_to_fresh_unit(c.profile, "down.txt", !sent.proximity.empty());
  const std::vector<record> waypoints = uploaded_waypoints(sent, false);

  // A long name comes back as the W line's shortened name: 6 characters,
  // none of the unit's other names.  Find it by place among what came back.
  std::set<std::string> sent_names;
  for (const record& w : waypoints) sent_names.insert(w.at("ident"));
  for (const std::string& name : long_names) {
    const record* source = nullptr;
    for (const record& w : sent.waypoints)
      if (w.at("ident") == name) source = &w;
    ASSERT_NE(source, nullptr) << name;
    for (const record& g : got.waypoints) {
      const std::string& short_name = g.at("ident");
      if (same_place(*source, g, exchange_position_step) && !sent_names.count(short_name) && short_name.size() <= 6)
        renamed[name] = short_name;
    }
    EXPECT_TRUE(renamed.count(name)) << name << " came back under no shortened name";
  }

  comparison wc;
  wc.skipped = exchange_skips_for(field_names(got.waypoints));
  wc.position_tolerance = exchange_position_step;
  // The exchange reader reads every text in upper case, as it always has.
  wc.upper_case_comment = true;
  // A W line has no unknown time: it writes the receiver's epoch (Sun Dec
  // 31 00:00:00 1989), which reads back as 0.
  wc.unknown_time_is_zero = true;
  expect_waypoints(waypoints, got.waypoints, wc, renamed);

  // An R line keeps the route's number and its name of 20 (D201's comment,
  // D202's ident).
  expect_routes(sent, got, wc, waypoints, renamed);

  // A T line holds a position and a time, and the file has no track names,
  // colours or segment breaks: the track comes back as one segment of every
  // point with a position (a T line needs one), under one header.
  segment one;
  one.opens_track = true;
  for (const segment& s : sent.segments) {
    if (!one.header) one.header = s.header;
    one.points.insert(one.points.end(), s.points.begin(), s.points.end());
  }
  comparison tc;
  tc.position_tolerance = exchange_position_step;
  tc.unknown_time_is_zero = true;
  std::vector<std::string> point_names;
  for (const segment& s : got.segments)
    for (const record& p : s.points)
      for (const std::string& n : p.names) point_names.push_back(n);
  tc.skipped = exchange_skips_for(point_names);
  const skips header_skips = {{"ident", "the exchange file has no track names"},
                              {"colour", "the exchange file has no track colours"},
                              {"display", "the exchange file has no track display"}};
  expect_segments(uploaded_segments({one}, true), got, tc, header_skips);

  comparison pc = wc;
  pc.skipped = exchange_skips_for(field_names(got.proximity));
  pc.skipped.erase("distance");
  pc.proximity_tenths = true;
  ASSERT_EQ(got.proximity.size(), sent.proximity.size()) << "proximity waypoints uploaded";
  for (std::size_t i = 0; i < sent.proximity.size(); ++i) {
    record want = with_waypoint_text(sent.proximity[i], waypoints);
    expect_fields("proximity " + want.at("ident"), want, got.proximity[i], pc);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, profile_round_trip, ::testing::ValuesIn(profiles()),
                         profile_test_name<profile_case>);

}  // namespace
}  // namespace zentrek::testing

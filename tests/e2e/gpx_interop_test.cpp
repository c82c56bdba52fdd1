// GPX end to end: the real zentrek against the receiver simulator, with
// GPSBabel (gpsbabel) as the other program that reads and writes GPX and
// xmllint as the judge of every GPX file the tests make.  The expected
// records are the simulator's own account of its fixture (gpssim
// --print-records): positions in semicircles, degrees = semicircles * 180 /
// 2^31; receiver seconds since 1989-12-31 00:00:00 UTC, which is 631065600
// seconds after 1970-01-01.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/gpx_tools.h"

namespace zentrek::testing {
namespace {

// ---------------------------------------------------------------------------
// The other programs.

// Why a test cannot run here, or empty.
std::string missing_tools() {
  std::string missing;
  if (gpsbabel().empty()) missing += " gpsbabel (apt-get install gpsbabel)";
  if (xmllint().empty()) missing += " xmllint (apt-get install libxml2-utils)";
  return missing.empty() ? "" : "not installed:" + missing;
}

#define SKIP_WITHOUT_TOOLS()                                   \
  do {                                                         \
    const std::string missing = missing_tools();               \
    if (!missing.empty()) GTEST_SKIP() << missing;             \
  } while (0)

// Every GPX file the tests write, whoever wrote it, passes here.
void expect_well_formed(const std::string& file) {
  const program_result r = run_program(xmllint(), {"--noout", file}, here());
  EXPECT_EQ(r.status, 0) << file << " is not well-formed:\n" << r.err;
  EXPECT_EQ(r.err, "") << file;
}

// gpsbabel reading one GPX file and writing another.
void gpsbabel_rewrite(const std::string& from, const std::string& to) {
  const program_result r = run_program(gpsbabel(), {"-i", "gpx", "-f", from, "-o", "gpx", "-F", to}, here());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_well_formed(to);
}

// zentrek without a serial line: -S names one that does not exist, so no
// port is touched (the conversions need none).
program_result zentrek_here(std::vector<std::string> args) {
  args.insert(args.begin(), "-Sno-such-line");
  return run_zentrek(args, here());
}

std::string demo_fixture() { return std::string(ZENTREK_SOURCE_DIR "/tools/gpssim/fixtures/demo.txt"); }

// ---------------------------------------------------------------------------
// Records as the simulator writes them: its record file ("waypoint id=...")
// and --print-records ("decoded waypoint D100 ident=...").

struct record {
  std::string id;       // as sent, padded
  std::string comment;  // as sent, padded
  int32_t lat = 0, lon = 0;
  uint32_t time = 0;
  int number = -1;     // route header
  int new_track = -1;  // track point
  std::optional<float> distance;
};

struct route_records {
  record header;
  std::vector<record> points;
};

struct receiver_records {
  std::vector<record> waypoints;
  std::vector<route_records> routes;
  std::vector<record> track;
  std::vector<record> proximity;
};

// NAME=VALUE words; a quoted value takes the \xNN escapes.
std::map<std::string, std::string> fields_of(const std::string& line, std::size_t at) {
  std::map<std::string, std::string> fields;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t equals = line.find('=', at);
    if (equals == std::string::npos) break;
    const std::string name = line.substr(at, equals - at);
    at = equals + 1;
    fields[name] = record_value(line, at);
  }
  return fields;
}

receiver_records records_of(const std::vector<std::string>& lines) {
  receiver_records out;
  for (const std::string& line : lines) {
    std::size_t at = 0;
    std::string kind = word_at(line, at);
    if (kind == "decoded") {
      kind = word_at(line, at);
      word_at(line, at);  // the layout
    }
    std::map<std::string, std::string> f = fields_of(line, at);
    record r;
    r.id = f.count("ident") ? f["ident"] : f["id"];
    r.comment = f["comment"];
    r.lat = static_cast<int32_t>(std::strtol(f["lat"].c_str(), nullptr, 10));
    r.lon = static_cast<int32_t>(std::strtol(f["lon"].c_str(), nullptr, 10));
    // D100 keeps the time where the layout table says "unused".
    r.time = static_cast<uint32_t>(std::strtoul((f.count("unused") ? f["unused"] : f["time"]).c_str(), nullptr, 10));
    if (f.count("number")) r.number = std::atoi(f["number"].c_str());
    if (f.count("new")) r.new_track = std::atoi(f["new"].c_str());
    if (f.count("distance")) r.distance = std::strtof(f["distance"].c_str(), nullptr);
    if (kind == "waypoint") {
      out.waypoints.push_back(r);
    } else if (kind == "route_header") {
      out.routes.push_back({r, {}});
    } else if (kind == "route_waypoint" && !out.routes.empty()) {
      out.routes.back().points.push_back(r);
    } else if (kind == "track") {
      out.track.push_back(r);
    } else if (kind == "proximity") {
      out.proximity.push_back(r);
    }
  }
  return out;
}

// What the simulated receiver holds.
receiver_records receiver_of(const std::vector<std::string>& sim_options) {
  std::vector<std::string> args = sim_options;
  args.push_back("--print-records");
  const program_result r = run_program(gpssim_binary(), args, here());
  EXPECT_EQ(r.status, 0) << r.err;
  return records_of(lines_of(r.out));
}

std::string shown(const record& r) {
  char text[200];
  std::snprintf(text, sizeof text, "id=\"%s\" lat=%d lon=%d time=%u comment=\"%s\" number=%d new=%d distance=%.9g",
                r.id.c_str(), r.lat, r.lon, r.time, r.comment.c_str(), r.number, r.new_track,
                r.distance ? static_cast<double>(*r.distance) : -1.0);
  return text;
}

// The first difference of two lists of records, positions within
// `tolerance` semicircles; empty when there is none.
std::string difference(const std::vector<record>& got, const std::vector<record>& want, int64_t tolerance = 0) {
  if (got.size() != want.size())
    return std::to_string(got.size()) + " records, not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const record& a = got[i];
    const record& b = want[i];
    const bool same = a.id == b.id && a.comment == b.comment && a.time == b.time && a.number == b.number &&
                      a.new_track == b.new_track && a.distance == b.distance &&
                      std::llabs(int64_t{a.lat} - b.lat) <= tolerance && std::llabs(int64_t{a.lon} - b.lon) <= tolerance;
    if (!same) return "record " + std::to_string(i) + ":\n  got  " + shown(a) + "\n  want " + shown(b);
  }
  return "";
}

std::vector<record> headers_of(const receiver_records& r) {
  std::vector<record> out;
  for (const route_records& route : r.routes) out.push_back(route.header);
  return out;
}

// Every record of every kind, in order.
void expect_same_records(const receiver_records& got, const receiver_records& want, int64_t tolerance,
                         const std::string& legend) {
  EXPECT_EQ(difference(got.waypoints, want.waypoints, tolerance), "") << legend << ": waypoints";
  EXPECT_EQ(difference(headers_of(got), headers_of(want)), "") << legend << ": route headers";
  for (std::size_t i = 0; i < std::min(got.routes.size(), want.routes.size()); ++i)
    EXPECT_EQ(difference(got.routes[i].points, want.routes[i].points, tolerance), "") << legend << ": route " << i;
  EXPECT_EQ(difference(got.track, want.track, tolerance), "") << legend << ": track";
  EXPECT_EQ(difference(got.proximity, want.proximity, tolerance), "") << legend << ": proximity";
}

// ---------------------------------------------------------------------------
// GPX read back: a small XML reading (elements, attributes, text, the five
// entities and character references; comments, processing instructions,
// CDATA and a DOCTYPE skipped or taken as they come).

struct xml_node {
  std::string name;  // the local name, without its prefix
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<xml_node> children;

  const xml_node* child(const std::string& n) const {
    for (const xml_node& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
  std::vector<const xml_node*> all(const std::string& n) const {
    std::vector<const xml_node*> out;
    for (const xml_node& c : children)
      if (c.name == n) out.push_back(&c);
    return out;
  }
};

class xml_reading {
 public:
  explicit xml_reading(const std::string& text) : t_(text) {}

  // The root element; error() tells why there is none.
  std::optional<xml_node> root() {
    skip_misc();
    xml_node node;
    if (!at("<")) fail("no root element");
    else if (element(node)) skip_misc();
    if (error_.empty() && pos_ != t_.size()) fail("text after the root element");
    if (!error_.empty()) return std::nullopt;
    return node;
  }
  const std::string& error() const { return error_; }

 private:
  bool at(const char* s) const { return t_.compare(pos_, std::char_traits<char>::length(s), s) == 0; }
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
    return false;
  }
  bool skip_past(const char* end) {
    const std::size_t found = t_.find(end, pos_);
    if (found == std::string::npos) return fail(std::string("no ") + end);
    pos_ = found + std::char_traits<char>::length(end);
    return true;
  }
  void skip_space() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  void skip_misc() {
    for (;;) {
      skip_space();
      if (at("<?")) {
        if (!skip_past("?>")) return;
      } else if (at("<!--")) {
        if (!skip_past("-->")) return;
      } else if (at("<!")) {
        if (!skip_past(">")) return;
      } else {
        return;
      }
    }
  }
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < t_.size() && std::string(" \t\r\n/>=").find(t_[pos_]) == std::string::npos) ++pos_;
    return t_.substr(start, pos_ - start);
  }
  static std::string local(const std::string& qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  }
  static void put_utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  static std::string decoded(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t semi = raw.find(';', i);
      const std::string entity = raw.substr(i + 1, semi - i - 1);
      if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "amp") out += '&';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.size() > 1 && entity[0] == '#')
        put_utf8(out, entity[1] == 'x' ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                       : std::strtoul(entity.c_str() + 1, nullptr, 10));
      i = semi;
    }
    return out;
  }
  bool element(xml_node& node) {
    ++pos_;  // '<'
    const std::string qualified = name();
    node.name = local(qualified);
    for (;;) {
      skip_space();
      if (at("/>")) {
        pos_ += 2;
        return true;
      }
      if (at(">")) {
        ++pos_;
        break;
      }
      const std::string attribute = name();
      skip_space();
      if (!at("=")) return fail("no = after " + attribute);
      ++pos_;
      skip_space();
      if (pos_ >= t_.size()) return fail("attribute value cut");
      const char quote = t_[pos_];
      const std::size_t end = t_.find(quote, pos_ + 1);
      if (end == std::string::npos) return fail("attribute value unclosed");
      node.attributes[local(attribute)] = decoded(t_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
    }
    for (;;) {
      if (pos_ >= t_.size()) return fail("<" + qualified + "> unclosed");
      if (at("</")) {
        pos_ += 2;
        if (name() != qualified) return fail("</...> does not close <" + qualified + ">");
        skip_space();
        if (!at(">")) return fail("> missing");
        ++pos_;
        return true;
      }
      if (at("<!--")) {
        if (!skip_past("-->")) return false;
      } else if (at("<![CDATA[")) {
        const std::size_t start = pos_ + 9;
        if (!skip_past("]]>")) return false;
        node.text += t_.substr(start, pos_ - 3 - start);
      } else if (at("<?")) {
        if (!skip_past("?>")) return false;
      } else if (at("<")) {
        xml_node c;
        if (!element(c)) return false;
        node.children.push_back(std::move(c));
      } else {
        const std::size_t end = std::min(t_.find('<', pos_), t_.size());
        node.text += decoded(t_.substr(pos_, end - pos_));
        pos_ = end;
      }
    }
  }

  const std::string& t_;
  std::size_t pos_ = 0;
  std::string error_;
};

struct gpx_point {
  double lat = 0, lon = 0;  // degrees
  std::string name, comment;
  std::optional<int64_t> time;  // receiver seconds
  std::optional<double> ele, proximity;
};

struct gpx_route {
  std::string name;
  std::optional<int> number;
  std::vector<gpx_point> points;
};

struct gpx_content {
  std::vector<gpx_point> waypoints;
  std::vector<gpx_route> routes;
  std::vector<std::vector<std::vector<gpx_point>>> tracks;  // track, segment, point
};

constexpr int64_t receiver_epoch_unix = 631065600;  // 1989-12-31 00:00:00 UTC

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\n' || text[first] == '\t')) ++first;
  return text.substr(first);
}

// "1997-02-05T09:03:07Z" (a fraction of a second dropped) as receiver seconds.
std::optional<int64_t> receiver_seconds(const std::string& text) {
  std::tm t{};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec) != 6)
    return std::nullopt;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&t)) - receiver_epoch_unix;
}

std::string utc_text(int64_t receiver) {
  const std::time_t unix_time = static_cast<std::time_t>(receiver + receiver_epoch_unix);
  std::tm t{};
  gmtime_r(&unix_time, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

std::optional<double> number_in(const xml_node* n) {
  if (n == nullptr) return std::nullopt;
  return std::strtod(trimmed(n->text).c_str(), nullptr);
}

gpx_point point_of(const xml_node& n) {
  gpx_point p;
  p.lat = std::strtod(n.attributes.count("lat") ? n.attributes.at("lat").c_str() : "nan", nullptr);
  p.lon = std::strtod(n.attributes.count("lon") ? n.attributes.at("lon").c_str() : "nan", nullptr);
  if (const xml_node* c = n.child("name")) p.name = c->text;
  if (const xml_node* c = n.child("cmt")) p.comment = c->text;
  if (const xml_node* c = n.child("time")) p.time = receiver_seconds(trimmed(c->text));
  p.ele = number_in(n.child("ele"));
  if (const xml_node* e = n.child("extensions"))
    if (const xml_node* w = e->child("WaypointExtension")) p.proximity = number_in(w->child("Proximity"));
  return p;
}

// The waypoints, routes and tracks of a GPX file; fails the test when the
// file cannot be read.
gpx_content read_gpx(const std::string& file) {
  gpx_content g;
  const std::string text = read_file(file);
  xml_reading reading(text);
  const std::optional<xml_node> root = reading.root();
  EXPECT_TRUE(root) << file << ": " << reading.error();
  if (!root) return g;
  EXPECT_EQ(root->name, "gpx") << file;
  for (const xml_node* w : root->all("wpt")) g.waypoints.push_back(point_of(*w));
  for (const xml_node* r : root->all("rte")) {
    gpx_route route;
    if (const xml_node* c = r->child("name")) route.name = c->text;
    if (const xml_node* c = r->child("number")) route.number = std::atoi(c->text.c_str());
    for (const xml_node* p : r->all("rtept")) route.points.push_back(point_of(*p));
    g.routes.push_back(route);
  }
  for (const xml_node* t : root->all("trk")) {
    std::vector<std::vector<gpx_point>> track;
    for (const xml_node* s : t->all("trkseg")) {
      std::vector<gpx_point> segment;
      for (const xml_node* p : s->all("trkpt")) segment.push_back(point_of(*p));
      track.push_back(segment);
    }
    g.tracks.push_back(track);
  }
  return g;
}

std::string shown(const std::optional<double>& v) {
  if (!v) return "none";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", *v);
  return text;
}

std::string shown(const gpx_point& p) {
  char text[300];
  std::snprintf(text, sizeof text, "lat=%.10f lon=%.10f name=\"%s\" cmt=\"%s\" time=%s ele=%s proximity=%s", p.lat,
                p.lon, p.name.c_str(), p.comment.c_str(), p.time ? utc_text(*p.time).c_str() : "none",
                shown(p.ele).c_str(), shown(p.proximity).c_str());
  return text;
}

// Positions within a billionth of a degree (the nine decimals GPX files
// carry), every other field exactly.
std::string difference(const std::vector<gpx_point>& got, const std::vector<gpx_point>& want) {
  if (got.size() != want.size()) return std::to_string(got.size()) + " points, not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const gpx_point& a = got[i];
    const gpx_point& b = want[i];
    const bool same = std::fabs(a.lat - b.lat) <= 1e-9 && std::fabs(a.lon - b.lon) <= 1e-9 && a.name == b.name &&
                      a.comment == b.comment && a.time == b.time && shown(a.ele) == shown(b.ele) &&
                      shown(a.proximity) == shown(b.proximity);
    if (!same) return "point " + std::to_string(i) + ":\n  got  " + shown(a) + "\n  want " + shown(b);
  }
  return "";
}

void expect_same_gpx(const gpx_content& got, const gpx_content& want, const std::string& legend) {
  EXPECT_EQ(difference(got.waypoints, want.waypoints), "") << legend << ": waypoints";
  ASSERT_EQ(got.routes.size(), want.routes.size()) << legend << ": routes";
  for (std::size_t i = 0; i < got.routes.size(); ++i) {
    EXPECT_EQ(got.routes[i].name, want.routes[i].name) << legend << ": route " << i;
    EXPECT_EQ(got.routes[i].number, want.routes[i].number) << legend << ": route " << i;
    EXPECT_EQ(difference(got.routes[i].points, want.routes[i].points), "") << legend << ": route " << i;
  }
  ASSERT_EQ(got.tracks.size(), want.tracks.size()) << legend << ": tracks";
  for (std::size_t t = 0; t < got.tracks.size(); ++t) {
    ASSERT_EQ(got.tracks[t].size(), want.tracks[t].size()) << legend << ": segments of track " << t;
    for (std::size_t s = 0; s < got.tracks[t].size(); ++s)
      EXPECT_EQ(difference(got.tracks[t][s], want.tracks[t][s]), "") << legend << ": track " << t << " segment " << s;
  }
}

// ---------------------------------------------------------------------------
// What a GPX of the receiver holds, worked out from its records.

double degrees(int32_t semicircles) { return semicircles * 180.0 / 2147483648.0; }  // exact in a double

std::string without_padding(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

gpx_point gpx_point_of(const record& r) {
  gpx_point p;
  p.lat = degrees(r.lat);
  p.lon = degrees(r.lon);
  p.name = without_padding(r.id);
  p.comment = without_padding(r.comment);
  p.time = r.time;
  return p;
}

// Waypoints in their order, a proximity waypoint as the alarm distance of
// the waypoint it equals (else a waypoint of its own after them), the routes
// with their comments as names, one track broken into segments where the
// receiver starts a new track.
gpx_content expected_gpx(const receiver_records& r) {
  gpx_content g;
  for (const record& w : r.waypoints) g.waypoints.push_back(gpx_point_of(w));
  const std::size_t plain = g.waypoints.size();
  for (const record& p : r.proximity) {
    gpx_point point = gpx_point_of(p);
    point.proximity = p.distance ? std::optional<double>(*p.distance) : std::nullopt;
    bool merged = false;
    for (std::size_t i = 0; i < plain && !merged; ++i) {
      gpx_point& w = g.waypoints[i];
      if (w.name == point.name && w.lat == point.lat && w.lon == point.lon && !w.proximity) {
        w.proximity = point.proximity;
        merged = true;
      }
    }
    if (!merged) g.waypoints.push_back(point);
  }
  for (const route_records& route : r.routes) {
    gpx_route out;
    out.name = without_padding(route.header.comment);
    out.number = route.header.number;
    for (const record& p : route.points) out.points.push_back(gpx_point_of(p));
    g.routes.push_back(out);
  }
  if (!r.track.empty()) {
    std::vector<std::vector<gpx_point>> track;
    for (const record& p : r.track) {
      if (track.empty() || p.new_track == 1) track.emplace_back();
      gpx_point point;
      point.lat = degrees(p.lat);
      point.lon = degrees(p.lon);
      point.time = p.time;
      track.back().push_back(point);
    }
    g.tracks.push_back(track);
  }
  return g;
}

// A GPX file written by hand (nine decimals rounded to nearest, as GPX
// files carry positions).
class nearest_rounding_here {
 public:
  nearest_rounding_here() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
  ~nearest_rounding_here() { std::fesetround(saved_); }

 private:
  int saved_;
};

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

void put_point(std::string& out, const char* tag, const gpx_point& p, const std::string& indent) {
  const nearest_rounding_here nearest;
  char start[120];
  std::snprintf(start, sizeof start, "%s<%s lat=\"%.9f\" lon=\"%.9f\">\n", indent.c_str(), tag, p.lat, p.lon);
  out += start;
  if (p.ele) {
    char ele[60];
    std::snprintf(ele, sizeof ele, "%.6g", *p.ele);
    out += indent + "  <ele>" + ele + "</ele>\n";
  }
  if (p.time) out += indent + "  <time>" + utc_text(*p.time) + "</time>\n";
  if (!p.name.empty()) out += indent + "  <name>" + escaped(p.name) + "</name>\n";
  if (!p.comment.empty()) out += indent + "  <cmt>" + escaped(p.comment) + "</cmt>\n";
  if (p.proximity) {
    char distance[60];
    std::snprintf(distance, sizeof distance, "%.9g", *p.proximity);
    out += indent + "  <extensions><gpxx:WaypointExtension><gpxx:Proximity>" + distance +
           "</gpxx:Proximity></gpxx:WaypointExtension></extensions>\n";
  }
  out += indent + "</" + tag + ">\n";
}

std::string gpx_text(const gpx_content& g) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"by hand\" xmlns=\"http://www.topografix.com/GPX/1/1\""
      " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n";
  for (const gpx_point& w : g.waypoints) put_point(out, "wpt", w, "  ");
  for (const gpx_route& r : g.routes) {
    out += "  <rte>\n    <name>" + escaped(r.name) + "</name>\n";
    if (r.number) out += "    <number>" + std::to_string(*r.number) + "</number>\n";
    for (const gpx_point& p : r.points) put_point(out, "rtept", p, "    ");
    out += "  </rte>\n";
  }
  for (const auto& track : g.tracks) {
    out += "  <trk>\n";
    for (const auto& segment : track) {
      out += "    <trkseg>\n";
      for (const gpx_point& p : segment) put_point(out, "trkpt", p, "      ");
      out += "    </trkseg>\n";
    }
    out += "  </trk>\n";
  }
  return out + "</gpx>\n";
}

// ---------------------------------------------------------------------------

struct receiver_case {
  const char* name;
  std::vector<std::string> sim_options;
  // What its description in tools/gpssim/fixtures/README.md counts.
  std::size_t waypoints, routes, track_points, proximity, track_segments;
};

void PrintTo(const receiver_case& c, std::ostream* os) { *os << c.name; }

std::vector<receiver_case> receivers() {
  return {{"demo", {"--fixture", demo_fixture()}, 5, 2, 5, 1, 1},
          {"big", {"--generate", "big"}, 500, 20, 1000, 9, 4}};
}

// The receiver's records, checked against the counts of its description.
receiver_records receiver_of(const receiver_case& c) {
  const receiver_records r = receiver_of(c.sim_options);
  EXPECT_EQ(r.waypoints.size(), c.waypoints) << c.name;
  EXPECT_EQ(r.routes.size(), c.routes) << c.name;
  EXPECT_EQ(r.track.size(), c.track_points) << c.name;
  EXPECT_EQ(r.proximity.size(), c.proximity) << c.name;
  std::size_t segments = 0;
  for (const record& p : r.track) segments += p.new_track == 1 ? 1 : 0;
  EXPECT_EQ(segments, c.track_segments) << c.name;
  return r;
}

std::string case_name(const ::testing::TestParamInfo<receiver_case>& info) { return info.param.name; }

class gpx_download : public ::testing::TestWithParam<receiver_case> {};

// The demo receiver and the big one (500 waypoints, 20 routes of 30 points,
// 1000 track points in four tracks of 250): zentrek's GPX and GPSBabel's
// rewrite of it hold the receiver's names, positions, times, route order
// and track breaks.  The receiver sends no heights (D100, D300), so neither
// file has an ele.
TEST_P(gpx_download, IsReadByGpsbabelWithEveryValue) {
  SKIP_WITHOUT_TOOLS();
  const receiver_case& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-download-") + c.name);
  const gpx_content want = expected_gpx(receiver_of(c));

  const garmin_run run = run_against(c.sim_options, {"-P", "-R", "-C", "-T", "-W", "x.gpx"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
  expect_well_formed("x.gpx");
  expect_same_gpx(read_gpx("x.gpx"), want, "zentrek's GPX");

  gpsbabel_rewrite("x.gpx", "y.gpx");
  expect_same_gpx(read_gpx("y.gpx"), want, "GPSBabel's rewrite");
}

INSTANTIATE_TEST_SUITE_P(GpxInterop, gpx_download, ::testing::ValuesIn(receivers()), case_name);

// Heights come only from a file: -X of a GPX file to another GPX file keeps
// them (and the rest), as GPSBabel reads them.
TEST(GpxInterop, GpxToGpxKeepsHeightsAsGpsbabelReadsThem) {
  SKIP_WITHOUT_TOOLS();
  scratch_directory dir("e2e-gpx-heights");
  const receiver_records demo = receiver_of(receivers().front());
  gpx_content want = expected_gpx(demo);
  ASSERT_EQ(want.waypoints.size(), 5u);
  ASSERT_EQ(want.tracks.size(), 1u);
  ASSERT_EQ(want.tracks[0].size(), 1u);
  // Heights in metres, exact as floats: a hill, the river bank, below the sea.
  want.waypoints[0].ele = 46.5;
  want.waypoints[1].ele = 5;
  want.waypoints[2].ele = -2.25;
  for (std::size_t i = 0; i < want.tracks[0][0].size(); ++i) want.tracks[0][0][i].ele = 46.5 - 6.25 * i;
  // A second segment, the first point again.
  want.tracks[0].push_back({want.tracks[0][0].front()});
  write_file("hand.gpx", gpx_text(want));
  expect_well_formed("hand.gpx");

  const program_result r = zentrek_here({"-X100", "hand.gpx", "z.gpx"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_well_formed("z.gpx");
  expect_same_gpx(read_gpx("z.gpx"), want, "zentrek -X of GPX to GPX");
  gpsbabel_rewrite("z.gpx", "y.gpx");
  expect_same_gpx(read_gpx("y.gpx"), want, "GPSBabel's rewrite");
}

// The totals zentrek writes for an upload of these records.
std::string upload_totals(const receiver_records& r) {
  std::size_t route_count = r.routes.size();
  return "\n Total number of waypoint to upload is " + std::to_string(r.waypoints.size()) + "\n" +
         "\n Total number of routes to download is " + std::to_string(route_count) + "\n" +
         "\n Total number of proximity waypoints to download is " + std::to_string(r.proximity.size()) + "\n" +
         "\n Total number of track to upload is " + std::to_string(r.track.size()) + "\n" + "Upload done";
}

// A GPX of the demo receiver written by hand from its records and rewritten
// by GPSBabel uploads exactly the receiver's records; the exchange file of
// a download of the same receiver uploads the same records within its
// resolution (a ten-thousandth of a minute: under 2e-6 degrees).  The
// exchange file holds the route points before the waypoints, and its upload
// sends the waypoints in the order of their first lines, so the waypoints
// of the two uploads are compared by name; every other kind in order.
TEST(GpxInterop, GpsbabelsGpxUploadsAsTheExchangeFileDoes) {
  SKIP_WITHOUT_TOOLS();
  scratch_directory dir("e2e-gpx-gpsbabel-upload");
  const receiver_records demo = receiver_of(receivers().front());
  write_file("hand.gpx", gpx_text(expected_gpx(demo)));
  expect_well_formed("hand.gpx");
  gpsbabel_rewrite("hand.gpx", "babel.gpx");

  const garmin_run by_gpx = run_against({}, {"-U", "babel.gpx"});
  ASSERT_EQ(by_gpx.result.status, 0) << by_gpx.result.err;
  EXPECT_EQ(after_banner(by_gpx.result.err), reminder + upload_totals(demo) + all_done)
      << "no name or comment needed fitting";
  const receiver_records gpx_sent = records_of(upload_lines(by_gpx.record));
  expect_same_records(gpx_sent, demo, 0, "GPX upload against the fixture");

  const garmin_run download = run_against({"--fixture", demo_fixture()}, {"-P", "-R", "-T", "-W", "direct.txt"});
  ASSERT_EQ(download.result.status, 0) << download.result.err;
  const garmin_run by_exchange = run_against({}, {"-U", "direct.txt"});
  ASSERT_EQ(by_exchange.result.status, 0) << by_exchange.result.err;
  const receiver_records exchange_sent = records_of(upload_lines(by_exchange.record));

  // 2e-6 degrees in semicircles: 2e-6 * 2^31 / 180, some 23.
  const int64_t tolerance = static_cast<int64_t>(2e-6 * 2147483648.0 / 180.0);
  ASSERT_EQ(exchange_sent.waypoints.size(), gpx_sent.waypoints.size());
  for (const record& w : gpx_sent.waypoints) {
    std::vector<record> same_name;
    for (const record& x : exchange_sent.waypoints)
      if (x.id == w.id) same_name.push_back(x);
    EXPECT_EQ(difference(same_name, {w}, tolerance), "") << "waypoint " << w.id;
  }
  receiver_records without_waypoints = exchange_sent;
  without_waypoints.waypoints = gpx_sent.waypoints;
  expect_same_records(without_waypoints, gpx_sent, tolerance, "exchange upload against the GPX upload");
}

class gpx_round_trip : public ::testing::TestWithParam<receiver_case> {};

// Download to GPX, upload that file to an empty receiver: it receives the
// records of the first one field by field, positions exactly (nine decimals
// keep every semicircle), the track broken where the first one broke it.
TEST_P(gpx_round_trip, TheUploadSendsTheReceiversOwnRecords) {
  SKIP_WITHOUT_TOOLS();
  const receiver_case& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-round-trip-") + c.name);
  const receiver_records want = receiver_of(c);
  const garmin_run download = run_against(c.sim_options, {"-P", "-R", "-T", "-W", "down.gpx"});
  ASSERT_EQ(download.result.status, 0) << download.result.err;
  expect_well_formed("down.gpx");

  const garmin_run upload = run_against({}, {"-U", "down.gpx"});
  ASSERT_EQ(upload.result.status, 0) << upload.result.err;
  EXPECT_EQ(after_banner(upload.result.err), reminder + upload_totals(want) + all_done);
  expect_same_records(records_of(upload_lines(upload.record)), want, 0, c.name);
}

INSTANTIATE_TEST_SUITE_P(GpxInterop, gpx_round_trip, ::testing::ValuesIn(receivers()), case_name);

struct letters_case {
  const char* name;
  std::vector<std::string> letters;
};

void PrintTo(const letters_case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> sorted_lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

class gpx_back_to_exchange : public ::testing::TestWithParam<letters_case> {};

// -X of a download's GPX back to an exchange file on WGS 84 gives the record
// lines a download to an exchange file writes: every W, R, E, P and T line.
// The product and clock lines are for reading only and GPX keeps them in
// its metadata, which is not read back; GPX puts the kinds in its own order
// (waypoints, routes, tracks), so the lines are compared as sorted lists;
// a proximity waypoint's W line, which a download writes once with its P
// line and again among the waypoints, is one wpt in GPX: each line is
// compared once.
TEST_P(gpx_back_to_exchange, EqualsTheDirectDownload) {
  SKIP_WITHOUT_TOOLS();
  const letters_case& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-back-") + c.name);
  std::vector<std::string> args = c.letters;
  args.push_back("direct.txt");
  const garmin_run direct = run_against({"--fixture", demo_fixture()}, args);
  ASSERT_EQ(direct.result.status, 0) << direct.result.err;
  args.back() = "down.gpx";
  const garmin_run to_gpx = run_against({"--fixture", demo_fixture()}, args);
  ASSERT_EQ(to_gpx.result.status, 0) << to_gpx.result.err;
  expect_well_formed("down.gpx");

  const program_result back = zentrek_here({"-X100", "down.gpx", "back.txt"});
  ASSERT_EQ(back.status, 0) << back.err;
  const auto distinct = [](std::vector<std::string> lines) {
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  };
  for (const char* prefix : {"W  ", "R  ", "E  ", "P  ", "T  ", "D  "}) {
    EXPECT_EQ(distinct(sorted_lines_starting(read_file("back.txt"), prefix)),
              distinct(sorted_lines_starting(read_file("direct.txt"), prefix)))
        << prefix;
  }
}

INSTANTIATE_TEST_SUITE_P(GpxInterop, gpx_back_to_exchange,
                         ::testing::Values(letters_case{"W", {"-W"}}, letters_case{"R", {"-R"}},
                                           letters_case{"T", {"-T"}}, letters_case{"P", {"-P"}},
                                           letters_case{"C", {"-C"}},
                                           letters_case{"all", {"-P", "-R", "-C", "-T", "-W"}}),
                         [](const ::testing::TestParamInfo<letters_case>& info) { return std::string(info.param.name); });

// An exchange file through GPX and back on datum 75 ("Ord Srvy Grt Britn")
// has the W lines -X75 makes of the exchange file itself (GPX puts the
// kinds in its own order, so the lines are compared as a sorted list).
TEST(GpxInterop, ExchangeThroughGpxOnDatum75GivesTheWLinesOfADirectConversion) {
  SKIP_WITHOUT_TOOLS();
  for (const char* file : {"download_W.txt", "download_all.txt"}) {
    scratch_directory dir(std::string("e2e-gpx-datum-75-") + file);
    const program_result to_gpx = zentrek_here({"-X100", e2e_data(file), "mid.gpx"});
    ASSERT_EQ(to_gpx.status, 0) << file << "\n" << to_gpx.err;
    expect_well_formed("mid.gpx");
    const program_result through = zentrek_here({"-X75", "mid.gpx", "through.txt"});
    ASSERT_EQ(through.status, 0) << file << "\n" << through.err;
    const program_result direct = zentrek_here({"-X75", e2e_data(file), "direct.txt"});
    ASSERT_EQ(direct.status, 0) << file << "\n" << direct.err;
    const std::vector<std::string> want = sorted_lines_starting(read_file("direct.txt"), "W  ");
    ASSERT_FALSE(want.empty()) << file;
    EXPECT_EQ(sorted_lines_starting(read_file("through.txt"), "W  "), want) << file;
    EXPECT_EQ(sorted_lines_starting(read_file("through.txt"), "D  "),
              (std::vector<std::string>{"D  75\tOrd Srvy Grt Britn"}))
        << file;
  }
}

// A long track (4 MiB and more of GPX, many read blocks; tens of thousands
// of T lines) converts to the T lines of its pieces converted one at a time,
// in their order.
TEST(GpxInterop, ALongTrackConvertsToTheLinesOfItsPieces) {
  scratch_directory dir("e2e-gpx-long-track");
  constexpr int points = 48000;
  constexpr int a_piece = 8000;
  const auto point = [](int i) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "<trkpt lat=\"%d.%06d\" lon=\"-%d.%06d\"><ele>%d</ele><time>2024-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                  50 + i % 7, static_cast<int>(i * 7919LL % 1000000), i % 5, static_cast<int>(i * 104729LL % 1000000),
                  i % 900, 1 + i / 86400,
                  i / 3600 % 24, i / 60 % 60, i % 60);
    return std::string(text);
  };
  const std::string head = "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  // The whole: a waypoint, then two tracks of several segments.
  std::string whole = head + "<wpt lat=\"51.5\" lon=\"-0.1\"><name>START</name></wpt>\n<trk><trkseg>\n";
  for (int i = 0; i < points; ++i) {
    if (i == 20000) whole += "</trkseg><trkseg>\n";
    if (i == 30000) whole += "</trkseg></trk><trk><trkseg>\n";
    whole += point(i);
  }
  whole += "</trkseg></trk></gpx>\n";
  ASSERT_GE(whole.size(), 4u << 20);
  write_file("whole.gpx", whole);
  const program_result converted = zentrek_here({"-X75", "whole.gpx", "whole.txt"});
  ASSERT_EQ(converted.status, 0) << converted.err;

  std::vector<std::string> want;
  for (int first = 0; first < points; first += a_piece) {
    std::string piece = head + "<trk><trkseg>\n";
    for (int i = first; i < first + a_piece; ++i) piece += point(i);
    write_file("piece.gpx", piece + "</trkseg></trk></gpx>\n");
    const program_result r = zentrek_here({"-X75", "piece.gpx", "piece.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : lines_of(read_file("piece.txt")))
      if (line.rfind("T  ", 0) == 0) want.push_back(line);
  }
  std::vector<std::string> got;
  std::vector<std::string> waypoints;
  for (const std::string& line : lines_of(read_file("whole.txt"))) {
    if (line.rfind("T  ", 0) == 0) got.push_back(line);
    if (line.rfind("W  ", 0) == 0) waypoints.push_back(line);
  }
  ASSERT_EQ(want.size(), static_cast<std::size_t>(points));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "T line " << i;
  ASSERT_EQ(waypoints.size(), 1u);
  EXPECT_EQ(waypoints[0].substr(0, 9), "W  START ");
}

}  // namespace
}  // namespace zentrek::testing

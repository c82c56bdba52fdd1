// GPSBabel as the other program that speaks the Garmin protocol: for each
// unit profile of the simulator, with the rich fixture,
//  - GPSBabel (gpsbabel -w -r -t -i garmin -f PTY -o gpx) and zentrek
//    (-R -T -W to .gpx) download from the same simulated unit and agree on
//    every name, position (1e-9 degrees), altitude, time, symbol, route
//    membership and order, and track segment; the same over USB
//    (gpsbabel -f usb:, zentrek -Susb:) with the emulated USB unit where it
//    was built;
//  - GPSBabel uploads a GPX file (zentrek's download) to a fresh unit of the
//    profile, the simulator keeps what it received as a fixture
//    (--upload-fixture), and zentrek downloads that unit back to GPX: the
//    same waypoints, routes and tracks as the file GPSBabel uploaded.
// Neither side asks for proximity waypoints: GPSBabel 1.8 never transfers
// them.  Where GPSBabel 1.8 differs from the unit's records, that one field
// is skipped with the reason beside it.  The test is skipped where gpsbabel
// is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/gpx_tools.h"

namespace zentrek::testing {
namespace {

std::string rich_fixture() { return std::string(ZENTREK_SOURCE_DIR "/tools/gpssim/fixtures/rich.txt"); }

// gpssim with its options running a command ({pty} is its terminal).
program_result sim_running(std::vector<std::string> options, const std::vector<std::string>& command) {
  options.push_back("--");
  options.insert(options.end(), command.begin(), command.end());
  return run_program(gpssim_binary(), options, here(), std::nullopt, 120);
}

// ---------------------------------------------------------------------------
// Just enough XML for the GPX files of the two programs: elements,
// attributes, text, the five entities.

struct element {
  std::string name;  // without a namespace prefix
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<element> children;

  const element* child(const std::string& n) const {
    for (const element& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
  std::vector<const element*> all(const std::string& n) const {
    std::vector<const element*> out;
    for (const element& c : children)
      if (c.name == n) out.push_back(&c);
    return out;
  }
  // The first element of that name at any depth below this one.
  const element* find(const std::string& n) const {
    for (const element& c : children) {
      if (c.name == n) return &c;
      if (const element* e = c.find(n)) return e;
    }
    return nullptr;
  }
};

std::string unescaped(const std::string& s) {
  static const std::pair<const char*, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& e : entities) {
      const std::string name = e.first;
      if (s.compare(i, name.size(), name) == 0) {
        out += e.second;
        i += name.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

std::string local(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

element parse_xml(const std::string& xml) {
  element root;
  std::vector<element*> open{&root};
  std::size_t at = 0;
  while (at < xml.size()) {
    const std::size_t lt = xml.find('<', at);
    if (lt == std::string::npos) break;
    open.back()->text += unescaped(xml.substr(at, lt - at));
    const std::size_t gt = xml.find('>', lt);
    if (gt == std::string::npos) break;
    const std::string tag = xml.substr(lt + 1, gt - lt - 1);
    at = gt + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    if (tag[0] == '/') {
      if (open.size() > 1) open.pop_back();
      continue;
    }
    const bool empty = tag.back() == '/';
    const std::string body = empty ? tag.substr(0, tag.size() - 1) : tag;
    std::size_t i = body.find_first_of(" \t\n");
    element e;
    e.name = local(body.substr(0, i));
    while (i != std::string::npos && i < body.size()) {
      const std::size_t start = body.find_first_not_of(" \t\n", i);
      if (start == std::string::npos) break;
      const std::size_t equals = body.find('=', start);
      if (equals == std::string::npos) break;
      const char quote = body[equals + 1];
      const std::size_t end = body.find(quote, equals + 2);
      if (end == std::string::npos) break;
      e.attributes[body.substr(start, equals - start)] = unescaped(body.substr(equals + 2, end - equals - 2));
      i = end + 1;
    }
    open.back()->children.push_back(std::move(e));
    if (!empty) open.push_back(&open.back()->children.back());
  }
  return root;
}

// ---------------------------------------------------------------------------
// The records of a GPX file that the two programs are compared on.

struct point {
  std::string name;
  double lat = 0, lon = 0;
  std::optional<double> ele;
  std::optional<std::string> time;  // without fractions of a second
  std::optional<std::string> sym;
  std::optional<std::string> display;  // gpxx:DisplayMode
};

struct route {
  std::string name;
  std::vector<point> points;
};

struct track {
  std::string name;
  std::vector<std::vector<point>> segments;
};

struct gpx_file {
  std::vector<point> waypoints;
  std::vector<route> routes;
  std::vector<track> tracks;
};

std::optional<std::string> text_of(const element& e, const std::string& name) {
  const element* c = e.child(name);
  if (c == nullptr) return std::nullopt;
  return c->text;
}

point point_of(const element& e) {
  point p;
  p.name = text_of(e, "name").value_or("");
  p.lat = std::strtod(e.attributes.count("lat") ? e.attributes.at("lat").c_str() : "0", nullptr);
  p.lon = std::strtod(e.attributes.count("lon") ? e.attributes.at("lon").c_str() : "0", nullptr);
  if (const auto ele = text_of(e, "ele")) p.ele = std::strtod(ele->c_str(), nullptr);
  if (auto time = text_of(e, "time")) {
    // 1997-02-05T09:03:07.000Z and 1997-02-05T09:03:07Z are the same time.
    const std::size_t dot = time->find('.');
    if (dot != std::string::npos) time->erase(dot, time->find_first_not_of("0123456789", dot + 1) - dot);
    p.time = *time;
  }
  p.sym = text_of(e, "sym");
  if (const element* d = e.find("DisplayMode")) p.display = d->text;
  return p;
}

gpx_file read_gpx(const std::string& path) {
  gpx_file out;
  const element root = parse_xml(read_file(path));
  const element* gpx = root.child("gpx");
  if (gpx == nullptr) {
    ADD_FAILURE() << path << " holds no gpx element";
    return out;
  }
  for (const element* w : gpx->all("wpt")) out.waypoints.push_back(point_of(*w));
  for (const element* r : gpx->all("rte")) {
    route rt;
    rt.name = text_of(*r, "name").value_or("");
    for (const element* p : r->all("rtept")) rt.points.push_back(point_of(*p));
    out.routes.push_back(rt);
  }
  for (const element* t : gpx->all("trk")) {
    track tr;
    tr.name = text_of(*t, "name").value_or("");
    for (const element* s : t->all("trkseg")) {
      std::vector<point> points;
      for (const element* p : s->all("trkpt")) points.push_back(point_of(*p));
      tr.segments.push_back(points);
    }
    out.tracks.push_back(tr);
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string describe(const point& p) {
  char text[128];
  std::snprintf(text, sizeof text, "\"%s\" %.9f %.9f", p.name.c_str(), p.lat, p.lon);
  return text;
}

// What a comparison leaves out, and why (the reasons are beside the cases).
struct differences {
  bool short_names = false;  // long waypoint names come back as GPSBabel shortened them
  bool no_tracks = false;  // no tracks came back
  bool time = false;       // waypoint time
  bool symbol = false;     // waypoint symbol
  bool display = false;    // waypoint display mode
  bool route_name = false;
  bool track_name = false;
  bool track_altitude = false;
};

// GPSBabel's shortening of a name: shorter, not empty, with the same first
// word ("CUTTY SARK CLIPPER SHIP" as "CUTTY SRK CLPP").
bool shortened_from(const std::string& got, const std::string& want) {
  const std::string first_word = want.substr(0, want.find(' '));
  return !got.empty() && got.size() < want.size() && got.compare(0, first_word.size(), first_word) == 0;
}

void expect_same_point(const std::string& what, const point& want, const point& got, bool time, bool sym,
                       bool display, bool altitude, bool short_names = false) {
  SCOPED_TRACE(what + ": " + describe(want) + " vs " + describe(got));
  if (short_names && got.name != want.name) {
    EXPECT_TRUE(shortened_from(got.name, want.name)) << what << " name";
  } else {
    EXPECT_EQ(trimmed(got.name), trimmed(want.name)) << what << " name";
  }
  EXPECT_NEAR(got.lat, want.lat, 1e-9 + 1e-12) << what << " latitude";
  EXPECT_NEAR(got.lon, want.lon, 1e-9 + 1e-12) << what << " longitude";
  if (altitude) {
    ASSERT_EQ(got.ele.has_value(), want.ele.has_value()) << what << " altitude";
    // GPSBabel writes heights with three decimals.
    if (want.ele) {
      EXPECT_NEAR(*got.ele, *want.ele, 0.0005) << what << " altitude";
    }
  }
  if (time) {
    EXPECT_EQ(got.time, want.time) << what << " time";
  }
  if (sym) {
    EXPECT_EQ(got.sym, want.sym) << what << " symbol";
  }
  if (display) {
    EXPECT_EQ(got.display, want.display) << what << " display mode";
  }
}

void expect_same_files(const gpx_file& want, const gpx_file& got, const differences& d) {
  ASSERT_EQ(got.waypoints.size(), want.waypoints.size()) << "waypoints";
  for (std::size_t i = 0; i < want.waypoints.size(); ++i)
    expect_same_point("waypoint " + std::to_string(i + 1), want.waypoints[i], got.waypoints[i], !d.time, !d.symbol,
                      !d.display, true, d.short_names);

  // Route membership and order: every point of every route, by name and place.
  ASSERT_EQ(got.routes.size(), want.routes.size()) << "routes";
  for (std::size_t i = 0; i < want.routes.size(); ++i) {
    const std::string what = "route " + std::to_string(i + 1);
    if (!d.route_name) {
      EXPECT_EQ(trimmed(got.routes[i].name), trimmed(want.routes[i].name)) << what << " name";
    }
    ASSERT_EQ(got.routes[i].points.size(), want.routes[i].points.size()) << what << " points";
    for (std::size_t j = 0; j < want.routes[i].points.size(); ++j)
      expect_same_point(what + " point " + std::to_string(j + 1), want.routes[i].points[j], got.routes[i].points[j],
                        false, false, false, false);
  }

  // Track segments: the same tracks, each of the same segments of the same
  // points (position, time, altitude).
  if (d.no_tracks) {
    EXPECT_TRUE(got.tracks.empty()) << "tracks";
    return;
  }
  ASSERT_EQ(got.tracks.size(), want.tracks.size()) << "tracks";
  for (std::size_t i = 0; i < want.tracks.size(); ++i) {
    const std::string what = "track " + std::to_string(i + 1);
    if (!d.track_name) {
      EXPECT_EQ(got.tracks[i].name, want.tracks[i].name) << what << " name";
    }
    ASSERT_EQ(got.tracks[i].segments.size(), want.tracks[i].segments.size()) << what << " segments";
    for (std::size_t s = 0; s < want.tracks[i].segments.size(); ++s) {
      const std::vector<point>& w = want.tracks[i].segments[s];
      const std::vector<point>& g = got.tracks[i].segments[s];
      ASSERT_EQ(g.size(), w.size()) << what << " segment " << s + 1 << " points";
      for (std::size_t j = 0; j < w.size(); ++j)
        expect_same_point(what + " segment " + std::to_string(s + 1) + " point " + std::to_string(j + 1), w[j], g[j],
                          true, false, false, !d.track_altitude);
    }
  }
}

// ---------------------------------------------------------------------------
// The profiles and what each unit's layouts make GPSBabel 1.8 do apart.

struct profile_case {
  const char* profile;
  const char* waypoint_layout;
  const char* route_header;  // D201 or D202
  const char* track_point;   // D300 ... D304
};

void PrintTo(const profile_case& c, std::ostream* os) { *os << c.profile; }

const std::vector<profile_case>& profiles() {
  static const std::vector<profile_case> all = {
      {"gps12", "D100", "D201", "D300"},          {"gps12xl", "D103", "D201", "D300"},
      {"gps3", "D104", "D201", "D300"},           {"gpsmap220", "D102", "D201", "D300"},
      {"etrex-vista", "D108", "D202", "D301"},    {"gpsv", "D109", "D202", "D301"},
      {"etrex-venture-hc", "D110", "D202", "D302"}, {"forerunner", "D110", "D202", "D304"},
  };
  return all;
}

bool classic_waypoints(const profile_case& c) {
  const std::string l = c.waypoint_layout;
  return l == "D100" || l == "D101" || l == "D102" || l == "D103" || l == "D104";
}

// A position GPSBabel cannot have read: it takes the unknown position of a
// track point (0x7FFFFFFF semicircles) for 179.999999916 degrees.
bool unknown_position(const point& p) { return p.lat > 179.9 && p.lon > 179.9; }

class gpsbabel_garmin : public ::testing::TestWithParam<profile_case> {};

// GPSBabel's download (babel_file) of a unit of the profile against
// zentrek's (zentrek_file), with the differences GPSBabel 1.8 is known for.
void expect_same_download(const profile_case& c, const std::string& babel_file, const std::string& zentrek_file) {
  gpx_file theirs = read_gpx(babel_file);
  const gpx_file mine = read_gpx(zentrek_file);
  for (track& t : theirs.tracks) {
    for (std::vector<point>& s : t.segments) {
      std::vector<point> kept;
      for (point& p : s) {
        // GPSBabel writes a track point of unknown position (0x7FFFFFFF) at
        // 179.999999916, 179.999999916; a trkpt of zentrek needs a real
        // position and it leaves the point out.
        if (unknown_position(p)) continue;
        // GPSBabel writes the unknown altitude of D301/D302 (1.0e25) as a
        // height of 1e25 m; zentrek writes no ele.
        if (p.ele && *p.ele > 1e24) p.ele.reset();
        kept.push_back(p);
      }
      s = kept;
    }
  }

  differences d;
  // The classic layouts D100-D104 have no waypoint time: the Garmin
  // document calls the field unused, GPSBabel reads no time from it, while
  // zentrek keeps it as the record's time (0, the receiver's epoch
  // 1989-12-31T00:00:00Z, in the rich fixture).
  d.time = classic_waypoints(c);
  // D100 has no symbol: GPSBabel writes its default symbol "Waypoint",
  // zentrek none.
  d.symbol = std::string(c.waypoint_layout) == "D100";
  // D103 and D107 number their sixteen symbols on their own: GPSBabel 1.8
  // writes those icons' own names ("dot", "exit", "flag"), zentrek the names
  // of the same symbols in the numbering of the other layouts, which map
  // programs read ("Waypoint", "Exit", "Flag").
  d.symbol = d.symbol || std::string(c.waypoint_layout) == "D103" || std::string(c.waypoint_layout) == "D107";
  // GPSBabel writes no Garmin extensions into its GPX 1.0 file: no display
  // mode to compare.
  d.display = true;
  // D311 has no track name: GPSBabel names a track by its index ("0"),
  // zentrek gives it none.
  d.track_name = std::string(c.track_point) == "D304";
  // D300 has no altitude: GPSBabel writes a height of 0 m, zentrek no ele.
  d.track_altitude = std::string(c.track_point) == "D300";
  expect_same_files(mine, theirs, d);
}


#ifdef USBSIM_BINARY
program_result usb_unit_running(std::vector<std::string> options, const std::vector<std::string>& command) {
  options.push_back("--");
  options.insert(options.end(), command.begin(), command.end());
  return run_program(USBSIM_BINARY, options, here(), std::nullopt, 60);
}
#endif

enum class transport { serial, usb };

// GPSBabel and zentrek each download the unit of the profile, over the
// serial simulator or the emulated USB unit (both through the real libusb),
// and agree.
void expect_gpsbabel_downloads_as_zentrek_does(const profile_case& c, transport over) {
  scratch_directory dir(std::string(over == transport::usb ? "e2e-gpsbabel-garmin-usb-" : "e2e-gpsbabel-garmin-down-") +
                        c.profile);
  const std::vector<std::string> unit = {"--profile", c.profile, "--fixture", rich_fixture()};
  const std::string port = over == transport::usb ? "usb:" : "{pty}";
  const std::vector<std::string> babel_command = {gpsbabel(), "-w", "-r", "-t", "-i", "garmin", "-f", port,
                                                  "-o",       "gpx", "-F", "gb.gpx"};
  program_result babel;
  program_result ours;
  if (over == transport::serial) {
    babel = sim_running(unit, babel_command);
    ours = run_against(unit, {"-R", "-T", "-W", "z.gpx"}).result;
  } else {
#ifdef USBSIM_BINARY
    babel = usb_unit_running(unit, babel_command);
    ours = usb_unit_running(unit, {zentrek_binary(), "-R", "-T", "-W", "z.gpx", "-Susb:"});
#endif
  }
  ASSERT_EQ(babel.status, 0) << babel.err;
  ASSERT_EQ(ours.status, 0) << ours.err;
  expect_same_download(c, "gb.gpx", "z.gpx");
}

TEST_P(gpsbabel_garmin, DownloadsTheUnitAsZentrekDoes) {
  if (gpsbabel().empty()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
  expect_gpsbabel_downloads_as_zentrek_does(GetParam(), transport::serial);
}

TEST_P(gpsbabel_garmin, UploadsAFileThatZentrekDownloadsBackUnchanged) {
  if (gpsbabel().empty()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
  const profile_case& c = GetParam();
  scratch_directory dir(std::string("e2e-gpsbabel-garmin-up-") + c.profile);

  // The file: zentrek's download of the unit of the profile.
  const garmin_run first = run_against({"--profile", c.profile, "--fixture", rich_fixture()}, {"-R", "-T", "-W", "x.gpx"});
  ASSERT_EQ(first.result.status, 0) << first.result.err;

  // GPSBabel uploads it to a fresh unit, which keeps what it received.
  const program_result babel = sim_running({"--profile", c.profile, "--upload-fixture", "uploaded.txt"},
                                           {gpsbabel(), "-w", "-r", "-t", "-i", "gpx", "-f", "x.gpx", "-o", "garmin",
                                            "-F", "{pty}"});
  ASSERT_EQ(babel.status, 0) << babel.err;
  ASSERT_FALSE(read_file("uploaded.txt").empty());

  // zentrek downloads that unit.
  const garmin_run back = run_against({"--profile", c.profile, "--fixture", "uploaded.txt"}, {"-R", "-T", "-W", "back.gpx"});
  ASSERT_EQ(back.result.status, 0) << back.result.err;

  const gpx_file sent = read_gpx("x.gpx");
  gpx_file got = read_gpx("back.gpx");

  differences d;
  // The classic layouts' time is the document's unused field: GPSBabel
  // writes 0 there, whatever the file says.
  d.time = classic_waypoints(c);
  // GPSBabel 1.8 forces D104's display to 3 (symbol and name).
  d.display = std::string(c.waypoint_layout) == "D104";
  // GPSBabel 1.8 writes the route name only to D202: a D201 route comes
  // back nameless.
  d.route_name = std::string(c.route_header) != "D202";
  // GPSBabel fits a waypoint name to the length its own table of products
  // gives the unit (8 to 20 letters for these), dropping vowels first.
  d.short_names = !classic_waypoints(c);
  // GPSBabel 1.8 uploads no track to an A302 unit (D311, D304).
  d.no_tracks = std::string(c.track_point) == "D304";
  for (route& r : got.routes) {
    std::vector<point> kept;
    for (const point& p : r.points) {
      // Under A200 GPSBabel 1.8 sends a nameless route waypoint between
      // each pair, at the next point's place (its A201 link record, sent in
      // the route waypoint layout): not a point of the route.
      if (std::string(c.route_header) != "D202" && trimmed(p.name).empty()) continue;
      kept.push_back(p);
    }
    r.points = kept;
  }
  for (track& t : got.tracks) {
    for (std::vector<point>& s : t.segments) {
      std::vector<point> kept;
      for (const point& p : s) {
        // Under A300 GPSBabel 1.8 sends its track header as a first track
        // point at 0, 0.
        if (std::string(c.track_point) == "D300" && p.lat == 0 && p.lon == 0) continue;
        kept.push_back(p);
      }
      s = kept;
    }
    std::vector<std::vector<point>> segments;
    for (const std::vector<point>& s : t.segments)
      if (!s.empty()) segments.push_back(s);
    t.segments = segments;
  }
  expect_same_files(sent, got, d);
}

INSTANTIATE_TEST_SUITE_P(GpsbabelGarmin, gpsbabel_garmin, ::testing::ValuesIn(profiles()),
                         profile_test_name<profile_case>);

#ifdef USBSIM_BINARY
// The same over USB: GPSBabel (-f usb:) and zentrek (-Susb:) each download
// the emulated USB unit of the profile (tools/usbsim), both through the real
// libusb; the units of these profiles are the ones that came with USB.
class gpsbabel_garmin_usb : public ::testing::TestWithParam<profile_case> {};

TEST_P(gpsbabel_garmin_usb, DownloadsTheUsbUnitAsZentrekDoes) {
  if (gpsbabel().empty()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
  expect_gpsbabel_downloads_as_zentrek_does(GetParam(), transport::usb);
}

INSTANTIATE_TEST_SUITE_P(GpsbabelGarmin, gpsbabel_garmin_usb,
                         ::testing::Values(profile_case{"etrex-vista", "D108", "D202", "D301"},
                                           profile_case{"etrex-venture-hc", "D110", "D202", "D302"},
                                           profile_case{"forerunner", "D110", "D202", "D304"}),
                         profile_test_name<profile_case>);
#endif

}  // namespace
}  // namespace zentrek::testing

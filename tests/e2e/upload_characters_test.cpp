// A GPX file's UTF-8 names and comments uploaded to every kind of unit:
// what the simulated unit received, byte for byte, and the changes listed
// on the error stream.  The expected bytes follow the units' character sets
// as the Garmin document gives them: the free-text fields (D105-D110 names,
// D108-D110 comments) take ISO 8859-1, a character beyond it as its base
// letter, else "?"; the restricted sets (D100 identifiers A-Z 0-9 "-",
// D101-D103 identifiers A-Z 0-9, D104's also the blank, the D101-D104
// comments also blank and hyphen) take base letters in capitals before
// anything else is dropped.  The D100 comment takes any character in
// capitals, as the exchange file's classic upload sends a W line's
// comment: ISO 8859-1 capitals.
// A route's name is a D201 comment of that restricted set (not unique: the
// route has its number) or a D202 name (Latin-1, unique among the routes);
// a track's name goes only in a D310 or D312 header (Latin-1, unique among
// the tracks), never to a unit without headers (D300) or with a D311 index,
// and nothing is listed for a name never sent.
// The file is names_utf8.gpx.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "support/shell_run.h"

namespace zentrek::testing {
namespace {

struct unit_case {
  const char* legend;
  std::vector<std::string> unit;  // the simulator's options
  const char* layout;             // of the decoded waypoint lines
  std::vector<std::string> idents;
  std::string comment;            // of the first waypoint, as received; the layout has none when empty
  std::vector<std::string> routes;  // the route headers' comment (D201) or ident (D202), as received
  std::vector<std::string> tracks;  // the track headers' idents; none for D300 and D311
  std::vector<std::string> listed;  // the "sent as" lines, in order
};

void PrintTo(const unit_case& c, std::ostream* os) { *os << c.legend; }

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The three names of the file.
const std::string cafe = "Caf\xc3\xa9 \xc3\x9c" "bersee Stra\xc3\x9f" "e";
const std::string aebeltoft = "\xc3\x86" "beltoft \xc5\x81" "eba 5\xe2\x82\xac \xe6\x9d\xb1\xe4\xba\xac\xf0\x9f\x8f\xa0";
const std::string zurich = "Z\xc3\xbcrich Hauptbahnhof Bahnhofstra\xc3\x9f" "e Nord Ausgang L\xc3\xbc" "neburg";

std::string sent_as(const std::string& from, const std::string& to) {
  return "Waypoint \"" + from + "\" sent as \"" + to + "\"";
}

// Classic idents: base letters in capitals, blanks and signs dropped.
const std::vector<std::string> classic_idents = {"CAFEUB", "AEBELT", "ZURICH"};
const std::vector<std::string> classic_renamings = {sent_as(cafe, "CAFEUB"), sent_as(aebeltoft, "AEBELT"),
                                                    sent_as(zurich, "ZURICH")};
// The classic comment of A-Z 0-9 blank and hyphen, 40 characters.
const std::string classic_comment = "BLICK UBER LEBA EUR";
// Latin-1 names, 50 characters: the third cut after its 50th, "ü".
const std::vector<std::string> latin1_idents = {
    "Caf\xe9 \xdc" "bersee Stra\xdf" "e", "\xc6" "beltoft Leba 5EUR ???",
    "Z\xfcrich Hauptbahnhof Bahnhofstra\xdf" "e Nord Ausgang L\xfcn"};
const std::vector<std::string> latin1_renamings = {
    sent_as(aebeltoft, "\xc3\x86" "beltoft Leba 5EUR ???"),
    sent_as(zurich, "Z\xc3\xbcrich Hauptbahnhof Bahnhofstra\xc3\x9f" "e Nord Ausgang L\xc3\xbcn")};

std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The names of the two routes and the two tracks.
const std::string route_japan = "\xc3\x86r\xc3\xb8 \xe6\x97\xa5\xe6\x9c\xac";
const std::string route_china = "\xc3\x86r\xc3\xb8 \xe4\xb8\xad\xe5\x9b\xbd";
const std::string track_japan = "Spur \xe6\x97\xa5\xe6\x9c\xac";
const std::string track_china = "Spur \xe4\xb8\xad\xe5\x9b\xbd";
std::string named(const char* what, const std::string& from, const std::string& to) {
  return std::string(what) + " \"" + from + "\" sent as \"" + to + "\"";
}
// D201: a comment of A-Z 0-9 blank and hyphen; both routes read the same.
const std::vector<std::string> d201_routes = {padded("AERO", 20), padded("AERO", 20)};
const std::vector<std::string> d201_renamings = {named("Route", route_japan, "AERO"),
                                                 named("Route", route_china, "AERO")};
// D202 and D310/D312: Latin-1, "?" for CJK, the second numbered apart.
const std::vector<std::string> d202_routes = {"\xc6r\xf8 ??", "\xc6r\xf8 ??1"};
const std::vector<std::string> d202_renamings = {named("Route", route_japan, "\xc3\x86r\xc3\xb8 ??"),
                                                 named("Route", route_china, "\xc3\x86r\xc3\xb8 ??1")};
const std::vector<std::string> d310_tracks = {"Spur ??", "Spur ??1"};
const std::vector<std::string> d310_renamings = {named("Track", track_japan, "Spur ??"),
                                                 named("Track", track_china, "Spur ??1")};

const std::vector<unit_case>& cases() {
  static const std::vector<unit_case> all = {
      {"gps12_D100", {"--profile", "gps12"}, "D100", classic_idents,
       // The D100 comment takes any character in capitals: Latin-1 capitals.
       padded("BLICK \xdc" "BER LEBA EUR ??", 40), d201_routes, {},
       with(with(classic_renamings, {"Comment of CAFEUB sent as \"BLICK \xc3\x9c" "BER LEBA EUR ??\""}),
            d201_renamings)},
      {"gpsmap220_D102", {"--profile", "gpsmap220"}, "D102", classic_idents, padded(classic_comment, 40),
       d201_routes, {},
       with(with(classic_renamings, {"Comment of CAFEUB sent as \"" + classic_comment + "\""}), d201_renamings)},
      {"gps12xl_D103", {"--profile", "gps12xl"}, "D103", classic_idents, padded(classic_comment, 40),
       d201_routes, {},
       with(with(classic_renamings, {"Comment of CAFEUB sent as \"" + classic_comment + "\""}), d201_renamings)},
      {"gps3_D104", {"--profile", "gps3"}, "D104", {"CAFE U", "AEBELT", "ZURICH"}, padded(classic_comment, 40),
       d201_routes, {},
       with({sent_as(cafe, "CAFE U"), sent_as(aebeltoft, "AEBELT"), sent_as(zurich, "ZURICH"),
             "Comment of CAFE U sent as \"" + classic_comment + "\""},
            d201_renamings)},
      {"row_D100_array_D105", {"--fixture", e2e_data("unit_d105.txt")}, "D105", latin1_idents, "", d201_routes, {},
       with(latin1_renamings, d201_renamings)},
      {"row_D100_array_D106", {"--fixture", e2e_data("unit_d106.txt")}, "D106", latin1_idents, "", d201_routes, {},
       with(latin1_renamings, d201_renamings)},
      {"etrex_vista_D108", {"--profile", "etrex-vista"}, "D108", latin1_idents, "Blick \xfc" "ber Leba EUR ??",
       d202_routes, d310_tracks,
       with(with(with(latin1_renamings, {"Comment of " + cafe + " sent as \"Blick \xc3\xbc" "ber Leba EUR ??\""}),
                 d202_renamings),
            d310_renamings)},
      {"gpsv_D109", {"--profile", "gpsv"}, "D109", latin1_idents, "Blick \xfc" "ber Leba EUR ??", d202_routes,
       d310_tracks,
       with(with(with(latin1_renamings, {"Comment of " + cafe + " sent as \"Blick \xc3\xbc" "ber Leba EUR ??\""}),
                 d202_renamings),
            d310_renamings)},
      {"venture_hc_D110", {"--profile", "etrex-venture-hc"}, "D110", latin1_idents,
       "Blick \xfc" "ber Leba EUR ??", d202_routes, d310_tracks,
       with(with(with(latin1_renamings, {"Comment of " + cafe + " sent as \"Blick \xc3\xbc" "ber Leba EUR ??\""}),
                 d202_renamings),
            d310_renamings)},
      // A302 with D311 headers: an index, no name.
      {"forerunner_D110_D311", {"--profile", "forerunner"}, "D110", latin1_idents,
       "Blick \xfc" "ber Leba EUR ??", d202_routes, {},
       with(with(latin1_renamings, {"Comment of " + cafe + " sent as \"Blick \xc3\xbc" "ber Leba EUR ??\""}),
            d202_renamings)},
  };
  return all;
}

class upload_characters : public ::testing::TestWithParam<unit_case> {};

TEST_P(upload_characters, TheUnitGetsItsOwnCharactersAndEveryChangeIsListed) {
  const unit_case& c = GetParam();
  scratch_directory dir(std::string("e2e-upload-characters-") + c.legend);
  const garmin_run run = run_against(c.unit, {"-U", e2e_data("names_utf8.gpx")});
  ASSERT_EQ(run.result.status, 0) << run.result.err;

  std::vector<std::string> waypoints;
  for (const std::string& line : run.record) {
    if (line.rfind("decoded waypoint ", 0) == 0) waypoints.push_back(line);
  }
  ASSERT_EQ(waypoints.size(), c.idents.size()) << run.result.err;
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    SCOPED_TRACE(waypoints[i]);
    EXPECT_EQ(waypoints[i].rfind(std::string("decoded waypoint ") + c.layout + " ", 0), 0u);
    const std::string ident = record_field(waypoints[i], "ident");
    // The classic idents are 6 characters padded with blanks.
    EXPECT_EQ(ident, std::stoi(c.layout + 1) < 105 ? padded(c.idents[i], 6) : c.idents[i]);
  }
  if (!c.comment.empty()) {
    EXPECT_EQ(record_field(waypoints[0], "comment"), c.comment);
  } else {
    EXPECT_EQ(record_field(waypoints[0], "comment"), "<no comment>");
  }

  std::vector<std::string> routes;
  std::vector<std::string> tracks;
  for (const std::string& line : run.record) {
    if (line.rfind("decoded route_header D201 ", 0) == 0) routes.push_back(record_field(line, "comment"));
    if (line.rfind("decoded route_header D202 ", 0) == 0) routes.push_back(record_field(line, "ident"));
    // (a D311 header holds an index alone)
    if (line.rfind("decoded track_header D310 ", 0) == 0 || line.rfind("decoded track_header D312 ", 0) == 0)
      tracks.push_back(record_field(line, "ident"));
  }
  EXPECT_EQ(routes, c.routes);
  EXPECT_EQ(tracks, c.tracks);

  std::vector<std::string> listed;
  for (const std::string& line : lines_of(run.result.err)) {
    if (line.find(" sent as \"") != std::string::npos) listed.push_back(line);
  }
  EXPECT_EQ(listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(Units, upload_characters, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<unit_case>& i) { return std::string(i.param.legend); });

// A GPX file's texts written into an exchange file (-X100) take the bytes
// an upload would send: ISO 8859-1, a character beyond it as its base
// letters, else "?", cut to the W line's 40 or the R line's 20 characters
// after the conversion, so never inside a character.  Uploading that file
// to a D108 unit then sends those bytes (the reader upper-cases a-z).
TEST(UploadCharacters, GpxTextsInAnExchangeFileAreTheUnitsBytes) {
  scratch_directory dir("e2e-upload-characters-exchange");
  struct row {
    const char* legend;
    std::string text;      // in the GPX file
    std::string in_file;   // the field of the exchange file, before its blanks
  };
  const std::string a39(39, 'a');
  const std::vector<row> comments = {
      {"Latin-1, beyond it, CJK", "Blick \xc3\xbc" "ber \xc5\x81" "eba \xe2\x82\xac \xe6\x9d\xb1\xe4\xba\xac",
       "Blick \xfc" "ber Leba EUR ??"},
      {"the 40th character of two UTF-8 bytes", a39 + "\xc3\xa9xyz", a39 + "\xe9"},
      {"the 40th character's base letters cut", a39 + "\xe2\x82\xac", a39 + "E"},
  };
  const std::vector<row> routes = {
      {"route: Latin-1 and CJK", "\xc3\x86r\xc3\xb8 \xc5\x81" "eba \xe6\x97\xa5\xe6\x9c\xac",
       "\xc6r\xf8 Leba ??"},
      {"route: the 20th character of two UTF-8 bytes", std::string(19, 'b') + "\xc3\x9fx",
       std::string(19, 'b') + "\xdf"},
  };
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (std::size_t i = 0; i < comments.size(); ++i) {
    gpx += "<wpt lat=\"51." + std::to_string(i + 1) + "\" lon=\"1\"><name>W" + std::to_string(i) + "</name><cmt>" +
           comments[i].text + "</cmt></wpt>\n";
  }
  for (const row& r : routes) gpx += "<rte><name>" + r.text + "</name><rtept lat=\"51.1\" lon=\"1\"><name>W0</name></rtept></rte>\n";
  write_file("in.gpx", gpx + "</gpx>\n");
  ASSERT_EQ(run_zentrek_here("-X100 in.gpx mid.wpt"), 0) << read_file("stderr.txt");

  const std::string file = read_file("mid.wpt");
  const auto upper = [](std::string t) {
    for (char& c : t) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return t;
  };
  std::map<std::string, std::string> w_comments;  // by identifier, the first line of each
  std::vector<std::string> r_comments;
  for (const std::string& line : lines_of(file)) {
    if (line.rfind("W  ", 0) == 0) w_comments.emplace(line.substr(3, 6), line.substr(60));
    if (line.rfind("R  ", 0) == 0) r_comments.push_back(line.substr(6));
  }
  for (std::size_t i = 0; i < comments.size(); ++i)
    EXPECT_EQ(w_comments[padded("W" + std::to_string(i), 6)], padded(comments[i].in_file, 40)) << comments[i].legend;
  ASSERT_EQ(r_comments.size(), routes.size()) << file;
  for (std::size_t i = 0; i < routes.size(); ++i)
    EXPECT_EQ(r_comments[i], padded(routes[i].in_file, 20)) << routes[i].legend;

  const garmin_run run = run_against({"--profile", "etrex-vista"}, {"-U", "mid.wpt"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> sent_comments;
  std::vector<std::string> sent_routes;
  for (const std::string& line : run.record) {
    if (line.rfind("decoded waypoint D108 ", 0) == 0) sent_comments.push_back(record_field(line, "comment"));
    if (line.rfind("decoded route_header D202 ", 0) == 0) sent_routes.push_back(record_field(line, "ident"));
  }
  ASSERT_EQ(sent_comments.size(), comments.size()) << run.result.err;
  for (std::size_t i = 0; i < comments.size(); ++i)
    EXPECT_EQ(sent_comments[i], upper(comments[i].in_file)) << comments[i].legend;
  ASSERT_EQ(sent_routes.size(), routes.size()) << run.result.err;
  for (std::size_t i = 0; i < routes.size(); ++i) EXPECT_EQ(sent_routes[i], upper(routes[i].in_file)) << routes[i].legend;
}

// GPX names in an exchange file's identifiers: the error stream counts the
// names longer than 6 characters (shortened) apart from the shorter ones
// that only took base letters; a name that is an identifier stands as it is.
TEST(UploadCharacters, GpxNamesInExchangeIdentifiersAreCountedByWhatChanged) {
  scratch_directory dir("e2e-upload-characters-identifiers");
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Caf\xc3\xa9", "CAFE  "},                    // 4 characters: base letters
      {"L\xc3\xbc" "beck-Nord", "LUBECK"},          // 11 characters: shortened
      {"Stra\xc3\x9f" "e", "STRASS"},               // 6 characters: base letters
      {"ASCII", "ASCII "},                          // an identifier as it is
  };
  int n = 0;
  for (const auto& name : names)
    gpx += "<wpt lat=\"51." + std::to_string(++n) + "\" lon=\"1\"><name>" + name.first + "</name></wpt>\n";
  write_file("in.gpx", gpx + "</gpx>\n");
  ASSERT_EQ(run_zentrek_here("-X100 in.gpx out.wpt"), 0) << read_file("stderr.txt");
  std::vector<std::string> identifiers;
  for (const std::string& line : lines_of(read_file("out.wpt")))
    if (line.rfind("W  ", 0) == 0) identifiers.push_back(line.substr(3, 6));
  ASSERT_EQ(identifiers.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(identifiers[i], names[i].second) << names[i].first;
  const std::string err = read_file("stderr.txt");
  EXPECT_NE(err.find("\n1 names longer than the 6 characters of the exchange file were shortened; a .gpx file keeps "
                     "them whole\n2 names were written in the exchange file's A-Z, 0-9 and - (small letters as "
                     "capitals); a .gpx file keeps them whole\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace zentrek::testing

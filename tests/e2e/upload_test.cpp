// Uploads end to end: the real zentrek with -U against the receiver
// simulator, whose record file shows every packet it received.  The
// expected packets come from the file's lines: positions read from the
// file's datum (75 here), shifted to WGS 84 with datum_shift and scaled to
// semicircles truncated toward zero, as this test program runs under the
// same rounding; distances are nautical miles times 1852 as floats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "datum/datum_shift.h"
#include "e2e/garmin_run.h"
#include "datum/coordinates.h"

namespace zentrek::testing {
namespace {

// A coordinate field as the file gives it: degrees, minutes, ten-thousandths
// of a minute, and whether the hemisphere is S or W.
struct field_value {
  int degrees, minutes, ten_thousandths;
  bool negative;
};

// The semicircles the reader makes of it (on the file's datum).
int32_t file_semicircles(const field_value& f) {
  const long double v = f.degrees + f.minutes / 60.0L + f.ten_thousandths / 10000.0L / 60.0L;
  const int32_t s = static_cast<int32_t>(v * static_cast<long double>(semicircle_scale()));
  return f.negative ? -s : s;
}

// The position the packet carries: from datum 75 to WGS 84.
std::string on_wgs84(const field_value& lat, const field_value& lon) {
  double la = file_semicircles(lat) / semicircle_scale();
  double lo = file_semicircles(lon) / semicircle_scale();
  datum_shift(shift_direction::to_wgs84, 75, la, lo);
  const auto scaled = [](double d) {
    return static_cast<int32_t>(static_cast<long double>(d) * static_cast<long double>(semicircle_scale()));
  };
  return "lat=" + std::to_string(scaled(la)) + " lon=" + std::to_string(scaled(lo));
}

std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

std::string waypoint_fields(const char* id, const std::string& position, uint32_t time, const char* comment) {
  return "id=\"" + padded(id, 6) + "\" " + position + " time=" + std::to_string(time) + " comment=\"" +
         padded(comment, 40) + "\"";
}

std::string distance_fields(float metres) {
  uint32_t bits = 0;
  std::memcpy(&bits, &metres, sizeof bits);
  char text[64];
  std::snprintf(text, sizeof text, " distance=%.9g bits=0x%08x", static_cast<double>(metres), bits);
  return text;
}

TEST(Upload, EveryPassSendsItsRecordsOnWgs84PacketByPacket) {
  scratch_directory dir("e2e-upload-75");
  const garmin_run run = run_against({}, {"-U", e2e_data("upload_75.txt")});
  EXPECT_EQ(run.result.status, 0) << run.result.err;

  // The fields of upload_75.txt.
  const field_value grnwch_lat{51, 28, 6415, false}, grnwch_lon{0, 0, 17, true};
  const field_value cutty_lat{51, 28, 9234, false}, cutty_lon{0, 0, 5821, false};
  const field_value light_lat{50, 49, 1732, false}, light_lon{1, 6, 4432, true};
  const field_value reef_lat{12, 3, 5821, true}, reef_lon{77, 2, 3726, true};
  const uint32_t at_0903_07 = 224067787;  // Wed Feb 05 09:03:07 1997
  const std::string grnwch =
      waypoint_fields("GRNWCH", on_wgs84(grnwch_lat, grnwch_lon), at_0903_07, "ROYAL OBSERVATORY");
  const std::string cutty = waypoint_fields("CUTTY", on_wgs84(cutty_lat, cutty_lon), at_0903_07 + 60, "CUTTY SARK");
  const std::string light = waypoint_fields("LIGHT", on_wgs84(light_lat, light_lon), 0, "LIGHTHOUSE");

  const std::vector<std::string> expected = {
      // waypoints: the route's GRNWCH is the same waypoint, sent once
      "records 3", "waypoint " + grnwch, "waypoint " + cutty, "waypoint " + light, "xfer_complete 7",
      // routes: 1 header + 2 waypoints, 1 header + 3 references
      "records 7", "route_header number=1 comment=\"PARK WALK           \"", "route_waypoint " + grnwch,
      "route_waypoint " + cutty, "route_header number=3 comment=\"" + std::string(20, ' ') + "\"",
      "route_waypoint " + grnwch, "route_waypoint " + light, "route_waypoint " + grnwch, "xfer_complete 4",
      // proximity: 01.5 and 00.5 nautical miles
      "records 2", "proximity " + light + distance_fields(2778.0f), "proximity " + cutty + distance_fields(926.0f),
      "xfer_complete 3",
      // track: one segment
      "records 3", "track " + on_wgs84(grnwch_lat, grnwch_lon) + " time=224067787 new=1",
      "track " + on_wgs84(cutty_lat, cutty_lon) + " time=224067847 new=0",
      "track " + on_wgs84(reef_lat, reef_lon) + " time=224067907 new=0", "xfer_complete 6"};
  EXPECT_EQ(upload_lines(run.record), expected);
  EXPECT_EQ(run.record.front(), "product_request");

  EXPECT_EQ(after_banner(run.result.err), reminder +
                                              "\n Total number of waypoint to upload is 3\n"
                                              "\n Total number of routes to download is 2\n"
                                              "\n Total number of proximity waypoints to download is 2\n"
                                              "\n Total number of track to upload is 3\n"
                                              "Upload doneAll done please come again soon\nProgram Terminated.\n\n");
  // No file named for output: the standard output has the command line's
  // datum line, the product line of the simulator's default receiver and
  // the file's datum line.
  EXPECT_EQ(run.result.out, "\nD  100\tWGS 84\nGPSSIM Softwar\n\nD  75\tOrd Srvy Grt Britn\n");
}

TEST(Upload, TextAfterTheFieldsOfALineIsNotRead) {
  scratch_directory dir("e2e-upload-past-fields");
  // A hand-typed file: a comment of 60 characters (its first 40 are the
  // comment), a route whose R line's comment runs past its 20 characters,
  // a WR line that names a waypoint defined after the route, with a note,
  // and an E line with a note of its own.
  write_file("hand.wpt", "\nD  100\tWGS 84\n"
                         "R  01 a walk in the park and beyond\n"
                         "WR JOG    (defined after its route)\n"
                         "E  01 end of the walk\n"
                         "W  JOG    N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997 " +
                             std::string(40, 'a') + std::string(20, 'b') + "\n");
  const garmin_run run = run_against({}, {"-U", "hand.wpt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const std::string jog = waypoint_fields(
      "JOG",
      "lat=" + std::to_string(file_semicircles({51, 30, 0, false})) +
          " lon=" + std::to_string(file_semicircles({0, 5, 0, true})),
      224067787, std::string(40, 'A').c_str());
  const std::vector<std::string> expected = {
      "records 1", "waypoint " + jog, "xfer_complete 7",
      "records 2", "route_header number=1 comment=\"A WALK IN THE PARK A\"", "route_waypoint " + jog,
      "xfer_complete 4"};
  EXPECT_EQ(upload_lines(run.record), expected);
}

// A unit that knows its routes by their names (D202, an eTrex Vista) keeps
// one route a name: an exchange file's routes of one comment, or of none,
// go out under names made unique among the routes, as a GPX file's do,
// each change listed; a unit with route numbers (D201) gets the comments
// as they are (the first test of this file).
TEST(Upload, RoutesOfOneNameReachANamedRouteUnitApart) {
  scratch_directory dir("e2e-upload-route-names");
  const std::string point = "W  JOG    N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997 TRACK\n";
  write_file("routes.wpt", "\nD  100\tWGS 84\n"
                           "R  01 PARK WALK\n" + point + "E  01\n"
                           "R  02 PARK WALK\n" + point + "E  02\n"
                           "R  03\n" + point + "E  03\n");
  const garmin_run run = run_against({"--profile", "etrex-vista"}, {"-U", "routes.wpt"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> sent;
  for (const std::string& line : run.record)
    if (line.rfind("decoded route_header D202 ", 0) == 0) sent.push_back(record_field(line, "ident"));
  EXPECT_EQ(sent, (std::vector<std::string>{"PARK WALK", "PARK WALK1", "1"}));
  EXPECT_NE(run.result.err.find("Route \"PARK WALK\" sent as \"PARK WALK1\"\nRoute \"\" sent as \"1\"\n"),
            std::string::npos)
      << run.result.err;
}

// A GPX file of the waypoints (name, latitude) is converted to an exchange
// file, whose identifiers are checked in order, and that file uploads again:
// every waypoint goes out.
void expect_gpx_conversion_uploads(const std::vector<std::pair<const char*, const char*>>& points,
                                   const std::vector<std::string>& expected_identifiers) {
  std::string gpx = "<?xml version=\"1.0\"?>\n"
                    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (const auto& [name, lat] : points)
    gpx += std::string("<wpt lat=\"") + lat + "\" lon=\"0.5\"><name>" + name + "</name></wpt>\n";
  write_file("in.gpx", gpx + "</gpx>\n");
  const garmin_run convert = run_against({}, {"-X100", "in.gpx", "out.wpt"});
  ASSERT_EQ(convert.result.status, 0) << convert.result.err;
  const std::string out = read_file("out.wpt");
  std::vector<std::string> identifiers;
  for (std::size_t at = out.find("\nW  "); at != std::string::npos; at = out.find("\nW  ", at + 1))
    identifiers.push_back(out.substr(at + 4, 6));
  EXPECT_EQ(identifiers, expected_identifiers);

  const garmin_run run = run_against({}, {"-U", "out.wpt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> sent = upload_lines(run.record);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "records " + std::to_string(points.size()));
}

TEST(Upload, AConversionOfLongNamesUploadsAgain) {
  scratch_directory dir("e2e-upload-long-names");
  // LONGNAME00 shortens to LONGNA, which a later waypoint has as it stands.
  expect_gpx_conversion_uploads({{"LONGNAME00", "51.1"}, {"LONGNAME01", "51.2"}, {"LONGNA", "51.3"}, {"LONGN1", "51.4"}},
                                {"LONGN2", "LONGN3", "LONGNA", "LONGN1"});
}

TEST(Upload, AConversionOfShortNamesThatAreNoIdentifiersUploadsAgain) {
  scratch_directory dir("e2e-upload-short-names");
  // An identifier is upper-case letters, digits and hyphens: a GPX name of
  // 6 characters or fewer with others is upper-cased, loses the rest, and
  // is made unique among every name of the file (HOME comes later).
  expect_gpx_conversion_uploads(
      {{"Home", "51.1"}, {"a.b", "51.2"}, {"HOME", "51.3"}, {"ab-1", "51.4"}, {"N 1", "51.5"}},
      {"HOME1 ", "AB    ", "HOME  ", "AB-1  ", "N1    "});
}

TEST(Upload, AFaultOnLineTwelveStopsTheUploadBeforeTheReceiverIsSpokenTo) {
  // The whole file is read and checked before the port is opened: nothing
  // goes out, not even the product request, and there is no banner.
  scratch_directory dir("e2e-upload-line-12");
  const garmin_run run = run_against({}, {"-U", e2e_data("upload_line12.txt")});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.record, std::vector<std::string>{}) << run.result.err;
  EXPECT_EQ(run.result.err,
            "X12 03.5821 W077 02.3726 Wed Feb 05 09:05:07 1997\n\n"
            "| Error Should be N or S at LINE 12\n"
            "\nError please correct\n");
  EXPECT_EQ(run.result.out, "");
}

// The record file's line of a received packet as a fixture line that sends
// the same record: the record writes strings as the fixture reads them.
std::string fixture_line(const std::string& record) {
  static const std::regex point(
      R"(^(waypoint|route_waypoint|proximity) id=("[^"]*") lat=(-?\d+) lon=(-?\d+) time=(\d+) comment=("[^"]*")(?: distance=\S+ bits=(0x[0-9a-f]+))?$)");
  static const std::regex header(R"(^route_header number=(\d+) comment=("[^"]*")$)");
  static const std::regex track(R"(^track lat=(-?\d+) lon=(-?\d+) time=(\d+) new=(\d+)$)");
  std::smatch m;
  if (std::regex_match(record, m, point)) {
    std::string line = m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str() + " " + m[5].str() + " " +
                       m[6].str();
    if (m[7].matched) line += " " + m[7].str();
    return line + "\n";
  }
  if (std::regex_match(record, m, header)) return "route " + m[1].str() + " " + m[2].str() + "\n";
  if (std::regex_match(record, m, track)) return "track " + m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str() + "\n";
  return "";
}

// Numbers of a fixture or record line, in order (identifiers and comments
// of the test data hold no digits that matter: they are compared as text).
std::vector<long long> numbers_of(const std::string& line) {
  std::vector<long long> out;
  static const std::regex number(R"((?:^|[ =])(-?\d+)(?= |$))");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::atoll((*it)[1].str().c_str()));
  return out;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(word, 0) == 0) out.push_back(l);
  return out;
}

// Download, upload that file, download what was uploaded: the files are
// the same, and the uploaded records are the receiver's within the file's
// resolution (a ten-thousandth of a minute, some 20 semicircles).
TEST(Upload, ARoundTripGivesTheSameFile) {
  scratch_directory dir("e2e-upload-round-trip");
  const std::vector<std::string> letters = {"-P", "-R", "-T", "-W"};
  std::vector<std::string> args = letters;
  args.push_back("first.txt");
  const garmin_run first = run_against({"--fixture", e2e_data("receiver.txt")}, args);
  ASSERT_EQ(first.result.status, 0) << first.result.err;

  const garmin_run upload = run_against({}, {"-U", "first.txt"});
  ASSERT_EQ(upload.result.status, 0) << upload.result.err;
  const std::vector<std::string> sent = upload_lines(upload.record);

  std::string fixture = "product 999 250 \"GPS 38 Software Version 2.50\\x00\"\n";
  for (const std::string& line : sent) fixture += fixture_line(line);
  write_file("uploaded.txt", fixture);
  args.back() = "second.txt";
  const garmin_run second = run_against({"--fixture", "uploaded.txt"}, args);
  ASSERT_EQ(second.result.status, 0) << second.result.err;
  EXPECT_EQ(read_file("second.txt"), read_file("first.txt"));

  // The uploaded records against the receiver's own.
  const std::vector<std::string> original = lines_of(read_file(e2e_data("receiver.txt")));
  struct kind {
    const char* fixture_word;
    const char* record_word;
    std::size_t position_at;  // index of the latitude among the numbers
  };
  const kind kinds[] = {
      {"waypoint ", "waypoint ", 0}, {"route_waypoint ", "route_waypoint ", 0},
      {"track ", "track ", 0},       {"proximity ", "proximity ", 0},
  };
  for (const kind& k : kinds) {
    const std::vector<std::string> want = lines_starting(original, k.fixture_word);
    const std::vector<std::string> got = lines_starting(sent, k.record_word);
    ASSERT_EQ(got.size(), want.size()) << k.fixture_word;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::vector<long long> a = numbers_of(want[i]), b = numbers_of(got[i]);
      ASSERT_GE(a.size(), 3u) << want[i];
      ASSERT_GE(b.size(), 3u) << got[i];
      EXPECT_LE(std::llabs(a[0] - b[0]), 20) << want[i] << "\n" << got[i];
      EXPECT_LE(std::llabs(a[1] - b[1]), 20) << want[i] << "\n" << got[i];
      EXPECT_EQ(a[2], b[2]) << "time: " << want[i] << "\n" << got[i];
    }
  }
  EXPECT_EQ(lines_starting(sent, "route_header "),
            (std::vector<std::string>{"route_header number=1 comment=\"PARK WALK           \"",
                                      "route_header number=2 comment=\"BACK                \""}));
  const std::vector<std::string> proximity = lines_starting(sent, "proximity ");
  ASSERT_EQ(proximity.size(), 2u);
  EXPECT_NE(proximity[0].find(distance_fields(1852.0f)), std::string::npos) << proximity[0];
  EXPECT_NE(proximity[1].find(distance_fields(2778.0f)), std::string::npos) << proximity[1];
}

}  // namespace
}  // namespace zentrek::testing

// A GPX track of two segments uploaded to units with track headers (A301,
// A302): one header for the track, the first point of the second segment
// with the new-track flag of its layout; downloaded back by zentrek and by
// GPSBabel (gpsbabel -t -i garmin) from a unit holding what was uploaded,
// it is one track of two segments of 3 and 2 points.  Where the point
// layout has no flag (D304), each segment gets a header of its own, so the
// break survives as a second track.  The file is track_two_segments.gpx.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/gpx_tools.h"

namespace zentrek::testing {
namespace {

struct segment_case {
  const char* legend;
  std::string unit_lines;   // the fixture lines of the unit, before what it was sent
  std::vector<std::string> sent;  // the track records, "header" or the point's new flag
  // The tracks of a download: the point count of each segment, per track.
  std::vector<std::vector<int>> tracks;
};

void PrintTo(const segment_case& c, std::ostream* os) { *os << c.legend; }

std::string lines_of_file(const std::string& name) {
  std::string out;
  for (const std::string& line : lines_of(read_file(name))) out += line + "\n";
  return out;
}

const std::vector<segment_case>& cases() {
  static const std::vector<segment_case> all = {
      {"A301_D310_D301", "profile etrex-vista\n", {"header", "1", "0", "0", "1", "0"}, {{3, 2}}},
      {"A302_D311_D302", lines_of_file(e2e_data("unit_a302_d302.txt")), {"header", "1", "0", "0", "1", "0"},
       {{3, 2}}},
      {"A302_D311_D304_no_flag", "profile forerunner\n", {"header", "-", "-", "-", "header", "-", "-"}, {{3}, {2}}},
  };
  return all;
}

// The point count of each trkseg, per trk, of a GPX document.
std::vector<std::vector<int>> track_shape(const std::string& doc) {
  std::vector<std::vector<int>> out;
  for (std::size_t t = doc.find("<trk>"); t != std::string::npos; t = doc.find("<trk>", t + 1)) {
    const std::size_t end = doc.find("</trk>", t);
    std::vector<int> segments;
    for (std::size_t s = doc.find("<trkseg>", t); s != std::string::npos && s < end; s = doc.find("<trkseg>", s + 1)) {
      const std::size_t seg_end = doc.find("</trkseg>", s);
      int points = 0;
      for (std::size_t p = doc.find("<trkpt", s); p != std::string::npos && p < seg_end; p = doc.find("<trkpt", p + 1))
        ++points;
      segments.push_back(points);
    }
    out.push_back(segments);
  }
  return out;
}

class track_segments : public ::testing::TestWithParam<segment_case> {};

TEST_P(track_segments, OneTrackOfTwoSegmentsComesBackAsOne) {
  const segment_case& c = GetParam();
  scratch_directory dir(std::string("e2e-track-segments-") + c.legend);
  { std::ofstream("unit.txt") << c.unit_lines; }
  const garmin_run up =
      run_against({"--fixture", "unit.txt", "--upload-fixture", "uploaded.txt"}, {"-U", e2e_data("track_two_segments.gpx")});
  ASSERT_EQ(up.result.status, 0) << up.result.err;
  std::vector<std::string> sent;
  for (const std::string& line : up.record) {
    if (line.rfind("decoded track_header ", 0) == 0) sent.push_back("header");
    if (line.rfind("decoded track ", 0) == 0) {
      const std::size_t at = line.find(" new=");
      sent.push_back(at == std::string::npos ? "-" : line.substr(at + 5, 1));
    }
  }
  EXPECT_EQ(sent, c.sent);

  { std::ofstream("held.txt") << c.unit_lines << read_file("uploaded.txt"); }
  const garmin_run back = run_against({"--fixture", "held.txt"}, {"-T", "back.gpx"});
  ASSERT_EQ(back.result.status, 0) << back.result.err;
  EXPECT_EQ(track_shape(read_file("back.gpx")), c.tracks) << read_file("back.gpx");

  if (gpsbabel().empty()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
  std::vector<std::string> options = {"--fixture", "held.txt", "--"};
  options.insert(options.end(), {gpsbabel(), "-t", "-i", "garmin", "-f", "{pty}", "-o", "gpx", "-F", "gb.gpx"});
  const program_result babel = run_program(gpssim_binary(), options, here(), std::nullopt, 60);
  ASSERT_EQ(babel.status, 0) << babel.err;
  EXPECT_EQ(track_shape(read_file("gb.gpx")), c.tracks) << read_file("gb.gpx");
}

INSTANTIATE_TEST_SUITE_P(Units, track_segments, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<segment_case>& i) { return std::string(i.param.legend); });

}  // namespace
}  // namespace zentrek::testing

// A waypoint's own alarm distance (D101, D102, D104, D108-D110 carry it in
// the waypoint record): downloaded to GPX as gpxx:Proximity, uploaded back
// to a fresh unit of the same profile, downloaded again.  Every unit gets
// the distances in its waypoint records and the run ends 0, whether or not
// it keeps a proximity list (A400); the second download gives the same
// distances as the first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

struct distance_case {
  const char* profile;
  const char* layout;
  bool proximity_list;  // the unit announces A400
};

void PrintTo(const distance_case& c, std::ostream* os) { *os << c.profile; }

const std::vector<distance_case>& cases() {
  static const std::vector<distance_case> all = {
      {"gpsmap220", "D102", true},  {"gps3", "D104", false},          {"etrex-vista", "D108", false},
      {"gpsv", "D109", true},       {"etrex-venture-hc", "D110", false}, {"forerunner", "D110", false},
  };
  return all;
}

// The text of every element NAME of a document, in order.
std::vector<std::string> texts_of(const std::string& doc, const std::string& name) {
  std::vector<std::string> out;
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  for (std::size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at)) {
    at += open.size();
    out.push_back(doc.substr(at, doc.find(close, at) - at));
  }
  return out;
}

// The distance= of each decoded waypoint line.
std::vector<std::string> waypoint_distances(const std::vector<std::string>& record) {
  std::vector<std::string> out;
  for (const std::string& line : record) {
    if (line.rfind("decoded waypoint ", 0) != 0) continue;
    std::size_t at = line.find(" distance=");
    if (at == std::string::npos) continue;
    at += 10;
    out.push_back(record_value(line, at));
  }
  return out;
}

class waypoint_distances_round_trip : public ::testing::TestWithParam<distance_case> {};

TEST_P(waypoint_distances_round_trip, DistancesTravelInTheWaypointRecords) {
  const distance_case& c = GetParam();
  scratch_directory dir(std::string("e2e-waypoint-distances-") + c.profile);
  const garmin_run down =
      run_against({"--profile", c.profile, "--fixture", e2e_data("distances.txt")}, {"-W", "down.gpx"});
  ASSERT_EQ(down.result.status, 0) << down.result.err;
  const std::vector<std::string> written = texts_of(read_file("down.gpx"), "gpxx:Proximity");
  // 1852 and 555.5 as floats; NOALRM has none.
  EXPECT_EQ(written, (std::vector<std::string>{"1852", "555.5"})) << read_file("down.gpx");

  const garmin_run up =
      run_against({"--profile", c.profile, "--upload-fixture", "uploaded.txt"}, {"-U", "down.gpx"});
  EXPECT_EQ(up.result.status, 0) << up.result.err;
  EXPECT_EQ(up.result.err.find("keeps no proximity"), std::string::npos) << up.result.err;
  // In the waypoint records: the distances, and the layout's "none" for
  // NOALRM (0 in D102 and D104, unknown in D108-D110).
  const std::string none = std::string(c.layout) < "D105" ? "0" : "unknown";
  EXPECT_EQ(waypoint_distances(up.record), (std::vector<std::string>{"1852", "555.5", none}));
  bool proximity_sent = false;
  for (const std::string& line : up.record) proximity_sent = proximity_sent || line.rfind("decoded proximity", 0) == 0;
  EXPECT_EQ(proximity_sent, c.proximity_list) << "a proximity transfer only to a unit that keeps a list";

  const garmin_run back =
      run_against({"--profile", c.profile, "--fixture", "uploaded.txt"}, {"-W", "back.gpx"});
  ASSERT_EQ(back.result.status, 0) << back.result.err;
  EXPECT_EQ(texts_of(read_file("back.gpx"), "gpxx:Proximity"), written);
}

INSTANTIATE_TEST_SUITE_P(Profiles, waypoint_distances_round_trip, ::testing::ValuesIn(cases()),
                         profile_test_name<distance_case>);

}  // namespace
}  // namespace zentrek::testing

// Records a classic receiver (the simulator) sends that cannot be right: a
// record shorter than its layout is named as damaged and its line is the
// zero-filled one the exchange file always had; a waypoint or track point
// whose latitude lies beyond 90 degrees is named and left out.  Either way
// the run ends 1 and what came is kept in NAME.partial, the other records'
// lines as they always are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

const std::string product = "product 999 250 \"GPS 38 Software Version 2.50\\x00\"\n";
const std::string home = "waypoint \"HOME\" 614157084 -67033 224067787 \"HOUSE BY THE PARK\"\n";

// The W line of HOME, as the download fixture holds it.
std::string home_line() {
  for (const std::string& line : lines_of(read_file(e2e_data("download_W.txt"))))
    if (line.rfind("W  HOME", 0) == 0) return line;
  return "<no HOME line>";
}

std::string short_by(const char* what, int bytes) {
  return "The receiver sent a damaged " + std::string(what) + " record (short by " + std::to_string(bytes) +
         " bytes); what it held is kept\n";
}

std::string beyond_90(const char* what, int number, const char* degrees) {
  return "The receiver sent a damaged " + std::string(what) + " record (record " + std::to_string(number) +
         " of the transfer: latitude " + degrees + " degrees); it is left out\n";
}

const std::string nuls(std::size_t n) { return std::string(n, '\0'); }

std::string repeat_text(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct damaged_row {
  const char* legend;
  std::string fixture;         // after the product line
  std::vector<std::string> args;
  std::string message;
  std::vector<std::string> kept;    // lines NAME.partial holds
  std::vector<std::string> absent;  // texts it must not hold
};

TEST(DamagedRecords, AreNamedAndTheRunEndsOne) {
  // Zero-filled fields: position 0 is N00 00.0000 E000 00.0000, time 0 the
  // receiver's epoch; the text fields keep their NULs.
  const std::string origin = "N00 00.0000 E000 00.0000 Sun Dec 31 00:00:00 1989";
  const std::vector<damaged_row> rows = {
      {"a waypoint of 1 byte", home + "raw_waypoint \"A\"\n", {"-W"}, short_by("waypoint", 57),
       {home_line(), "W  A" + nuls(5) + " " + origin + " " + nuls(40)}, {}},
      {"a route waypoint of 10 bytes", "route 1 \"PARK WALK\"\nraw_route_waypoint \"ROUTE1\\x00\\x00\\x00\\x10\"\n",
       {"-R"}, short_by("route waypoint", 48),
       // Its latitude bytes 00 00 00 10: 2^28 semicircles, 22.5 degrees.
       {"R  01 PARK WALK           ", "W  ROUTE1 N22 30.0000 E000 00.0000 Sun Dec 31 00:00:00 1989 " + nuls(40)}, {}},
      {"a route header of 5 bytes", "raw_route \"\\x02ABCD\"\n", {"-R"}, short_by("route", 16),
       {"R  02 ABCD" + nuls(16)}, {}},
      {"a track point of 4 bytes", "track 614157084 -67033 224067787 1\nraw_track \"\\x00\\x00\\x00\\x20\"\n", {"-T"},
       short_by("track point", 9),
       {"T  N51 28.6831 W000 00.3371 Wed Feb 05 09:03:07 1997", "T  N45 00.0000 E000 00.0000 Sun Dec 31 00:00:00 1989"},
       {}},
      // The D100 part whole (ident, a zero position and time, a comment), the
      // distance missing: it reads as 0.
      {"a proximity waypoint without its distance",
       "raw_proximity \"PRX   " + repeat_text("\\x00", 12) + std::string(40, 'C') + "\"\n", {"-P"},
       short_by("proximity", 4), {"W  PRX    " + origin + " " + std::string(40, 'C'), "P  PRX    00.0 alarm nm"}, {}},
      // Month 2, day 5 and the low byte of the year: the rest reads as 0.
      {"a clock of 3 bytes", "raw_clock \"\\x02\\x05\\xcd\"\n", {"-C"}, short_by("clock", 5),
       {"GPS Clock 5/2/205 00:00:00"}, {}},
      {"a waypoint at latitude 2^30 + 1", home + "waypoint \"FAR\" 0x40000001 -67033 224067787 \"FAR\"\n", {"-W"},
       beyond_90("waypoint", 2, "90.00000"), {home_line()}, {"W  FAR"}},
      {"a track point at latitude -2^31", "track 614157084 -67033 224067787 1\ntrack -2147483648 0 224067787 0\n",
       {"-T"}, beyond_90("track point", 2, "-180.00000"),
       {"T  N51 28.6831 W000 00.3371 Wed Feb 05 09:03:07 1997"}, {"T  S"}},
  };
  int n = 0;
  for (const damaged_row& r : rows) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir("e2e-damaged-" + std::to_string(n++));
    write_file("receiver.txt", product + r.fixture);
    std::vector<std::string> sim = {"--fixture", "receiver.txt"};
    std::vector<std::string> args = r.args;
    args.push_back("out.wpt");
    const garmin_run run = run_against(sim, args);
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_NE(run.result.err.find(r.message), std::string::npos) << run.result.err;
    const std::string kept = read_file("out.wpt.partial");
    for (const std::string& line : r.kept) EXPECT_NE(kept.find(line), std::string::npos) << line << "\n" << kept;
    for (const std::string& text : r.absent) EXPECT_EQ(kept.find(text), std::string::npos) << text;
  }
}

// The same impossible latitude from a GPX download: the waypoint is left
// out of the file kept.
TEST(DamagedRecords, AnImpossibleLatitudeIsLeftOutOfGpx) {
  scratch_directory dir("e2e-damaged-gpx");
  write_file("receiver.txt", product + home + "waypoint \"FAR\" 0x7FFFFFFF -67033 224067787 \"FAR\"\n");
  const garmin_run run = run_against({"--fixture", "receiver.txt"}, {"-W", "out.gpx"});
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_NE(run.result.err.find("The receiver sent a damaged waypoint record (record 2 of the transfer: latitude "),
            std::string::npos)
      << run.result.err;
  const std::string kept = read_file("out.gpx.partial");
  EXPECT_NE(kept.find("<name>HOME</name>"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("<name>FAR</name>"), std::string::npos) << kept;
}

}  // namespace
}  // namespace zentrek::testing

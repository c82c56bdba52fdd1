// A large file is read in parts at once.  Whatever the file holds, the
// records and the first error must be those of one reading from the start;
// each case is read in 2, 3 and 4 parts and in one, and compared, and the
// cases say how many parts could be used.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "gpx/gpx.h"
#include "toward_zero.h"

namespace zentrek::gpx {
namespace {

using parts = testing::toward_zero;

// The reference reading asks for a single part and gives the largest possible first value, where
// the readings under test give 0. The test checks that it did use one part before comparing
// anything with it.
constexpr read_options in_one{std::numeric_limits<uint64_t>::max(), 1};

const std::string gpx11 = "http://www.topografix.com/GPX/1/1";
const std::string tpx = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";

// Track points, one a line, numbered from first; `prefix` as in "g:".
std::string points(int first, int count, const std::string& prefix = "") {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    // With the prefix "g:" and a three-digit number a line is 109 bytes long. A much longer prefix
    // would be cut off by snprintf, and the closing tag and newline would be lost with it.
    char line[256];
    // Position, elevation and time all follow from i, so a point lost, doubled or moved where two
    // parts meet shows up in the comparison. Point 100 has latitude 51.100700, longitude
    // -0.200300, elevation 100.5 and time 00:01:40.
    std::snprintf(line, sizeof line,
                  "<%strkpt lat=\"51.%06d\" lon=\"-0.%06d\"><%sele>%d.5</%sele>"
                  "<%stime>2024-05-01T%02d:%02d:%02dZ</%stime></%strkpt>\n",
                  prefix.c_str(), 100000 + i * 7, 200000 + i * 3, prefix.c_str(), i, prefix.c_str(), prefix.c_str(),
                  i / 3600 % 24, i / 60 % 60, i % 60, prefix.c_str(), prefix.c_str());
    out += line;
  }
  return out;
}

// The text goes between the segment tags unchanged, so a caller can close and reopen a segment
// inside it to get several segments.
std::string track(const std::string& inside, const std::string& name = "WALK") {
  return "<trk><name>" + name + "</name><trkseg>\n" + inside + "</trkseg></trk>\n";
}

std::string document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"" + gpx11 +
         "\">\n" + body + "</gpx>\n";
}

// Each newline becomes one space, so the length stays the same and an error position depends on
// the column alone.
std::string on_one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// How many parts a reading in 2, 3 and 4 parts uses.
struct counts {
  // A cut that cannot be used lowers the count: 1 means that the whole file was read as one part.
  unsigned of_2, of_3, of_4;
};
constexpr counts all_used{2, 3, 4};
constexpr counts none_used{1, 1, 1};

// The text is the complete file, and fails says whether a reading in one part must end in an
// error.
struct row {
  const char* what;
  std::string text;
  counts used;
  bool fails = false;
};

// The process id keeps test programs that run at the same time from writing to each other's files.
std::string temporary_path(const std::string& leaf) {
  const std::string name = "zentrek_parts_" + std::to_string(::getpid()) + "_" + leaf;
  return (std::filesystem::temp_directory_path() / name).string();
}

TEST_F(parts, give_what_one_reading_gives) {
  // The fault follows 150 good points, so it lies in the last part however the file is cut, and
  // the parts before it still count.
  const std::string errors_late = points(0, 150) + "<trkpt lat=\"1\" lon=\"1\"><time>soon</time></trkpt>\n";
  // The expected counts follow from where the cuts fall. In the {1, 3, 3} case the comment covers
  // points 100 to 119 of 220. The half, near point 110, is inside it, so 2 parts become 1. The
  // thirds, near 73 and 147, are outside, so 3 remain. Of the quarters, near 55, 110 and 165, the
  // middle one is lost, so 4 become 3. Where a comment or CDATA section covers points 10 to 209,
  // all these cuts fall inside it and 1 part is left.
  const std::vector<row> rows = {
      {"one track", document(track(points(0, 200))), all_used},
      {"segments and tracks on both sides",
       document("<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\n" + track(points(0, 60) + "</trkseg><trkseg>\n" +
                                                                        points(60, 60) + "</trkseg><trkseg>\n" +
                                                                        points(120, 60)) +
                track(points(180, 40)) + "<rte><name>R</name><rtept lat=\"3\" lon=\"4\"/></rte>\n"),
       all_used},
      {"parts that end one track and stop in the next",
       document(track(points(0, 100), "ONE") + track(points(100, 100), "TWO") + track(points(200, 100), "THREE")),
       all_used},
      {"the track's name and colour after its points",
       document("<trk><name>FIRST</name><trkseg>\n" + points(0, 200) +
                "</trkseg><name>LATER</name><extensions><x:TrackExtension "
                "xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"><x:DisplayColor>Red</x:DisplayColor>"
                "</x:TrackExtension></extensions></trk>\n"),
       all_used},
      {"waypoints with proximity after the track",
       document(track(points(0, 200)) +
                "<wpt lat=\"5\" lon=\"6\"><name>P</name><extensions><x:WaypointExtension "
                "xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"><x:Proximity>50</x:Proximity>"
                "</x:WaypointExtension></extensions></wpt>\n"),
       all_used},
      {"a point that declares its own namespace",
       document(track(points(0, 99) + "<trkpt xmlns:t=\"" + tpx + "\" lat=\"1\" lon=\"1\"><extensions>"
                      "<t:TrackPointExtension><t:hr>90</t:hr></t:TrackPointExtension></extensions></trkpt>\n" +
                      points(100, 100))),
       all_used},
      {"prefixed GPX elements",
       "<g:gpx xmlns:g=\"" + gpx11 + "\"><g:trk><g:trkseg>\n" + points(0, 200, "g:") +
           "</g:trkseg></g:trk></g:gpx>\n",
       all_used},
      {"GPX 1.0", "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n" +
                      points(0, 200) + "</trkseg></trk></gpx>\n",
       all_used},
      {"a bad time late in the file", document(track(errors_late)), all_used, true},
      {"a bad time in each half: the first one counts",
       document(track("<trkpt lat=\"1\" lon=\"1\"><time>early</time></trkpt>\n" + errors_late)), none_used, true},
      {"a tag left open late in the file", document(track(points(0, 150) + "<trkpt lat=\"1\" lon=\"1\">\n")),
       all_used, true},
      {"a latitude beyond 90 late in the file",
       document(track(points(0, 150) + "<trkpt lat=\"91\" lon=\"1\"/>\n" + points(150, 10))), all_used, true},
      {"a file of one line, a fault near its end",
       on_one_line(document(track(points(0, 150) + "<trkpt lat=\"1\" lon=\"1\"><ele>x</ele></trkpt>"))), all_used, true},
      {"the middle inside a comment",
       document(track(points(0, 10) + "<!--\n" + points(10, 200) + "-->\n" + points(210, 10))), none_used},
      {"the middle inside a comment, the thirds and quarters outside it",
       document(track(points(0, 100) + "<!--\n" + points(100, 20) + "-->\n" + points(120, 100))), {1, 3, 3}},
      {"the middle inside CDATA",
       document(track(points(0, 10) + "<![CDATA[\n" + points(10, 200) + "]]>\n" + points(210, 10))), none_used},
      {"the middle in a track whose tag declares a namespace",
       document(track(points(0, 5)) + "<trk xmlns:u=\"urn:u\"><trkseg>\n" + points(5, 300) + "</trkseg></trk>\n"),
       none_used},
      {"the middle in a track of another prefix",
       "<gpx xmlns=\"" + gpx11 + "\" xmlns:g=\"" + gpx11 + "\">" + track(points(0, 5)) + "<g:trk><g:trkseg>\n" +
           points(5, 300, "g:") + "</g:trkseg></g:trk></gpx>\n",
       none_used},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx xmlns=\"" + gpx11 + "\">" +
                      track(points(0, 200)) + "<wpt lat=\"1\" lon=\"1\"><name>M\xFC" "hle</name></wpt></gpx>\n",
       none_used},
  };
  for (const row& r : rows) {
    const std::string path = temporary_path("t.gpx");
    {
      // The inner block closes the stream, so the text has reached the file before it is read.
      // Binary mode keeps the bytes as they were built.
      std::ofstream out(path, std::ios::binary);
      out << r.text;
    }
    const read_result one = read_gpx(path, in_one);
    EXPECT_EQ(one.parts, 1u) << r.what;
    // This checks the row itself: a fault that one reading failed to notice would make the
    // comparisons below meaningless.
    EXPECT_EQ(one.ok(), !r.fails) << r.what << ": " << one.error;
    for (const auto& [n, used] : {std::pair{2u, r.used.of_2}, {3u, r.used.of_3}, {4u, r.used.of_4}}) {
      // These files are small, about 19 kB for 200 points, and with 0 as the first value they are
      // still expected to be split.
      const read_result many = read_gpx(path, read_options{0, n});
      EXPECT_EQ(many.parts, used) << r.what << ", in " << n;
      // The message contains the line and column, so a part that starts in the middle of the file
      // must still report positions counted from the start of the file.
      EXPECT_EQ(many.error, one.error) << r.what << ", in " << n;
      // Comparing the sizes first puts both counts into the failure message. In the failing cases
      // this also covers the records read before the error.
      EXPECT_EQ(many.records.records.size(), one.records.records.size()) << r.what << ", in " << n;
      EXPECT_TRUE(many.records.records == one.records.records) << r.what << ", in " << n;
    }
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace zentrek::gpx

// A file is read in one pass from its start, in blocks.  Whatever the file
// holds, the records and the first error of a file must be those of the
// same text read from memory, and the tracks' segments those the file's
// trkseg elements make: one for every trkseg, whatever its points look like
// and wherever a block ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gpx/gpx.h"
#include "toward_zero.h"

namespace zentrek::gpx {
namespace {

using whole_file = testing::toward_zero;

const std::string gpx11 = "http://www.topografix.com/GPX/1/1";
const std::string tpx = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";

// Track points, one a line, numbered from first; `prefix` as in "g:".
std::string points(int first, int count, const std::string& prefix = "") {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    char line[256];
    // Each value comes from i, so points of different numbers differ, and one that is lost,
    // doubled or swapped shows when the records are compared. Point 125 has lat 51.100875, lon
    // -0.200375, ele 125.5 and the time 00:02:05.
    std::snprintf(line, sizeof line,
                  "<%strkpt lat=\"51.%06d\" lon=\"-0.%06d\"><%sele>%d.5</%sele>"
                  "<%stime>2024-05-01T%02d:%02d:%02dZ</%stime></%strkpt>\n",
                  prefix.c_str(), 100000 + i * 7, 200000 + i * 3, prefix.c_str(), i, prefix.c_str(), prefix.c_str(),
                  i / 3600 % 24, i / 60 % 60, i % 60, prefix.c_str(), prefix.c_str());
    out += line;
  }
  return out;
}

// Opens one segment around `inside`. A row gets more segments by putting a trkseg end tag and a
// new start tag into the text it passes.
std::string track(const std::string& inside, const std::string& name = "WALK") {
  return "<trk><name>" + name + "</name><trkseg>\n" + inside + "</trkseg></trk>\n";
}

std::string document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"" + gpx11 +
         "\">\n" + body + "</gpx>\n";
}

std::string on_one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Self-closing track points, one a line.
std::string empty_points(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    char line[96];
    // The fraction outgrows its six digits at high numbers: point 299999 has 100000 + 2099993 =
    // 2199993 and prints as 51.2199993. That is still a latitude below 90, and the line of 43
    // characters still fits the buffer.
    std::snprintf(line, sizeof line, "<trkpt lat=\"51.%06d\" lon=\"-0.%06d\"/>\n", 100000 + i * 7, 200000 + i * 3);
    out += line;
  }
  return out;
}

// The segment sizes of every track, in order.
std::vector<std::vector<std::size_t>> segments_of(const model::collection& records) {
  std::vector<std::vector<std::size_t>> out;
  for (const model::record& r : records.records) {
    if (const auto* t = std::get_if<model::track>(&r)) {
      // The entry goes in before the segments are looked at, so a track without any keeps its
      // place as an empty list, and a segment without points counts as 0. Waypoints and routes
      // fail the get_if and leave no entry.
      out.emplace_back();
      for (const model::track_segment& s : t->segments) out.back().push_back(s.size());
    }
  }
  return out;
}

using shape = std::vector<std::vector<std::size_t>>;

struct row {
  const char* what;
  std::string text;
  shape tracks;  // segment sizes of each track when the file reads
  bool fails = false;
};

std::string temporary_path(const std::string& leaf) {
  const std::string name = "zentrek_parts_" + std::to_string(::getpid()) + "_" + leaf;
  return (std::filesystem::temp_directory_path() / name).string();
}

TEST_F(whole_file, reads_as_the_same_text_in_memory) {
  const std::string errors_late = points(0, 150) + "<trkpt lat=\"1\" lon=\"1\"><time>soon</time></trkpt>\n";
  // The shapes follow from the counts in each text. With mixed points, 3 self-closing ones, 1 with
  // children and 2 more make 6, and the segment after them holds 1. The point that declares its
  // own namespace stands between 99 and 100 others: 200. The 200 points inside a comment or CDATA
  // are no elements, so 10 + 10 = 20 remain. The row of 300000 points has at least 41 bytes a
  // point, over 12 million in all, and must still be one segment.
  const std::vector<row> rows = {
      {"one track", document(track(points(0, 200))), {{200}}},
      {"a track of self-closing points, one segment over several blocks", document(track(empty_points(0, 300000))),
       {{300000}}},
      {"self-closing points, a point with children and a segment ending in one",
       document(track(empty_points(0, 3) + points(3, 1) + empty_points(4, 2) + "</trkseg><trkseg>" +
                      empty_points(6, 1))),
       {{6, 1}}},
      {"segments and tracks on both sides",
       document("<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\n" + track(points(0, 60) + "</trkseg><trkseg>\n" +
                                                                        points(60, 60) + "</trkseg><trkseg>\n" +
                                                                        points(120, 60)) +
                track(points(180, 40)) + "<rte><name>R</name><rtept lat=\"3\" lon=\"4\"/></rte>\n"),
       {{60, 60, 60}, {40}}},
      {"three tracks",
       document(track(points(0, 100), "ONE") + track(points(100, 100), "TWO") + track(points(200, 100), "THREE")),
       {{100}, {100}, {100}}},
      {"the track's name and colour after its points",
       document("<trk><name>FIRST</name><trkseg>\n" + points(0, 200) +
                "</trkseg><name>LATER</name><extensions><x:TrackExtension "
                "xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"><x:DisplayColor>Red</x:DisplayColor>"
                "</x:TrackExtension></extensions></trk>\n"),
       {{200}}},
      {"waypoints with proximity after the track",
       document(track(points(0, 200)) +
                "<wpt lat=\"5\" lon=\"6\"><name>P</name><extensions><x:WaypointExtension "
                "xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"><x:Proximity>50</x:Proximity>"
                "</x:WaypointExtension></extensions></wpt>\n"),
       {{200}}},
      {"a point that declares its own namespace",
       document(track(points(0, 99) + "<trkpt xmlns:t=\"" + tpx + "\" lat=\"1\" lon=\"1\"><extensions>"
                      "<t:TrackPointExtension><t:hr>90</t:hr></t:TrackPointExtension></extensions></trkpt>\n" +
                      points(100, 100))),
       {{200}}},
      {"prefixed GPX elements",
       "<g:gpx xmlns:g=\"" + gpx11 + "\"><g:trk><g:trkseg>\n" + points(0, 200, "g:") +
           "</g:trkseg></g:trk></g:gpx>\n",
       {{200}}},
      {"GPX 1.0", "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n" +
                      points(0, 200) + "</trkseg></trk></gpx>\n",
       {{200}}},
      {"a bad time late in the file", document(track(errors_late)), {}, true},
      {"a bad time in each half: the first one counts",
       document(track("<trkpt lat=\"1\" lon=\"1\"><time>early</time></trkpt>\n" + errors_late)), {}, true},
      {"a tag left open late in the file", document(track(points(0, 150) + "<trkpt lat=\"1\" lon=\"1\">\n")), {},
       true},
      {"a self-closing latitude beyond 90 late in the file",
       document(track(points(0, 150) + "<trkpt lat=\"91\" lon=\"1\"/>\n" + points(150, 10))), {}, true},
      {"a file of one line, a fault near its end",
       on_one_line(document(track(points(0, 150) + "<trkpt lat=\"1\" lon=\"1\"><ele>x</ele></trkpt>"))), {}, true},
      {"points inside a comment",
       document(track(points(0, 10) + "<!--\n" + points(10, 200) + "-->\n" + points(210, 10))), {{20}}},
      {"points inside CDATA",
       document(track(points(0, 10) + "<![CDATA[\n" + points(10, 200) + "]]>\n" + points(210, 10))), {{20}}},
      {"a track whose tag declares a namespace",
       document(track(points(0, 5)) + "<trk xmlns:u=\"urn:u\"><trkseg>\n" + points(5, 300) + "</trkseg></trk>\n"),
       {{5}, {300}}},
      {"a track of another prefix",
       "<gpx xmlns=\"" + gpx11 + "\" xmlns:g=\"" + gpx11 + "\">" + track(points(0, 5)) + "<g:trk><g:trkseg>\n" +
           points(5, 300, "g:") + "</g:trkseg></g:trk></gpx>\n",
       {{5}, {300}}},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx xmlns=\"" + gpx11 + "\">" +
                      track(points(0, 200)) + "<wpt lat=\"1\" lon=\"1\"><name>M\xFC" "hle</name></wpt></gpx>\n",
       {{200}}},
  };
  for (const row& r : rows) {
    const std::string path = temporary_path("t.gpx");
    {
      // Binary mode writes the text byte for byte, so the file and r.text have the same line ends.
      // The inner block ends the stream's life, which flushes and closes the file before read_gpx
      // opens it.
      std::ofstream out(path, std::ios::binary);
      out << r.text;
    }
    const read_result from_file = read_gpx(path);
    const read_result from_memory = read_gpx_text(r.text, path);
    EXPECT_EQ(from_file.ok(), !r.fails) << r.what << ": " << from_file.error;
    EXPECT_EQ(from_file.error, from_memory.error) << r.what;
    // Compared for the failing rows as well: whatever records a faulty file yields must be the
    // same from both sources. A difference names the row and does not print the records, which run
    // to 300000 points.
    EXPECT_TRUE(from_file.records.records == from_memory.records.records) << r.what;
    if (!r.fails) {
      EXPECT_EQ(segments_of(from_file.records), r.tracks) << r.what;
    }
    std::remove(path.c_str());
  }
}

// Random files of tracks, segments and points of either kind, comments
// between them: each reads with the segments it was written with.
TEST_F(whole_file, random_tracks_keep_their_segments) {
  // For a given seed mt19937 gives the same numbers with every standard library, and % stands in
  // for a distribution, whose results may differ between libraries. Each run thus sees the same
  // 1000 files.
  std::mt19937 random(22);
  const std::string path = temporary_path("random.gpx");
  int different = 0;
  for (int file = 0; file < 1000; ++file) {
    // This is the expected answer, built along with the text: the loops below set each segment's
    // size through references while they write its points.
    shape tracks(1 + random() % 3);
    std::string body;
    int point = 0;
    for (std::vector<std::size_t>& segments : tracks) {
      segments.resize(1 + random() % 3);
      body += "<trk>";
      for (std::size_t& size : segments) {
        // 0 to 39. A size of 0 writes a trkseg with nothing in it, which has to come back as a
        // segment of size 0 and not vanish.
        size = random() % 40;
        body += "<trkseg>";
        for (std::size_t i = 0; i < size; ++i) {
          body += random() % 2 ? empty_points(point, 1) : points(point, 1);
          // About one point in eight is followed by a comment that holds a trkpt tag. `size` does
          // not count it, so a reader that took tags without heeding comments would return a
          // segment too long.
          if (random() % 8 == 0) body += "<!-- <trkpt lat=\"1\" lon=\"1\"/> -->";
          ++point;
        }
        body += "</trkseg>\n";
      }
      body += "</trk>\n";
    }
    {
      std::ofstream out(path, std::ios::binary);
      out << document(body);
    }
    const read_result back = read_gpx(path);
    // A file that does not read and one that reads with other sizes count alike, once each.
    if (!back.ok() || segments_of(back.records) != tracks) ++different;
  }
  std::remove(path.c_str());
  EXPECT_EQ(different, 0);
}

}  // namespace
}  // namespace zentrek::gpx

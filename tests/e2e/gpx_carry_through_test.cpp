// GPX to GPX (-X100 in.gpx out.gpx) carries through what no receiver layout
// holds but GPX does: the file's metadata, a waypoint's desc, src, link,
// type and a symbol name no Garmin symbol number stands for, a route's and
// a track's cmt, desc, src, link and type, a track point's name, cmt,
// desc, sym and type, each in the place GPX's schema gives it.  Each
// row names a piece of carry_through.gpx that must come out as it went in;
// xmllint finds the output well-formed, and GPSBabel (gpsbabel -i gpx)
// reads it and writes the piece again where its GPX writer keeps that
// element (it writes no author or copyright, and a time of its own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/gpx_tools.h"

namespace zentrek::testing {
namespace {

struct carried_piece {
  const char* legend;
  std::string ours;     // in zentrek's output, exactly
  std::string babel;    // in GPSBabel's rewrite of it; empty where GPSBabel writes none
};

// The text without the line ends and indentation GPSBabel puts between
// elements.
std::string flattened(const std::string& text) {
  std::string out;
  bool line_start = false;
  for (char c : text) {
    if (c == '\n') {
      line_start = true;
      continue;
    }
    if (line_start && c == ' ') continue;
    line_start = false;
    out += c;
  }
  return out;
}

TEST(gpx_carry_through, WhatGpxHoldsComesOutAsItWentIn) {
  if (xmllint().empty()) GTEST_SKIP() << "xmllint is not installed (apt-get install libxml2-utils)";
  scratch_directory dir("e2e-gpx-carry-through");
  const program_result run = run_zentrek({"-Sno-such-line", "-X100", e2e_data("carry_through.gpx"), "out.gpx"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string ours = read_file("out.gpx");
  const program_result lint = run_program(xmllint(), {"--noout", "out.gpx"}, here());
  EXPECT_EQ(lint.status, 0) << lint.err;

  std::string babel;
  if (!gpsbabel().empty()) {
    const program_result b = run_program(gpsbabel(), {"-i", "gpx", "-f", "out.gpx", "-o", "gpx", "-F", "gb.gpx"}, here());
    ASSERT_EQ(b.status, 0) << b.err;
    babel = flattened(read_file("gb.gpx"));
  }

  const std::vector<carried_piece> rows = {
      {"metadata name", "<name>Greenwich walk</name>", "<name>Greenwich walk</name>"},
      {"metadata desc, an entity kept", "<desc>Pubs &amp; views</desc>", "<desc>Pubs &amp; views</desc>"},
      {"metadata author with its email's attributes",
       "<author><name>A. Walker</name><email id=\"walker\" domain=\"example.org\"></email></author>", ""},
      {"metadata copyright", "<copyright author=\"A. Walker\"><year>2024</year></copyright>", ""},
      {"metadata link", "<link href=\"https://example.org/walk\"><text>The walk</text></link>",
       "<link href=\"https://example.org/walk\"><text>The walk</text></link>"},
      {"metadata time", "<time>2024-05-01T08:00:00Z</time>", ""},
      {"metadata keywords", "<keywords>walk, pubs</keywords>", "<keywords>walk, pubs</keywords>"},
      {"metadata bounds",
       "<bounds minlat=\"51.47\" minlon=\"-0.02\" maxlat=\"51.49\" maxlon=\"0.01\"></bounds>", ""},
      {"waypoint desc with markup characters", "    <desc>Prime meridian &lt;0\xc2\xb0&gt;</desc>\n",
       "<desc>Prime meridian &lt;0\xc2\xb0&gt;</desc>"},
      {"waypoint src", "    <src>survey</src>\n", "<src>survey</src>"},
      {"waypoint link with text and type",
       "    <link href=\"https://example.org/obs\"><text>Observatory</text><type>text/html</type></link>\n",
       "<link href=\"https://example.org/obs\"><text>Observatory</text><type>text/html</type></link>"},
      {"a symbol name no number stands for", "    <sym>Mystery Symbol</sym>\n", "<sym>Mystery Symbol</sym>"},
      {"waypoint type, after sym", "    <sym>Mystery Symbol</sym>\n    <type>Museum</type>\n", "<type>Museum</type>"},
      {"a known symbol as before", "    <sym>Flag, Blue</sym>\n", "<sym>Flag, Blue</sym>"},
      {"the order of a wpt's elements", "<cmt>Royal Observatory</cmt>\n    <desc>", ""},
      {"route cmt", "    <cmt>Route comment</cmt>\n", "<cmt>Route comment</cmt>"},
      {"route desc", "    <desc>Route desc</desc>\n", "<desc>Route desc</desc>"},
      {"route src", "    <src>Route src</src>\n", "<src>Route src</src>"},
      {"route link", "    <link href=\"https://example.org/route\"><text>Route link</text></link>\n",
       "<link href=\"https://example.org/route\"><text>Route link</text></link>"},
      {"route type, after its number", "    <number>3</number>\n    <type>Walk</type>\n", "<type>Walk</type>"},
      {"the order of a rte's elements", "<name>Park loop</name>\n    <cmt>Route comment</cmt>\n    <desc>", ""},
      {"track cmt", "    <cmt>Track comment</cmt>\n", "<cmt>Track comment</cmt>"},
      {"track desc", "    <desc>Track desc</desc>\n", "<desc>Track desc</desc>"},
      {"track src", "    <src>Track src</src>\n", "<src>Track src</src>"},
      {"track link", "    <link href=\"https://example.org/track\"><text>Track link</text></link>\n",
       "<link href=\"https://example.org/track\"><text>Track link</text></link>"},
      {"track number and type", "    <number>5</number>\n    <type>Run</type>\n", "<type>Run</type>"},
      {"the order of a trk's elements", "<name>Morning</name>\n    <cmt>Track comment</cmt>\n    <desc>", ""},
      {"track point name, cmt, desc, sym and type after its time",
       "        <time>2024-05-01T08:00:00Z</time>\n        <name>Gate</name>\n        <cmt>Point comment</cmt>\n"
       "        <desc>Point desc</desc>\n        <sym>Flag, Red</sym>\n        <type>Stop</type>\n      </trkpt>\n",
       "<time>2024-05-01T08:00:00Z</time><name>Gate</name><cmt>Point comment</cmt><desc>Point desc</desc>"
       "<sym>Flag, Red</sym><type>Stop</type></trkpt>"},
  };
  for (const carried_piece& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_NE(ours.find(row.ours), std::string::npos) << ours;
    if (!babel.empty() && !row.babel.empty()) {
      EXPECT_NE(babel.find(row.babel), std::string::npos) << babel;
    }
  }
  // One metadata element, the file's own: nothing made up beside it.
  EXPECT_EQ(ours.find("<metadata>"), ours.rfind("<metadata>"));
}

// A piece too long to carry (over the reader's 64 KiB text) is named on
// the error stream with its place, where the output is GPX; the rest of
// the file converts.
TEST(gpx_carry_through, APieceTooLongIsNamedAtItsPlace) {
  scratch_directory dir("e2e-gpx-carry-too-long");
  write_file("long.gpx", "<?xml version=\"1.0\"?>\n"
                         "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                         "<wpt lat=\"1\" lon=\"1\"><name>A</name><desc>" + std::string(70000, 'x') +
                             "</desc></wpt>\n</gpx>\n");
  const program_result run = run_zentrek({"-Sno-such-line", "-X100", "long.gpx", "out.gpx"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("long.gpx:3:36: desc is longer than 65536 bytes and is left out\n", 0), 0u) << run.err;
  EXPECT_NE(read_file("out.gpx").find("<name>A</name>"), std::string::npos);
}

}  // namespace
}  // namespace zentrek::testing

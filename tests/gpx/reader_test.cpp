// The reader: error messages, GPX 1.0, extensions in any order, unknown
// elements, bounded text, and write -> read round trips.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "gpx/gpx.h"
#include "toward_zero.h"

namespace zentrek::gpx {
namespace {

using reader = testing::toward_zero;

// Line 1 is the root; the element of interest starts line 2 at column 1.
const std::string head = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
// The leading blank lets this text follow a tag name or another attribute directly, as in
// "<t:TrackPointExtension" + tpx. The prefix t is then bound on that element.
const std::string tpx = " xmlns:t=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"";

std::string in_gpx(const std::string& body) { return head + body + "\n</gpx>\n"; }

// The process id keeps two test runs on one machine from sharing a file, and the leaf keeps the
// files of one run apart. The caller removes what it creates.
std::string temporary_path(const std::string& leaf) {
  const std::string name = "zentrek_gpx_" + std::to_string(::getpid()) + "_" + leaf;
  return (std::filesystem::temp_directory_path() / name).string();
}

// Binary mode writes the bytes as given, with no line-end translation. An older file at the path
// is replaced, and the stream is closed on return, so the reader can open the file at once.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Each row is a document with one fault, and the message must match in full: the label given to
// read_gpx_text, the line and column, then the reason.
TEST_F(reader, error_messages) {
  struct row {
    // The complete text handed to the reader. Rows about a single element wrap it with in_gpx;
    // rows about the root or the prolog spell the document out.
    std::string document;
    std::string message;
  };
  const std::vector<row> rows = {
      {"", "t.gpx: is empty"},
      {" \n", "t.gpx:2:1: no element found"},
      {"<gpx>\x01</gpx>", "t.gpx:1:6: not well-formed (invalid token)"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">"), "t.gpx:3:3: mismatched tag"},
      {"<gpx>&nothing;</gpx>", "t.gpx:1:6: undefined entity"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY a \"b\">]>\n<gpx>&a;</gpx>",
       "t.gpx:2:15: a DOCTYPE is not accepted"},  // where expat has read to when it reports the DOCTYPE
      {"<!DOCTYPE gpx SYSTEM \"gpx.dtd\"><gpx/>", "t.gpx:1:31: a DOCTYPE is not accepted"},
      {"<rte/>", "t.gpx:1:1: the root element is rte, not gpx"},
      {"<gpx xmlns=\"http://example.com/gpx\"/>",
       "t.gpx:1:1: gpx is in namespace \"http://example.com/gpx\", not GPX 1.0 or 1.1"},
      {in_gpx("<wpt lon=\"1\"/>"), "t.gpx:2:1: wpt has no lat"},
      {in_gpx("<wpt lat=\"1\"/>"), "t.gpx:2:1: wpt has no lon"},
      {in_gpx("<rte><rtept lon=\"1\"/></rte>"), "t.gpx:2:6: rtept has no lat"},
      {in_gpx("<trk><trkseg><trkpt lat=\"1\"/></trkseg></trk>"), "t.gpx:2:14: trkpt has no lon"},
      {in_gpx("<wpt lat=\"abc\" lon=\"1\"/>"), "t.gpx:2:1: lat \"abc\" is not a number"},
      {in_gpx("<wpt lat=\"1e1\" lon=\"1\"/>"), "t.gpx:2:1: lat \"1e1\" is not a number"},
      {in_gpx("<wpt lat=\"1\" lon=\"\"/>"), "t.gpx:2:1: lon \"\" is not a number"},
      {in_gpx("<wpt lat=\"91\" lon=\"1\"/>"), "t.gpx:2:1: lat 91 is beyond 90 degrees"},
      {in_gpx("<wpt lat=\"-90.0000001\" lon=\"1\"/>"), "t.gpx:2:1: lat -90.0000001 is beyond 90 degrees"},
      {in_gpx("<wpt lat=\"1\" lon=\"181\"/>"), "t.gpx:2:1: lon 181 is beyond 180 degrees"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">\n<time>yesterday</time></wpt>"), "t.gpx:3:1: time \"yesterday\" is not a time"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">\n<time>1899-12-31T23:59:59Z</time></wpt>"),
       "t.gpx:3:1: time \"1899-12-31T23:59:59Z\" is before 1900"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">\n<ele>high</ele></wpt>"), "t.gpx:3:1: ele \"high\" is not a number"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\"><extensions><x:WaypointExtension "
              "xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n<x:Proximity>near</x:Proximity>"
              "</x:WaypointExtension></extensions></wpt>"),
       "t.gpx:3:1: Proximity \"near\" is not a number"},
      {in_gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><extensions><t:TrackPointExtension" + tpx +
              ">\n<t:hr>300</t:hr></t:TrackPointExtension></extensions></trkpt></trkseg></trk>"),
       "t.gpx:3:1: hr 300 is beyond 255"},
      {in_gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><extensions><t:TrackPointExtension" + tpx +
              ">\n<t:cad>-1</t:cad></t:TrackPointExtension></extensions></trkpt></trkseg></trk>"),
       "t.gpx:3:1: cad \"-1\" is not a number"},
      {in_gpx("<rte>\n<number>x</number></rte>"), "t.gpx:3:1: number \"x\" is not a number"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">\n<ele>" + std::string(50, '9') + "x</ele></wpt>"),
       "t.gpx:3:1: ele \"" + std::string(40, '9') + "...\" is not a number"},
      {in_gpx("<wpt lat=\"1\" lon=\"1\">\n<name>" + std::string(65537, 'N') + "</name></wpt>"),
       "t.gpx:3:1: name is longer than 65536 bytes"},
  };
  for (const row& r : rows) {
    const read_result result = read_gpx_text(r.document, "t.gpx");
    // The first 200 bytes are enough to tell the rows apart; one document holds a name of over 64
    // KiB that would flood the output.
    EXPECT_EQ(result.error, r.message) << r.document.substr(0, 200);
  }
}

// These errors concern the file as a whole, so the message is the path and a reason with no line
// or column.
TEST_F(reader, file_errors) {
  const std::string dir = temporary_path("dir");
  // If the directory could not be made, the next check would see another error, so the test stops
  // here.
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  EXPECT_EQ(read_gpx(dir).error, dir + ": is a directory");
  ::rmdir(dir.c_str());
  // This file is not created. The reason expected below is the system's own text for ENOENT, so it
  // depends on the messages being in English.
  const std::string missing = temporary_path("missing.gpx");
  EXPECT_EQ(read_gpx(missing).error, missing + ": cannot open: No such file or directory");
  const std::string empty = temporary_path("empty.gpx");
  // A file of no bytes gives the same reason as an empty string does in error_messages, with the
  // path in place of the label.
  write_file(empty, "");
  EXPECT_EQ(read_gpx(empty).error, empty + ": is empty");
  std::remove(empty.c_str());
}

// Together with the 65537-byte name refused in error_messages this pins the limit: 65536 bytes
// pass, one more fails.
TEST_F(reader, a_name_of_exactly_the_cap_is_read) {
  const read_result r =
      read_gpx_text(in_gpx("<wpt lat=\"1\" lon=\"1\"><name>" + std::string(65536, 'N') + "</name></wpt>"), "t.gpx");
  // Stops here on failure, because the record list may then be empty and at(0) would throw.
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.records.all<model::waypoint>().at(0)->name.size(), 65536u);
}

TEST_F(reader, junk_in_unknown_elements_is_skipped_and_long_markup_refused) {
  // 20 MiB of text inside an element the reader does not keep: streamed past.
  std::string junk = in_gpx("<wpt lat=\"1\" lon=\"2\"><desc>" + std::string(20u << 20, 'j') +
                            "</desc><name>P</name></wpt>");
  // This test goes through a real file and read_gpx rather than a string in memory, so reading a
  // large file is covered too.
  const std::string path = temporary_path("junk.gpx");
  write_file(path, junk);
  const read_result kept = read_gpx(path);
  ASSERT_TRUE(kept.ok()) << kept.error;
  // The name stands after the long desc, so finding it shows that the reader went on past the 20
  // MiB and still tied the name to the same waypoint.
  EXPECT_EQ(kept.records.all<model::waypoint>().at(0)->name, "P");
  // A comment of 20 MiB would be held whole by the parser: refused.
  junk = in_gpx("<!--" + std::string(20u << 20, 'c') + "-->");
  // Replaces the first document, so one path serves both halves of the test.
  write_file(path, junk);
  const read_result refused = read_gpx(path);
  // rfind with position 0 asks whether the message starts with this prefix. The line is fixed but
  // the column is left open, and the reason is looked for separately below.
  EXPECT_EQ(refused.error.rfind(path + ":2:", 0), 0u) << refused.error;
  EXPECT_NE(refused.error.find(": a tag or comment longer than 16 MiB is not accepted"), std::string::npos)
      << refused.error;
  std::remove(path.c_str());
}

// An element a GPX output carries through (metadata, desc, link...) that
// is longer than the reader keeps is left out, named at its place; the
// rest of the file is read.
TEST_F(reader, a_carried_element_too_long_is_named_where_it_stands) {
  struct row {
    const char* legend;
    std::string body;        // line 2 of the document
    std::string left_out;    // the note, after "t.gpx:"
  };
  // 70000 bytes is 4464 over the 65536 the reader keeps.
  const std::string long_text(70000, 'x');
  // The columns follow from what stands before the element: "<metadata>" takes 10, so desc is at
  // 11; the wpt start tag takes 21, so its child is at 22; "<rte>" takes 5, so desc is at 6. Where
  // the long text lies in a child of link, the note names link, since the link is carried or left
  // out as a whole.
  const std::vector<row> rows = {
      {"metadata desc", "<metadata><desc>" + long_text + "</desc></metadata><wpt lat=\"1\" lon=\"1\"/>",
       "2:11: desc is longer than 65536 bytes and is left out"},
      {"waypoint desc", "<wpt lat=\"1\" lon=\"1\"><desc>" + long_text + "</desc></wpt>",
       "2:22: desc is longer than 65536 bytes and is left out"},
      {"a link whose text is long, named as the link",
       "<wpt lat=\"1\" lon=\"1\"><link href=\"h\"><text>" + long_text + "</text></link></wpt>",
       "2:22: link is longer than 65536 bytes and is left out"},
      {"route desc", "<rte><desc>" + long_text + "</desc></rte><wpt lat=\"1\" lon=\"1\"/>",
       "2:6: desc is longer than 65536 bytes and is left out"},
      {"a short desc is kept, no note", "<wpt lat=\"1\" lon=\"1\"><desc>d</desc></wpt>", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    const read_result got = read_gpx_text(in_gpx(r.body), "t.gpx");
    // A carried element that is too long is no error, unlike a name over the same limit, which
    // makes the whole read fail.
    ASSERT_TRUE(got.ok()) << got.error;
    // Each document has exactly one wpt. In the metadata and route rows it comes after the long
    // element, so it would be missing if reading had stopped there.
    EXPECT_EQ(got.records.all<model::waypoint>().size(), 1u) << "the rest is read";
    // An empty left_out stands for no notes at all, not for a note with empty text. Comparing
    // whole vectors also catches a second, unexpected note.
    EXPECT_EQ(got.left_out, r.left_out.empty() ? std::vector<std::string>{} : std::vector<std::string>{"t.gpx:" + r.left_out});
  }
}

// Builds an expected waypoint. Positions are in semicircles, where 2^31 stands for 180 degrees, so
// 1 << 29 is 45 degrees. Fields not set here keep their defaults, and a test adds just what its
// document should give.
model::waypoint point(int32_t lat, int32_t lon, std::string name = "") {
  model::waypoint w;
  w.where = {lat, lon};
  w.name = std::move(name);
  return w;
}

TEST_F(reader, gpx_1_0) {
  // The encoding is ISO-8859-1, so the single byte E9 must come back as the two UTF-8 bytes C3 A9.
  // GPX 1.0 puts time and bounds directly under the root, and neither may become a record. The
  // course and speed of the track point are read past.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<gpx version=\"1.0\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
      "<time>2002-02-27T17:18:33Z</time>\n"
      "<bounds minlat=\"0\" minlon=\"0\" maxlat=\"1\" maxlon=\"1\"/>\n"
      "<wpt lat=\"45\" lon=\"-45\"><ele>10.5</ele><time>2000-01-01T00:00:00Z</time><name>Caf\xE9</name>"
      "<cmt>c</cmt><desc>d</desc><url>http://x</url><sym>Residence</sym><type>t</type></wpt>\n"
      "<rte><name>R</name><number>7</number><rtept lat=\"0\" lon=\"0\"><name>A</name></rtept></rte>\n"
      "<trk><name>T</name><trkseg><trkpt lat=\"90\" lon=\"180\"><ele>1</ele><time>2000-01-01T00:00:01Z</time>"
      "<course>12.5</course><speed>3</speed></trkpt></trkseg></trk>\n"
      "</gpx>\n";
  const read_result r = read_gpx_text(document, "old.gpx");
  ASSERT_TRUE(r.ok()) << r.error;
  model::waypoint w = point(1 << 29, -(1 << 29), "Caf\xC3\xA9");
  w.altitude = 10.5f;
  w.time = 946684800;  // 2000-01-01T00:00:00Z
  w.comment = "c";
  w.symbol = 10;
  // desc and type go on to a GPX output; GPX 1.0's url has no place in 1.1.
  w.gpx.fill().add_before("<desc>d</desc>");
  // In the element order of GPX 1.1, desc and link come before sym and type comes after it, which
  // matches the two calls used here.
  w.gpx.fill().add_after("<type>t</type>");
  model::route route;
  // A route's name is held in comment, while a track's name further down goes to name.
  route.comment = "R";
  route.number = 7;
  // A route point is a waypoint with an optional second part, which stays empty for a route read
  // from GPX.
  route.points.push_back({point(0, 0, "A"), std::nullopt});
  model::track_point p;
  // Latitude 90 is exactly 1 << 30. Longitude 180 would be 2^31, one more than an int32_t holds,
  // so the reader gives the largest value, 2147483647.
  p.where = {1 << 30, 2147483647};
  p.altitude = 1.0f;
  p.time = 946684801;
  model::track track;
  track.name = "T";
  track.segments = {{p}};
  // The count is checked first so that the indexing below is valid. std::get then throws if a
  // record is of another kind than expected.
  ASSERT_EQ(r.records.records.size(), 3u);
  EXPECT_EQ(std::get<model::waypoint>(r.records.records[0]), w);
  EXPECT_EQ(std::get<model::route>(r.records.records[1]), route);
  EXPECT_EQ(std::get<model::track>(r.records.records[2]), track);
}

TEST_F(reader, extensions_in_any_order_by_namespace_and_unknown_elements_skipped) {
  // The same local names turn up in several namespaces, so the result shows that elements are
  // matched by namespace and not by prefix or local name alone. The prefixes are deliberately
  // unlike tpx's, and the extensions stand ahead of the plain GPX children.
  const std::string document =
      "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:g2=\"http://www.garmin.com/xmlschemas/GpxExtensions/v2\""
      " xmlns:tp=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" xmlns:o=\"urn:other\">\n"
      "<metadata><name>m</name><o:x><wpt lat=\"9\" lon=\"9\"/></o:x></metadata>\n"
      "<wpt lat=\"45\" lon=\"-45\">\n"
      " <extensions>\n"
      "  <o:Unknown><o:deep><name>not this</name></o:deep></o:Unknown>\n"
      "  <gx:WaypointExtension xmlns:gx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
      "   <gx:Address><gx:Country>DE</gx:Country><gx:PostalCode>1</gx:PostalCode>"
      "<gx:StreetAddress>Street 1</gx:StreetAddress><gx:StreetAddress>Second</gx:StreetAddress></gx:Address>\n"
      "   <gx:Categories><gx:Category>Category 2</gx:Category><gx:Category>Pubs</gx:Category></gx:Categories>\n"
      "   <gx:DisplayMode> SymbolAndDescription </gx:DisplayMode>\n"
      "   <gx:Depth>2</gx:Depth><gx:Proximity>25.5</gx:Proximity><o:Proximity>99</o:Proximity>\n"
      "  </gx:WaypointExtension>\n"
      "  <g2:WaypointExtension><g2:Temperature>-3</g2:Temperature></g2:WaypointExtension>\n"
      " </extensions>\n"
      " <sym>flag, blue</sym><name>W</name><link href=\"x\"><text>t</text></link><ele>1</ele>\n"
      "</wpt>\n"
      "<wpt lat=\"0\" lon=\"0\"><sym>No Such Symbol</sym></wpt>\n"
      "<o:wpt lat=\"1\" lon=\"1\"/>\n"
      "<trk><extensions><x:TrackExtension xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">"
      "<x:DisplayColor>DarkBlue</x:DisplayColor></x:TrackExtension></extensions><trkseg>\n"
      "<trkpt lat=\"0\" lon=\"0\"><extensions><tp:TrackPointExtension><tp:cad>80</tp:cad><tp:hr>120</tp:hr>"
      "<tp:wtemp>12</tp:wtemp><tp:speed>3</tp:speed></tp:TrackPointExtension></extensions></trkpt>\n"
      "<trkpt lat=\"0\" lon=\"0\"><extensions><tp:TrackPointExtension><tp:wtemp>12</tp:wtemp>"
      "<tp:atemp>20</tp:atemp></tp:TrackPointExtension></extensions></trkpt>\n"
      "</trkseg></trk>\n"
      "</gpx>\n";
  const read_result r = read_gpx_text(document, "x.gpx");
  ASSERT_TRUE(r.ok()) << r.error;
  // The name comes from the wpt's own child. The name inside the foreign o:deep element must not
  // reach it, though it stands earlier.
  model::waypoint w = point(1 << 29, -(1 << 29), "W");
  w.altitude = 1.0f;
  // The document writes "flag, blue" in small letters, and the symbol is still found, so case does
  // not count in the lookup.
  w.symbol = 8284;
  w.place.fill().country = "DE";
  // Of two StreetAddress elements the first is kept.
  w.place.fill().address = "Street 1";
  // "Category 2" sets the second bit, 1 << 1 = 0x0002. "Pubs" is no numbered category and sets
  // nothing.
  w.category = 0x0002;
  // The element's text has a blank at either end, which must be trimmed before the mode is looked
  // up.
  w.display = model::display_mode::symbol_and_comment;
  w.depth = 2.0f;
  // The value is that of gx:Proximity. The 99 in o:Proximity follows it but belongs to a foreign
  // namespace.
  w.proximity = 25.5f;
  // The temperature comes from a separate v2 extension, so the fields of both WaypointExtension
  // elements are merged into one waypoint.
  w.temperature = -3.0f;
  w.gpx.fill().add_before("<link href=\"x\"><text>t</text></link>");
  model::waypoint unknown_symbol = point(0, 0);
  // A symbol name with no number is kept as text, while the symbol number stays at its default.
  unknown_symbol.gpx.fill().set_symbol_name("No Such Symbol");
  model::track_point first;
  first.cadence = 80;
  first.heart_rate = 120;
  first.temperature = 12.0f;  // water temperature when there is no air temperature
  model::track_point second;
  // Air temperature wins over water temperature even though wtemp comes first in this point.
  second.temperature = 20.0f;
  model::track track;
  track.colour = 4;
  track.segments = {{first, second}};
  // Two waypoints, the track, and a proximity waypoint. The wpt nested in the metadata's foreign
  // element and the o:wpt add nothing.
  ASSERT_EQ(r.records.records.size(), 4u);
  EXPECT_EQ(std::get<model::waypoint>(r.records.records[0]), w);
  EXPECT_EQ(std::get<model::waypoint>(r.records.records[1]), unknown_symbol);
  // The metadata's GPX children, for a GPX output; the foreign one is skipped.
  EXPECT_EQ(r.records.gpx_metadata, std::vector<std::string>{"<name>m</name>"});
  EXPECT_EQ(std::get<model::track>(r.records.records[2]), track);
  // A wpt with a proximity gives two records: the waypoint in its place, and a proximity waypoint
  // with the same content, which comes after the track here.
  EXPECT_EQ(std::get<model::proximity_waypoint>(r.records.records[3]).point, w);
}

// A wpt with two sym elements (not valid GPX, but read) takes the last, a
// symbol name no number stands for included, so that the writer's single
// sym reads back as the same waypoint.
TEST_F(reader, a_second_sym_stands_for_the_first) {
  // The expected values differ in where the symbol is held: a known one as a number, an unknown
  // one as a name among the GPX extras. Switching from one to the other must clear the first.
  model::waypoint known = point(0, 0);
  known.symbol = 8284;
  model::waypoint unknown = point(0, 0);
  unknown.gpx.fill().set_symbol_name("No Such Symbol");
  model::waypoint unknown_with_link = unknown;
  // The reader rebuilds carried elements, so "<link href="x"/>" in the document is expected back
  // with separate start and end tags.
  unknown_with_link.gpx.fill().add_before("<link href=\"x\"></link>");
  model::waypoint known_with_link = known;
  // The link lives in the same extras as the symbol name, so dropping the name must not drop the
  // link with it.
  known_with_link.gpx.fill().add_before("<link href=\"x\"></link>");
  // In the third row an empty sym comes last and clears the name before it, which leaves a plain
  // point.
  const struct {
    const char* children;
    model::waypoint expected;
  } rows[] = {
      {"<sym>No Such Symbol</sym><sym>Flag, Blue</sym>", known},
      {"<sym>Flag, Blue</sym><sym>No Such Symbol</sym>", unknown},
      {"<sym>No Such Symbol</sym><sym></sym>", point(0, 0)},
      {"<link href=\"x\"/><sym>Flag, Blue</sym><sym>No Such Symbol</sym>", unknown_with_link},
      {"<link href=\"x\"/><sym>No Such Symbol</sym><sym>Flag, Blue</sym>", known_with_link},
  };
  for (const auto& row : rows) {
    const read_result r = read_gpx_text(in_gpx(std::string("<wpt lat=\"0\" lon=\"0\">") + row.children + "</wpt>"), "x.gpx");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.records.records.size(), 1u) << row.children;
    EXPECT_EQ(std::get<model::waypoint>(r.records.records[0]), row.expected) << row.children;
  }
}

// TrackPointExtension v1 bounds hr to 1..255 and cad to 0..254: hr 0 and
// cad 255 (the marks D303/D304 units send for none) are no value, so the
// writer, which leaves them out, gives back the same track point.
TEST_F(reader, a_heart_rate_of_0_and_a_cadence_of_255_are_no_value) {
  // "00" shows that the value decides and not the spelling. A cadence of 0 is a real reading and
  // differs from nullopt, and 255 means no value for cadence but not for heart rate.
  const struct {
    const char* children;
    std::optional<uint8_t> heart_rate;
    std::optional<uint8_t> cadence;
  } rows[] = {
      {"<t:hr>0</t:hr><t:cad>255</t:cad>", std::nullopt, std::nullopt},
      {"<t:hr>00</t:hr><t:cad>0</t:cad>", std::nullopt, 0},
      {"<t:hr>1</t:hr><t:cad>254</t:cad>", 1, 254},
      {"<t:hr>255</t:hr>", 255, std::nullopt},
  };
  for (const auto& row : rows) {
    const std::string document = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"" + tpx +
                                 "><trk><trkseg><trkpt lat=\"0\" lon=\"0\"><extensions><t:TrackPointExtension>" +
                                 row.children + "</t:TrackPointExtension></extensions></trkpt></trkseg></trk></gpx>";
    const read_result r = read_gpx_text(document, "t.gpx");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.records.records.size(), 1u) << row.children;
    // at() throws if the segment or the point is missing, so a lost track point cannot pass
    // unnoticed. The reference points into r and is good until the end of this turn of the loop.
    const model::track_point& p = std::get<model::track>(r.records.records[0]).segments.at(0).at(0);
    EXPECT_EQ(p.heart_rate, row.heart_rate) << row.children;
    EXPECT_EQ(p.cadence, row.cadence) << row.children;
  }
}

// A state or country of blanks alone is no value (units pad an unknown one
// with blanks, and older downloads wrote it so); any other text is kept.
TEST_F(reader, a_state_or_country_of_blanks_is_no_value) {
  struct row {
    const char* legend;
    std::string text;
    std::string kept;
  };
  // "K " keeps its blank: the text is tested for being blank as a whole and is not trimmed.
  const std::vector<row> rows = {
      {"two blanks, as written from a unit's padding", "  ", ""},
      {"one blank", " ", ""},
      {"empty", "", ""},
      {"a value", "KS", "KS"},
      {"a value with a blank", "K ", "K "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    const std::string document =
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:x=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
        "<wpt lat=\"1\" lon=\"1\"><extensions><x:WaypointExtension><x:Address><x:State>" + r.text +
        "</x:State><x:Country>" + r.text + "</x:Country></x:Address></x:WaypointExtension></extensions></wpt>\n</gpx>\n";
    const read_result got = read_gpx_text(document, "x.gpx");
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_EQ(got.records.records.size(), 1u);
    const model::waypoint& w = std::get<model::waypoint>(got.records.records[0]);
    // texts() is expected to give empty strings when no place is held, so the blank rows can be
    // checked without looking into place first.
    EXPECT_EQ(w.texts().state, r.kept);
    EXPECT_EQ(w.texts().country, r.kept);
    EXPECT_EQ(static_cast<bool>(w.place), !r.kept.empty()) << "no place texts kept for blanks alone";
  }
}

// Everything GPX and Garmin's extensions carry, to be written and read back.
model::collection rich_collection() {
  model::collection c;
  // 477218588 is the semicircle nearest 40 degrees, and -1073741824 is -90 degrees. The name holds
  // characters that must be escaped in XML.
  model::waypoint home = point(477218588, -1073741824, "HOME & <garden>");
  // An XML parser turns a raw CR LF into a lone LF, so this comment comes back unchanged only if
  // the writer protects the CR, for example as a character reference.
  home.comment = "\"quoted\" 'text'\r\nsecond line\ttab";
  home.time = 1709210096;  // 2024-02-29T12:34:56Z
  home.altitude = 312.75f;
  // 0.1 and -7.3 have no exact binary form, so the text written must be one that reads back to the
  // very same float, even with rounding toward zero in force.
  home.depth = 0.1f;
  home.temperature = -7.3f;
  home.proximity = 150.0f;
  home.symbol = 10;
  home.display = model::display_mode::symbol_and_comment;
  // The lowest and the highest of 16 category bits.
  home.category = 0x8001;
  home.place.fill().address = "1 Main St";
  home.place.fill().city = "M\xC3\xBCnchen";
  home.place.fill().state = "BY";
  home.place.fill().country = "DE";
  // Latitude -90 and longitude -180 are the lower ends of both ranges.
  model::waypoint edge = point(-(1 << 30), std::numeric_limits<int32_t>::min(), "EDGE");
  edge.symbol = 7700;
  edge.display = model::display_mode::symbol_only;
  // One semicircle either side of zero, the smallest step a position can take, to catch loss of
  // precision or sign.
  model::waypoint plain = point(-1, 1, "PLAIN");
  plain.display = model::display_mode::symbol_and_name;
  c.records.emplace_back(home);
  c.records.emplace_back(edge);
  // The largest longitude is one semicircle short of 180 degrees and must not turn into 180 or
  // -180 on the way.
  c.records.emplace_back(point(1 << 30, std::numeric_limits<int32_t>::max(), "EAST"));
  c.records.emplace_back(plain);

  // Routes without points, unnamed here and named further down, must still give a record each, or
  // the counts would differ.
  model::route empty;
  model::route route;
  route.number = 20;
  route.comment = "";
  route.points.push_back({home, std::nullopt});
  route.points.push_back({plain, std::nullopt});
  model::route named;
  named.comment = "NAMED";
  c.records.emplace_back(empty);
  c.records.emplace_back(route);
  c.records.emplace_back(named);

  model::track track;
  track.name = "ACTIVE LOG";
  track.colour = 16;
  for (int s = 0; s < 3; ++s) {
    track.segments.emplace_back();
    for (int i = 0; i < 4; ++i) {
      model::track_point p;
      // The 12 points have different positions, so a swapped or lost point shows. For s = 2 and i
      // = 3 this gives 200111 and -200123.
      p.where = {s * 100000 + i * 37, -(s * 100000) - i * 41};
      // The second point of each segment has no time and the third no altitude, so an absent value
      // must come back absent and not as zero.
      if (i != 1) p.time = calendar::receiver_epoch_since_1970 + 1000000000 + s * 60 + i;
      if (i != 2) p.altitude = 100.25f + static_cast<float>(i);
      if (i == 3) {
        p.temperature = 36.6f;
        p.depth = 12.0f;
        // The highest heart rate and the lowest cadence that count as values, next to the marks 0
        // and 255 that do not.
        p.heart_rate = 255;
        p.cadence = 0;
      }
      track.segments.back().push_back(p);
    }
  }
  c.records.emplace_back(track);
  c.records.emplace_back(model::track{});
  // home has a proximity, so its wpt reads back as a waypoint and a proximity waypoint at the end.
  // The collection must hold this record, and last, for the two lists to match. home as a route
  // point adds no further one.
  c.records.emplace_back(model::proximity_waypoint{home});
  return c;
}

TEST_F(reader, write_then_read_gives_the_same_records) {
  const model::collection original = rich_collection();
  const std::string path = temporary_path("round.gpx");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_gpx(file, original, write_options{"9.9"}));
  // Closing flushes what is still buffered, so it must succeed before the file is read back. A
  // write error that shows up this late is caught here.
  ASSERT_EQ(std::fclose(file), 0);
  const read_result back = read_gpx(path);
  ASSERT_TRUE(back.ok()) << back.error;
  // Equal counts must hold before the loop indexes both lists with one i.
  ASSERT_EQ(back.records.records.size(), original.records.size());
  for (std::size_t i = 0; i < original.records.size(); ++i)
    EXPECT_TRUE(back.records.records[i] == original.records[i]) << "record " << i;
  std::remove(path.c_str());
}

TEST_F(reader, written_files_are_well_formed_for_xmllint) {
  // The shell's "command -v" returns a status other than 0 when the tool is not found, and the
  // test is then skipped rather than failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  model::collection c = rich_collection();
  // Product and clock records are not part of the round trip above. Here they only have to leave
  // the output well-formed, including the angle brackets in the product text.
  c.records.emplace_back(model::product_record{130, 370, "eTrex <Legend>", {"more"}});
  c.records.emplace_back(model::clock_reading{12, 31, 1999, 23, 59, 59});
  // XML 1.0 does not allow the control characters 1 and 2, and the bytes FF and FE never occur in
  // UTF-8, so the writer cannot copy this name as it stands.
  model::waypoint odd = point(0, 0, std::string("bad \x01\x02 bytes \xFF\xFE \xC0\x80", 16));
  c.records.emplace_back(odd);
  const std::string path = temporary_path("lint.gpx");
  // The quotation marks in the version test escaping there too.
  write_file(path, to_gpx(c, write_options{"1.0 \"beta\""}));
  // --noout makes xmllint parse without printing, and status 0 means well-formed. The document is
  // not checked against the GPX schema.
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zentrek::gpx

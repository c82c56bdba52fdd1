// The writer, case by case.  Each expected fragment was worked out from the
// GPX 1.1 schema (wptType children: ele, time, name, cmt, desc, src, link,
// sym, type, ..., extensions; rteType: name, ..., number, ..., rtept;
// trkType: name, ..., extensions, trkseg), Garmin's GpxExtensions v3
// (WaypointExtension: Proximity, Temperature, Depth, DisplayMode,
// Categories, Address of StreetAddress, City, State, Country) and
// TrackPointExtension v1 (atemp, wtemp, depth, hr, cad), with the writer's
// layout of two spaces a level.  Positions use 2^29 semicircles = 45 degrees.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gpx/gpx.h"
#include "toward_zero.h"

namespace zentrek::gpx {
namespace {

using writer = testing::toward_zero;

constexpr int32_t north45 = 1 << 29;
constexpr int32_t west45 = -(1 << 29);
// Stops before the end of the tag, so a case adds the self-closing end for a waypoint without
// children, or the plain end and the children it expects.
constexpr const char* wpt45 = "<wpt lat=\"45.000000000\" lon=\"-45.000000000\"";

model::waypoint at45(std::string name = "") {
  model::waypoint w;
  w.name = std::move(name);
  w.where = {north45, west45};
  return w;
}

template <typename T>
model::collection just(T record) {
  model::collection c;
  c.records.emplace_back(std::move(record));
  return c;
}

template <typename F>
model::collection waypoint_with(F change) {
  model::waypoint w = at45();
  change(w);
  return just(w);
}

struct writer_case {
  const char* what;
  model::collection records;
  // Each fragment is searched for on its own as a plain substring: order, line ends and
  // indentation count inside a fragment, but nothing is said about the order of two fragments.
  std::vector<std::string> present;  // fragments the document holds
  std::vector<std::string> absent;   // fragments it must not hold
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<writer_case> cases() {
  std::vector<writer_case> c;
  c.push_back({"a bare waypoint closes itself", just(at45()), {std::string("  ") + wpt45 + "/>\n"}, {"<ele>", "<name>"}});

  model::waypoint full = at45("CAMP");
  full.comment = "by the lake";
  full.altitude = 123.5f;
  full.time = 946684800;  // 2000-01-01T00:00:00Z
  full.symbol = 18;
  full.proximity = 50.0f;
  full.temperature = 21.5f;
  full.depth = 3.25f;
  full.display = model::display_mode::symbol_only;
  // Bit n stands for category n + 1: 0x0005 has bits 0 and 2 set, which gives Category 1 and
  // Category 3 below.
  full.category = 0x0005;
  // fill() is called once for each part, and the document must hold all four, so a later call has
  // to return the place already there and not start a fresh one.
  full.place.fill().address = "1 Main St";
  full.place.fill().city = "Olathe";
  full.place.fill().state = "KS";
  full.place.fill().country = "US";
  c.push_back({"every waypoint field", just(full),
               {std::string("  ") + wpt45 + ">\n"
                "    <ele>123.5</ele>\n"
                "    <time>2000-01-01T00:00:00Z</time>\n"
                "    <name>CAMP</name>\n"
                "    <cmt>by the lake</cmt>\n"
                "    <sym>Waypoint</sym>\n"
                "    <extensions>\n"
                "      <gpxx:WaypointExtension>\n"
                "        <gpxx:Proximity>50</gpxx:Proximity>\n"
                "        <gpxx:Temperature>21.5</gpxx:Temperature>\n"
                "        <gpxx:Depth>3.25</gpxx:Depth>\n"
                "        <gpxx:DisplayMode>SymbolOnly</gpxx:DisplayMode>\n"
                "        <gpxx:Categories>\n"
                "          <gpxx:Category>Category 1</gpxx:Category>\n"
                "          <gpxx:Category>Category 3</gpxx:Category>\n"
                "        </gpxx:Categories>\n"
                "        <gpxx:Address>\n"
                "          <gpxx:StreetAddress>1 Main St</gpxx:StreetAddress>\n"
                "          <gpxx:City>Olathe</gpxx:City>\n"
                "          <gpxx:State>KS</gpxx:State>\n"
                "          <gpxx:Country>US</gpxx:Country>\n"
                "        </gpxx:Address>\n"
                "      </gpxx:WaypointExtension>\n"
                "    </extensions>\n"
                "  </wpt>\n"},
               {}});

  c.push_back({"altitude alone", waypoint_with([](auto& w) { w.altitude = -12.25f; }),
               {std::string(wpt45) + ">\n    <ele>-12.25</ele>\n  </wpt>\n"}, {"<extensions>"}});
  // The model's time counts seconds from 1970, so the receiver's epoch itself, 631065600, must
  // come out as the midnight that starts 31 December 1989.
  c.push_back({"time alone", waypoint_with([](auto& w) { w.time = calendar::receiver_epoch_since_1970; }),
               {std::string(wpt45) + ">\n    <time>1989-12-31T00:00:00Z</time>\n  </wpt>\n"}, {}});
  c.push_back({"comment alone", waypoint_with([](auto& w) { w.comment = "c"; }),
               {std::string(wpt45) + ">\n    <cmt>c</cmt>\n  </wpt>\n"}, {"<name>"}});
  // The ele element is an xsd:decimal, which has no way to write a NaN, so the value is treated as
  // not set; with nothing else to hold, the waypoint closes itself.
  c.push_back({"a not-a-number altitude is absent",
               waypoint_with([](auto& w) { w.altitude = std::numeric_limits<float>::quiet_NaN(); }),
               {std::string(wpt45) + "/>\n"}, {"<ele>"}});
  c.push_back({"symbol Flag, Blue", waypoint_with([](auto& w) { w.symbol = 8284; }),
               {"    <sym>Flag, Blue</sym>\n"}, {}});
  c.push_back({"symbol Residence", waypoint_with([](auto& w) { w.symbol = 10; }), {"    <sym>Residence</sym>\n"}, {}});
  c.push_back({"a custom symbol", waypoint_with([](auto& w) { w.symbol = 7681; }), {"    <sym>Custom 1</sym>\n"}, {}});
  c.push_back({"a symbol without a name is absent", waypoint_with([](auto& w) { w.symbol = 20; }),
               {std::string(wpt45) + "/>\n"}, {"<sym>"}});
  c.push_back({"proximity alone", waypoint_with([](auto& w) { w.proximity = 0.5f; }),
               {"    <extensions>\n      <gpxx:WaypointExtension>\n        <gpxx:Proximity>0.5</gpxx:Proximity>\n"
                "      </gpxx:WaypointExtension>\n    </extensions>\n"},
               {"gpxx:Temperature", "gpxx:Depth", "gpxx:DisplayMode", "gpxx:Categories", "gpxx:Address"}});
  c.push_back({"depth alone", waypoint_with([](auto& w) { w.depth = 10.0f; }),
               {"      <gpxx:WaypointExtension>\n        <gpxx:Depth>10</gpxx:Depth>\n      </gpxx:WaypointExtension>\n"},
               {"gpxx:Proximity"}});
  c.push_back({"temperature alone", waypoint_with([](auto& w) { w.temperature = -40.0f; }),
               {"        <gpxx:Temperature>-40</gpxx:Temperature>\n      </gpxx:WaypointExtension>\n"}, {}});
  c.push_back({"symbol and name", waypoint_with([](auto& w) { w.display = model::display_mode::symbol_and_name; }),
               {"<gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>"}, {}});
  c.push_back({"symbol and comment",
               waypoint_with([](auto& w) { w.display = model::display_mode::symbol_and_comment; }),
               {"<gpxx:DisplayMode>SymbolAndDescription</gpxx:DisplayMode>"}, {}});
  // 0x8000 is bit 15, hence category 16. The fragment that must be absent ends with the bracket of
  // the next tag because "Category 1" alone is also the start of "Category 16" and would be found
  // there.
  c.push_back({"category 16", waypoint_with([](auto& w) { w.category = 0x8000; }),
               {"        <gpxx:Categories>\n          <gpxx:Category>Category 16</gpxx:Category>\n        </gpxx:Categories>\n"},
               {"Category 1<"}});
  c.push_back({"no categories are absent", waypoint_with([](auto& w) { w.category = 0; }),
               {std::string(wpt45) + "/>\n"}, {"gpxx:Categories"}});
  c.push_back({"a city alone", waypoint_with([](auto& w) { w.place.fill().city = "Paris"; }),
               {"        <gpxx:Address>\n          <gpxx:City>Paris</gpxx:City>\n        </gpxx:Address>\n"},
               {"gpxx:StreetAddress", "gpxx:State", "gpxx:Country"}});

  c.push_back({"ampersand", just(at45("A&B")), {"<name>A&amp;B</name>"}, {}});
  c.push_back({"less than", just(at45("<")), {"<name>&lt;</name>"}, {}});
  c.push_back({"greater than", just(at45(">")), {"<name>&gt;</name>"}, {}});
  c.push_back({"double quote", just(at45("\"")), {"<name>&quot;</name>"}, {}});
  c.push_back({"apostrophe", just(at45("'")), {"<name>&apos;</name>"}, {}});
  // An XML reader turns a raw carriage return into a line feed, so only the character reference
  // brings it back unchanged.
  c.push_back({"carriage return kept as a reference", just(at45("a\rb")), {"<name>a&#13;b</name>"}, {}});
  c.push_back({"tab and line feed pass", just(at45("a\tb\nc")), {"<name>a\tb\nc</name>"}, {}});
  // The length 7 is given because the text holds a NUL, at which a plain literal would end. The
  // literal is split after the hex escapes, as the letters b and c are hex digits and would be
  // read as part of them. XML 1.0 cannot hold these control characters even as references, so they
  // are left out.
  c.push_back({"controls are dropped", just(at45(std::string("a\x01" "b\x1f" "c\0d", 7))), {"<name>abcd</name>"}, {}});
  c.push_back({"UTF-8 passes", just(at45("Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x97\xBA")),
               {"<name>Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x97\xBA</name>"}, {}});
  // A byte that is not part of well-formed UTF-8 is taken as Latin-1 and encoded anew: 0xE9 gives
  // 0xC0 + (0xE9 >> 6) = 0xC3 and 0x80 + (0xE9 & 0x3F) = 0xA9. The next four cases apply the same
  // rule to each byte of a faulty sequence.
  c.push_back({"a Latin-1 byte becomes UTF-8", just(at45("caf\xE9")), {"<name>caf\xC3\xA9</name>"}, {}});
  c.push_back({"a stray continuation byte", just(at45("\x80")), {"<name>\xC2\x80</name>"}, {}});
  // C0 AF would be a two-byte form of the slash, which has a one-byte form and so must not be
  // written this way. The two bytes turn into U+00C0 and U+00AF.
  c.push_back({"an overlong form", just(at45("\xC0\xAF")), {"<name>\xC3\x80\xC2\xAF</name>"}, {}});
  // ED A0 80 has the shape of a three-byte sequence but would stand for U+D800, half of a
  // surrogate pair, which UTF-8 excludes. It becomes three characters.
  c.push_back({"a surrogate form", just(at45("\xED\xA0\x80")), {"<name>\xC3\xAD\xC2\xA0\xC2\x80</name>"}, {}});
  c.push_back({"a truncated sequence", just(at45("\xE2\x82")), {"<name>\xC3\xA2\xC2\x82</name>"}, {}});
  // Here the bytes have the form of proper UTF-8, so the Latin-1 rule does not apply; XML 1.0
  // allows neither character, and both are dropped.
  c.push_back({"U+FFFE and U+FFFF are dropped", just(at45("a\xEF\xBF\xBE\xEF\xBF\xBF" "b")), {"<name>ab</name>"}, {}});
  const std::string fifty = repeat("ABCDEFGHIJ", 5);
  c.push_back({"a name of 50 characters", just(at45(fifty)), {"    <name>" + fifty + "</name>\n"}, {}});

  c.push_back({"an empty route", just(model::route{}), {"  <rte>\n  </rte>\n"}, {"<rtept", "<number>"}});
  model::route route;
  route.number = 3;
  route.comment = "TO TOWN";
  route.points.push_back({at45("START"), std::nullopt});
  model::waypoint end = at45("END");
  end.where = {0, 0};
  end.symbol = 178;
  route.points.push_back({end, std::nullopt});
  c.push_back({"a route with two points", just(route),
               {"  <rte>\n"
                "    <name>TO TOWN</name>\n"
                "    <number>3</number>\n"
                "    " + std::string(wpt45) + ">\n"
                "      <name>START</name>\n"
                "    </rtept>\n"
                "    <rtept lat=\"0.000000000\" lon=\"0.000000000\">\n"
                "      <name>END</name>\n"
                "      <sym>Flag</sym>\n"
                "    </rtept>\n"
                "  </rte>\n"},
               {}});
  // wpt45 begins with the waypoint tag, while a route's point is an rtept with the same
  // attributes. This swaps the four characters that open the first wpt tag in the fragment; the
  // END point is spelled out with its own tag. It works on c.back() and so has to follow its
  // push_back directly.
  c.back().present[0].replace(c.back().present[0].find("<wpt"), 4, "<rtept");

  model::track_point rich;
  rich.where = {north45, west45};
  rich.altitude = 10.0f;
  rich.time = 1709210096;  // 2024-02-29T12:34:56Z
  rich.temperature = 5.5f;
  rich.depth = 1.0f;
  rich.heart_rate = 140;
  rich.cadence = 90;
  // Neither trkpt nor TrackPointExtension v1 has a place for a distance. The "100" that must be
  // absent below shows that it is not written; no other value of this track may therefore contain
  // those digits.
  rich.distance = 100.0f;
  model::track one;
  one.name = "ACTIVE LOG";
  one.segments = {{rich}};
  c.push_back({"a track of one point", just(one),
               {"  <trk>\n"
                "    <name>ACTIVE LOG</name>\n"
                "    <trkseg>\n"
                "      <trkpt lat=\"45.000000000\" lon=\"-45.000000000\">\n"
                "        <ele>10</ele>\n"
                "        <time>2024-02-29T12:34:56Z</time>\n"
                "        <extensions>\n"
                "          <gpxtpx:TrackPointExtension>\n"
                "            <gpxtpx:atemp>5.5</gpxtpx:atemp>\n"
                "            <gpxtpx:depth>1</gpxtpx:depth>\n"
                "            <gpxtpx:hr>140</gpxtpx:hr>\n"
                "            <gpxtpx:cad>90</gpxtpx:cad>\n"
                "          </gpxtpx:TrackPointExtension>\n"
                "        </extensions>\n"
                "      </trkpt>\n"
                "    </trkseg>\n"
                "  </trk>\n"},
               {"gpxx:TrackExtension", "100"}});

  model::track_point bare;
  bare.where = {north45, west45};
  model::track_point limits = bare;
  limits.heart_rate = 0;  // TrackPointExtension v1: hr is 1 to 255
  limits.cadence = 255;   // and cad 0 to 254
  model::track segments;
  segments.colour = 9;
  segments.segments = {{bare, bare}, {limits}};
  // Both values of `limits` fall outside their ranges, so no extension opens and the point closes
  // itself like a bare one. "gpxtpx:" with its colon cannot match the namespace declaration in the
  // header, where an equals sign follows the prefix. The schema puts extensions before trkseg, so
  // the colour comes ahead of the points.
  c.push_back({"segments and a colour", just(segments),
               {"  <trk>\n"
                "    <extensions>\n"
                "      <gpxx:TrackExtension>\n"
                "        <gpxx:DisplayColor>Red</gpxx:DisplayColor>\n"
                "      </gpxx:TrackExtension>\n"
                "    </extensions>\n"
                "    <trkseg>\n"
                "      <trkpt lat=\"45.000000000\" lon=\"-45.000000000\"/>\n"
                "      <trkpt lat=\"45.000000000\" lon=\"-45.000000000\"/>\n"
                "    </trkseg>\n"
                "    <trkseg>\n"
                "      <trkpt lat=\"45.000000000\" lon=\"-45.000000000\"/>\n"
                "    </trkseg>\n"
                "  </trk>\n"},
               {"<name>", "gpxtpx:"}});

  model::collection receiver;
  receiver.records.emplace_back(model::product_record{130, 241, "eTrex", {}});
  // Month, day, year, then the time: 3, 4, 2001 is 4 March. The text has no Z, unlike the times of
  // points. The software number 241 above counts hundredths: 2.41.
  receiver.records.emplace_back(model::clock_reading{3, 4, 2001, 5, 6, 7});
  c.push_back({"product and clock in metadata", receiver,
               {"  <metadata>\n"
                "    <desc>eTrex (product 130, software 2.41)</desc>\n"
                "    <time>2001-03-04T05:06:07</time>\n"
                "  </metadata>\n"},
               {}});
  // There is no month 13, so the clock gives no time element, and metadata, left with nothing
  // inside, is not opened either.
  c.push_back({"a clock out of range is absent", just(model::clock_reading{13, 1, 2001, 0, 0, 0}), {}, {"<metadata>"}});
  c.push_back({"header", model::collection{},
               {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"zentrek 1.2.3\" "
                "xmlns=\"http://www.topografix.com/GPX/1/1\"",
                " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"",
                " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"",
                " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd"
                " http://www.garmin.com/xmlschemas/GpxExtensions/v3"
                " http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd"
                " http://www.garmin.com/xmlschemas/TrackPointExtension/v1"
                " http://www.garmin.com/xmlschemas/TrackPointExtensionv1.xsd\">\n",
                "\">\n</gpx>\n"},
               {"<metadata>", "<wpt", "<rte>", "<trk>"}});
  return c;
}

TEST_F(writer, cases) {
  for (const writer_case& c : cases()) {
    const std::string document = to_gpx(c.records, write_options{"1.2.3"});
    for (const std::string& fragment : c.present)
      EXPECT_NE(document.find(fragment), std::string::npos) << c.what << "\nmissing:\n" << fragment << "\nin:\n" << document;
    for (const std::string& fragment : c.absent)
      EXPECT_EQ(document.find(fragment), std::string::npos) << c.what << "\nunexpected " << fragment << " in:\n" << document;
  }
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(writer, records_go_in_gpx_order_and_proximity_points_once) {
  model::waypoint alarm = at45("ALARM");
  alarm.proximity = 100.0f;
  model::waypoint other = at45("OTHER");
  other.proximity = 200.0f;
  model::collection records;
  // Added in the reverse of the order GPX asks for, wpt, rte, trk, so a writer that kept the order
  // of the records would not pass.
  records.records.emplace_back(model::track{});
  records.records.emplace_back(model::route{});
  records.records.emplace_back(alarm);
  records.records.emplace_back(model::proximity_waypoint{alarm});  // the same point: written once
  records.records.emplace_back(model::proximity_waypoint{other});  // only here: written
  const std::string document = to_gpx(records, write_options{"1"});
  EXPECT_EQ(count(document, "<wpt"), 2u);
  EXPECT_EQ(count(document, "<name>ALARM</name>"), 1u);
  EXPECT_EQ(count(document, "<gpxx:Proximity>200</gpxx:Proximity>"), 1u);
  EXPECT_LT(document.find("<wpt"), document.find("<rte>"));
  EXPECT_LT(document.find("<rte>"), document.find("<trk>"));
}

TEST_F(writer, a_file_gets_the_same_document) {
  model::track big;
  big.segments.resize(1);
  for (int i = 0; i < 5000; ++i) {
    model::track_point p;
    p.where = {i * 1000, -i * 1000};
    p.time = calendar::receiver_epoch_since_1970 + i;
    big.segments[0].push_back(p);
  }
  const model::collection records = just(big);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_gpx(file, records, write_options{"1"}));
  // The size comes from the file position, which has to be at the end of what write_gpx wrote. The
  // rewind after it is also needed because C asks for a reposition between writing to a stream and
  // reading from it.
  std::string written(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
  std::fclose(file);
  EXPECT_EQ(written, to_gpx(records, write_options{"1"}));
  EXPECT_GT(written.size(), 64u * 1024u);  // more than one piece
}

// A long segment (many write blocks): the document holds, in order, the trkpt
// each point gives in a track of its own.
TEST_F(writer, a_long_segment_holds_each_point_as_it_stands_alone) {
  model::track big;
  big.segments.resize(2);
  for (int i = 0; i < 40000; ++i) {
    model::track_point p;
    p.where = {i * 40111, -i * 17};
    // The three conditions give every mix of set and unset fields, repeating every 3 * 5 * 7 = 105
    // points. Point 0 has no time and no altitude but heart rate 1; point 1 has a time and the
    // altitude 0.125 and no heart rate.
    if (i % 3) p.time = calendar::receiver_epoch_since_1970 + i * 7;
    if (i % 5) p.altitude = static_cast<float>(i) / 8;
    // Runs from 1 to 200. The + 1 avoids 0, which the writer leaves out.
    if (i % 7 == 0) p.heart_rate = static_cast<uint8_t>(i % 200 + 1);
    big.segments[i < 3000 ? 0 : 1].push_back(p);
  }
  std::string want;
  for (const model::track_segment& segment : big.segments) {
    want += "    <trkseg>\n";
    for (const model::track_point& p : segment) {
      model::track alone;
      alone.segments = {{p}};
      const std::string document = to_gpx(just(alone), write_options{"1"});
      // 9 is the length of the trkseg start tag with its line feed, so the cut begins at the
      // indentation of the trkpt. It ends before the four blanks of the closing line; both ends
      // thus fall between lines, and the pieces join without gaps.
      const std::size_t from = document.find("<trkseg>\n") + 9;
      want += document.substr(from, document.find("    </trkseg>") - from);
    }
    want += "    </trkseg>\n";
  }
  const std::string document = to_gpx(just(big), write_options{"1"});
  const std::size_t from = document.find("    <trkseg>");
  // rfind takes the end of the second segment, and 10 is its end tag of 9 characters plus the line
  // feed, so the range covers both segments, as `want` does.
  const std::size_t to = document.rfind("</trkseg>\n") + 10;
  ASSERT_NE(from, std::string::npos);
  EXPECT_TRUE(document.compare(from, to - from, want) == 0);
}

}  // namespace
}  // namespace zentrek::gpx

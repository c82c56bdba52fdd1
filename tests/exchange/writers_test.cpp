// The exchange-file writer, byte for byte from the line layouts, fed with
// the records that the link decodes from received frames.  Positions:
// 0x20000000 semicircles is 45 degrees (N45 00.0000), -0x10000000 is -22.5
// degrees (W022 30.0000).  Receiver time 0 is Sun Dec 31 00:00:00 1989, 86400
// is Mon Jan 01 00:00:00 1990.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/reader.h"
#include "exchange/writer.h"
#include "layouts/codecs.h"
#include "layouts/shorten.h"
#include "link/packet.h"
#include "link/garmin_peer.h"
#include "link/sample_records.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::bytes;
using testing::join;
using testing::text_bytes;
using testing::wire;
using testing::pad;
using testing::waypoint_data;
using testing::waypoint_line;
using testing::track_data;
using testing::track_line;


bytes float_bytes(float f) {
  uint8_t b[4];
  std::memcpy(b, &f, 4);  // the test machine is little-endian, as the records are
  return bytes(b, b + 4);
}
bytes double_bytes(double d) {
  uint8_t b[8];
  std::memcpy(b, &d, 8);
  return bytes(b, b + 8);
}

class writers_test : public ::testing::Test {
 protected:
  // Hands writer the frame of a packet with data, as the dispatcher hands it
  // on (from the identifier, up to the last byte stored), to decode and
  // write; returns what it wrote.
  template <typename Writer>
  std::string written(uint8_t id, const bytes& data, Writer writer) {
    frame_bytes = wire(id, data);
    received = unstuffed_packet(frame_bytes.data(), frame_bytes.size());
    const std::size_t before = fixture.output_text().size();
    writer(layouts::byte_view(received.data.data(), received.size));
    return fixture.output_text().substr(before);
  }
  // What writing does with a record of the model.
  template <typename Write>
  std::string written(Write write) {
    const std::size_t before = fixture.output_text().size();
    write();
    return fixture.output_text().substr(before);
  }
  bytes frame_bytes;
  packet received;
  testing::program_fixture fixture;
  exchange_writer on_100{fixture.output(), 100};
};

TEST_F(writers_test, waypoint_lines) {
  struct row {
    const char* legend;
    bytes data;
    std::string line;
  };
  const bytes with_dle = join({text_bytes("A\x10" "B   "), bytes(waypoint_data.begin() + 6, waypoint_data.end() - 1),
                               {0x10}});
  const std::vector<row> rows = {
      {"D100 record", waypoint_data, waypoint_line},
      {"60 data bytes: the two more are ignored", join({waypoint_data, {0x41, 0x42}}), waypoint_line},
      {"0x10 bytes unstuffed", with_dle,
       "\nW  A\x10" "B    N45 00.0000 W022 30.0000 Sun Dec 31 00:00:00 1989 " + pad("HARBOUR LIGHT", 39) + "\x10"},
      {"short record: what it does not supply is zero", text_bytes("LIGHT "),
       "\nW  LIGHT  N00 00.0000 E000 00.0000 Sun Dec 31 00:00:00 1989 " + std::string(40, '\0')},
      {"zero bytes of identifier and comment written as they are",
       join({bytes(6, 0), bytes(waypoint_data.begin() + 6, waypoint_data.begin() + 18), bytes(40, 0)}),
       "\nW  " + std::string(6, '\0') + " N45 00.0000 W022 30.0000 Sun Dec 31 00:00:00 1989 " + std::string(40, '\0')},
  };
  for (const row& r : rows) {
    const std::string text =
        written(0x23, r.data, [&](layouts::byte_view rec) { on_100.waypoint(layouts::classic_waypoint(rec)); });
    EXPECT_EQ(text, r.line) << r.legend;
    EXPECT_EQ(text.size(), 1u + 100u) << r.legend;
  }
}

TEST_F(writers_test, waypoint_record_and_other_datum) {
  // The record of the sample as the model holds it: LIGHT at N45 W022 30,
  // time 0, comment HARBOUR LIGHT.
  model::waypoint light;
  light.name = "LIGHT";
  light.comment = "HARBOUR LIGHT";
  light.where = {0x20000000, -0x10000000};
  light.time = calendar::receiver_epoch_since_1970;
  EXPECT_EQ(written([&] { write_waypoint_line(fixture.output(), light, 100); }), waypoint_line);
  exchange_writer writer_75(fixture.output(), 75);
  const std::string on_75 =
      written(0x23, waypoint_data, [&](layouts::byte_view rec) { writer_75.waypoint(layouts::classic_waypoint(rec)); });
  ASSERT_EQ(on_75.size(), waypoint_line.size());
  EXPECT_NE(on_75.substr(11, 24), waypoint_line.substr(11, 24)) << "the coordinates move";
  EXPECT_EQ(on_75.substr(0, 11), waypoint_line.substr(0, 11));
  EXPECT_EQ(on_75.substr(35), waypoint_line.substr(35)) << "from the space before the date on";
}

TEST_F(writers_test, proximity_pairs) {
  struct row {
    const char* legend;
    float metres;
    std::string distance;
  };
  const std::vector<row> rows = {
      {"nothing", 0.0f, "00.0"},
      {"a metre short of a mile is still 00.9", 1851.0f, "00.9"},
      {"one mile", 1852.0f, "01.0"},
      {"a mile and a half", 2778.0f, "01.5"},
      {"a hundred miles: the most the field holds", 185200.0f, "99.9"},
      {"what an upload of 00.3 stores comes back 00.3", 555.59998f, "00.3"},
      {"what an upload of 00.1 stores comes back 00.1", 185.1999969482422f, "00.1"},
      {"what an upload of 99.9 stores comes back 99.9", 185014.796875f, "99.9"},
  };
  for (const row& r : rows) {
    const std::string text = written(0x13, join({waypoint_data, float_bytes(r.metres)}),
                                     [&](layouts::byte_view rec) { on_100.proximity(layouts::classic_proximity(rec)); });
    EXPECT_EQ(text, waypoint_line + "\nP  LIGHT  " + r.distance + " alarm nm\n") << r.legend;
  }
}

// Every distance a P line can hold survives the trip through the receiver:
// read as dd.d times 1852.0 in double, stored as a float (both cut toward
// zero, as the program's arithmetic runs), and written again.
TEST(proximity_distance, every_tenth_comes_back) {
  for (int tenths = 0; tenths <= 999; ++tenths) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%d", tenths / 10, tenths % 10);
    const float stored = static_cast<float>(std::strtod(text, nullptr) * 1852.0);
    EXPECT_EQ(proximity_tenths(stored), tenths) << text;
  }
}

TEST_F(writers_test, route_lines) {
  const bytes header = join({{0x03}, text_bytes(pad("TO THE HARBOUR", 20))});
  auto route_header = [&](layouts::byte_view rec) { on_100.route_header(layouts::classic_route_header(rec)); };
  EXPECT_EQ(written(0x1D, {0x07}, route_header), "Route Data\nR  07 \n") << "D200: number only";
  // The header's number is the current route's: the next header closes it.
  EXPECT_EQ(written(0x1D, header, route_header), "\nE  07\nRoute Data\nR  03 TO THE HARBOUR      \n")
      << "D201 closes the route before";
  const std::size_t before = fixture.output_text().size();
  on_100.routes_end();
  EXPECT_EQ(fixture.output_text().substr(before), "\nE  03  End of Route data\n");
  exchange_writer no_route(fixture.output(), 100);
  no_route.routes_end();
  EXPECT_EQ(fixture.output_text().size(), before + 26) << "no route, no end line";
}

TEST_F(writers_test, track_lines) {
  auto track_point = [&](layouts::byte_view rec) {
    const layouts::track_point_record t = layouts::classic_track_point(rec);
    on_100.track_point(t.point, t.new_track);
  };
  const std::string flagged = written(0x22, track_data, track_point);
  EXPECT_EQ(flagged, track_line);
  EXPECT_EQ(flagged.size(), 52u + 1u);
  bytes unflagged = track_data;
  unflagged[12] = 0;
  EXPECT_EQ(written(0x22, unflagged, track_point), track_line) << "the new-track flag is not written";
  EXPECT_EQ(written(0x22, bytes(track_data.begin(), track_data.begin() + 4), track_point),
            "T  N45 00.0000 E000 00.0000 Sun Dec 31 00:00:00 1989\n")
      << "short record";
  // The record of the sample as the model holds it.
  model::track_point point;
  point.where = {0x20000000, -0x10000000};
  point.time = calendar::receiver_epoch_since_1970 + 86400;
  EXPECT_EQ(written([&] { write_track_line(fixture.output(), point, 100); }), track_line);
}

TEST_F(writers_test, clock_product_and_version_lines) {
  struct row {
    const char* legend;
    uint8_t id;
    bytes data;
    void (*writer)(exchange_writer&, layouts::byte_view);
    std::string line;
  };
  const auto clock_line = [](exchange_writer& w, layouts::byte_view rec) { w.clock(layouts::classic_clock(rec)); };
  const auto product_line = [](exchange_writer& w, layouts::byte_view rec) { w.product(layouts::classic_product(rec)); };
  const auto version_line = [](exchange_writer& w, layouts::byte_view rec) { w.version(layouts::classic_version(rec)); };
  const std::vector<row> rows = {
      {"clock: day first", 0x0E, {0x02, 0x05, 0xCD, 0x07, 0x09, 0x00, 0x03, 0x07}, clock_line,
       "GPS Clock 5/2/1997 09:03:07\n"},
      {"clock: the hour's low byte", 0x0E, {0x0C, 0x1F, 0xD0, 0x07, 0x17, 0x01, 0x3B, 0x3B}, clock_line,
       "GPS Clock 31/12/2000 23:59:59\n"},
      {"product: up to its terminator", 0xFF, join({{0x48, 0x00, 0xE6, 0x00}, text_bytes("GPS 45"), {0}, text_bytes("V2")}),
       product_line, "GPS 45\n"},
      {"product: at most 14 characters", 0xFF, join({{0x48, 0x00, 0xE6, 0x00}, text_bytes("GPS 12XL Software Version 4.5"), {0}}),
       product_line, "GPS 12XL Softw\n"},
      {"product: short record", 0xFF, join({{0x48, 0x00, 0xE6, 0x00}, text_bytes("GPS4")}), product_line,
       "GPS4\n"},
      {"version: 7 characters", 0x20, text_bytes("2.05abcdef"), version_line, "Ver. 2.05abc\n"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(written(r.id, r.data, [&](layouts::byte_view rec) { r.writer(on_100, rec); }), r.line)
        << r.legend;
  }
}

TEST_F(writers_test, position_lines) {
  // 0.5 rad = 28.6478898 degrees = N28 38.8734; -1.0 rad = W057 17.7468;
  // 0.6 rad = N34 22.6481; -1.1 rad = W063 01.5214.  The date is the
  // computer's clock: the fake console's Sun Jan 05 12:03:09 1997.
  struct row {
    const char* legend;
    double latitude, longitude;
    std::string line;
  };
  const std::vector<row> rows = {
      {"latitude 0.0 as at start", 0.0, -1.0, ""},
      {"longitude 0.0 as at start", 0.5, 0.0, ""},
      {"both changed", 0.5, -1.0, "N28 38.8734 W057 17.7468 \tSun Jan 05 12:03:09 1997\n\n"},
      {"the same again", 0.5, -1.0, ""},
      {"only the longitude changed", 0.5, -1.1, ""},
      {"only the latitude changed", 0.6, -1.0, ""},
      {"both changed again", 0.6, -1.1, "N34 22.6481 W063 01.5214 \tSun Jan 05 12:03:09 1997\n\n"},
  };
  // The position record as the dispatcher hands it on: the computer's clock
  // at its arrival added.
  auto position_to = [this](exchange_writer& writer) {
    return [this, to = &writer](layouts::byte_view rec) {
      model::position_fix fix = layouts::classic_position(rec);
      fix.received_at = fixture.keyboard.clock();
      to->position(fix);
    };
  };
  for (const row& r : rows) {
    EXPECT_EQ(written(0x11, join({double_bytes(r.latitude), double_bytes(r.longitude)}), position_to(on_100)), r.line)
        << r.legend;
  }
  exchange_writer fresh(fixture.output(), 100);
  EXPECT_NE(written(0x11, join({double_bytes(0.6), double_bytes(-1.1)}), position_to(fresh)), "")
      << "a new writer forgets the last position";
}

// Names longer than the 6-character identifier, in the order a download
// hands them over, some of them shortening to a name that comes later as
// it stands.  The identifiers of the file are unique, the same wherever a
// name comes again, and the file reads back as an upload reads it.
TEST(shortened_identifiers, are_unique_among_every_name_of_the_file) {
  testing::scratch_directory dir("shortened-unique");
  testing::program_fixture fixture;
  const auto waypoint = [](const std::string& name, int32_t latitude) {
    model::waypoint w;
    w.name = name;
    w.where = {latitude, 0};
    w.time = calendar::receiver_epoch_since_1970;
    return w;
  };
  {
    exchange_writer writer(fixture.output(), 100, fixture.error());
    writer.waypoint(waypoint("LONGNAME00", 1 << 20));
    writer.waypoint(waypoint("LONGNAME01", 2 << 20));
    model::route r;
    r.number = 1;
    writer.route_header(r);
    writer.route_point({waypoint("LONGNAME00", 1 << 20), std::nullopt});
    writer.route_point({waypoint("LONGN1", 3 << 20), std::nullopt});  // a real name, later
    writer.routes_end();
    model::proximity_waypoint p{waypoint("LONGNAME01", 2 << 20)};
    p.point.proximity = 1852.0f;
    writer.proximity(p);
    writer.waypoint(waypoint("LONGNA", 4 << 20));  // a real name, last of all
    writer.waypoint(waypoint("longname02", 5 << 20));
    writer.end();
    EXPECT_EQ(writer.shortened_names(), 3);
  }
  const std::string out = fixture.output_text();
  // LONGNA and LONGN1 stand as they are; the long names count on past them.
  std::vector<std::string> found;
  for (std::size_t at = out.find("\nW  "); at != std::string::npos; at = out.find("\nW  ", at + 1))
    found.push_back(out.substr(at + 4, 6));
  // (the proximity pair's W line stands among them, after the route)
  EXPECT_EQ(found, (std::vector<std::string>{"LONGN2", "LONGN3", "LONGN2", "LONGN1", "LONGN3", "LONGNA", "LONGN4"}));
  EXPECT_NE(out.find("\nP  LONGN3 01.0 alarm nm\n"), std::string::npos) << out;

  // The file reads back: no identifier stands for two places.
  testing::write_file("down.txt", out);
  std::FILE* in = std::fopen("down.txt", "rb");
  ASSERT_NE(in, nullptr);
  exchange_reader reader(in, fixture.error(), fixture.keyboard);
  reader.show_totals(false);
  std::size_t waypoints = 0;
  std::size_t routes = 0;
  EXPECT_EQ(fixture.run([&] {
              waypoints = reader.read_waypoints().size();
              routes = reader.read_routes().size();
              reader.read_proximity();
            }),
            -1)
      << fixture.error_text();
  std::fclose(in);
  EXPECT_EQ(waypoints, 5u);
  EXPECT_EQ(routes, 1u);
}

// Names beyond ASCII.  A GPX file's UTF-8 names become identifiers of
// A-Z, 0-9 and "-": accented letters as their base letter, other characters
// dropped, then shortened and made unique with the rest.  A receiver's
// identifier of up to 6 bytes is written byte for byte, whatever its bytes;
// only a receiver's name longer than 6 is shortened, to the characters an
// upload takes.  Only names longer than 6 characters count as shortened.
TEST(shortened_identifiers, take_base_letters_of_gpx_names_and_keep_a_units_bytes) {
  testing::scratch_directory dir("shortened-base-letters");
  struct row {
    const char* legend;
    std::string name;
    std::string identifier;
  };
  struct source {
    const char* legend;
    layouts::text_source texts;
    std::vector<row> rows;
    int shortened;  // names longer than 6 characters
    int changed;    // names of 6 characters or fewer written otherwise
  };
  const std::vector<source> sources = {
      {"GPX names",
       layouts::text_source::utf8,
       {
           {"short, one accent", "Caf\xc3\xa9", "CAFE  "},
           {"u umlaut, cut to six", "L\xc3\xbc" "beck-Nord", "LUBECK"},
           {"sharp s as SS, six characters", "Stra\xc3\x9f" "e", "STRASS"},
           {"CJK and emoji dropped", "\xe6\x9d\xb1\xe4\xba\xac 7\xf0\x9f\x8f\xa0", "7     "},
           {"the same letters as an earlier one", "CAF\xc3\x89", "CAFE1 "},  // CAFE is taken above
       },
       1,
       4},
      {"a receiver's names",
       layouts::text_source::unit_bytes,
       {
           {"Latin-1 E acute, kept", "CAF\xc9", "CAF\xc9  "},
           {"Latin-1 u umlaut, kept", "M\xfcNCH", "M\xfcNCH "},
           {"small letters and a blank, kept", "ab c", "ab c  "},
           {"longer than 6: to A-Z, 0-9 and -", "CAF\xc9 DE LA GARE", "CAFDEL"},
           // A unit's bytes are not read for base letters: nothing is left
           // of these, and each takes the next number (the DLE-filled
           // proximity records of a GPS V).
           {"ten DLE bytes", std::string(10, '\x10'), "1     "},
           {"nine DLE bytes and a Latin-1 I diaeresis: no I", std::string(9, '\x10') + "\xcf", "2     "},
       },
       3,
       0},
  };
  for (const source& s : sources) {
    SCOPED_TRACE(s.legend);
    testing::program_fixture fixture;
    {
      exchange_writer writer(fixture.output(), 100, fixture.error(), s.texts);
      int32_t latitude = 1 << 20;
      for (const row& r : s.rows) {
        model::waypoint w;
        w.name = r.name;
        w.where = {latitude += 1 << 20, 0};
        w.time = calendar::receiver_epoch_since_1970;
        writer.waypoint(w);
      }
      writer.end();
      EXPECT_EQ(writer.shortened_names(), s.shortened);
      EXPECT_EQ(writer.changed_names(), s.changed);
    }
    const std::string out = fixture.output_text();
    std::vector<std::string> found;
    for (std::size_t at = out.find("W  "); at != std::string::npos; at = out.find("\nW  ", at + 1))
      found.push_back(out.substr(out[at] == '\n' ? at + 4 : at + 3, 6));
    ASSERT_EQ(found.size(), s.rows.size()) << out;
    for (std::size_t i = 0; i < s.rows.size(); ++i) EXPECT_EQ(found[i], s.rows[i].identifier) << s.rows[i].legend;
  }
}

// A key pressed while the identifiers of many names are worked out ends the
// run; the lines held are still written, so nothing received is lost.
TEST(shortened_identifiers, a_key_ends_the_work_and_the_lines_are_kept) {
  testing::program_fixture fixture;
  fixture.keyboard.key_pressed = true;
  constexpr int names = 10000;
  EXPECT_EQ(fixture.run([&] {
              exchange_writer writer(fixture.output(), 100, fixture.error());
              writer.watch(fixture.keyboard);
              for (int i = 0; i < names; ++i) {
                model::waypoint w;
                w.name = "TRIG POINT " + std::to_string(100000 + i);
                w.where = {i, 0};
                writer.waypoint(w);
              }
              writer.end();
            }),
            1);
  EXPECT_EQ(fixture.error_text(), "key pressed");
  const std::string out = fixture.output_text();
  std::size_t lines = 0;
  for (std::size_t at = out.find("\nW  "); at != std::string::npos; at = out.find("\nW  ", at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(names));
  EXPECT_EQ(out.find("\nW         "), std::string::npos) << "every identifier filled in";
}

}  // namespace
}  // namespace zentrek

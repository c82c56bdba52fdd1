// Packets as a unit sends them, worked out by hand from the field order of
// the Garmin Device Interface document, and the records they decode to.
// Rows marked `back` must encode to the very same bytes again.
#include <gtest/gtest.h>

#include "codec_dispatch.h"

namespace zentrek::layouts::test {
namespace {

using model::display_mode;

// One packet with what decoding it must give, both a record and a list of faults. A faulty packet
// still has an expected record: fields read before the data ran out keep their values and the
// others stay at their defaults. The D100 cut after its latitude has its name and latitude, and 0
// for the longitude.
struct decode_row {
  const char* legend;
  // The number alone does not settle the kind of record: 108 stands for a waypoint in one row and
  // for a proximity record in another. The classic route header is told by its length, 1 byte for
  // D200 and 21 bytes for D201.
  uint16_t layout;  // the D number; no_layout for product data and the classic route header
  bytes data;
  any_record expected;
  // Compared as a list, so the order counts: a text cut before its NUL gives missing_nul first and
  // short_record after it. Empty means that the packet must decode without a fault.
  std::vector<fault> faults;
  // False, among others, where different packets give one record, so that the encoder cannot know
  // which came in. In a D100 the time words 0 and 0xFFFFFFFF both mean no time; the row with 0 is
  // marked, so 0 is what goes out. In a D110 display 3 reads as the name display, which has the
  // value 0 of its own. Packets cut short or with a byte too many are not marked either.
  bool back;  // encodes to `data` again
};

// n counts the bytes up to the shortest full record, in which a text is at least its NUL. A D100
// has 6 + 8 + 4 + 40 = 58 bytes; the row cut after the latitude has 10 and is short by 48. A D110
// that ends before its six texts is short by 6, and still by 6 with ABC after it, as all six NULs
// are yet to come.
fault short_by(std::size_t n) { return {fault_kind::short_record, {}, n}; }
// Names the text that ran to the end of the data. The count is 0, since the short_record that goes
// with it in the rows tells the amount.
fault no_nul(const char* field) { return {fault_kind::missing_nul, field, 0}; }
// Bytes left over after the last field do not change the record: the D600 row of nine bytes gives
// the same clock reading as the one of eight.
fault extra(std::size_t n) { return {fault_kind::extra_bytes, {}, n}; }

const bytes time_2a3b = {0x5D, 0x4C, 0x3B, 0x2A};  // 0x2A3B4C5D receiver seconds
// What a time word of 0 means depends on the layout: in the waypoint rows it is no time at all,
// while D300 keeps it, which is why that row spells out time(0).
const bytes zero_word = {0x00, 0x00, 0x00, 0x00};

// D110 up to its texts, every field at its unknown or default value.
const bytes d110_head = cat({{0x01},                    // dtyp
                             {0x00},                    // class: user
                             {0x1F},                    // display 0 (name), colour 0x1F
                             {0x80},                    // attr
                             {0x12, 0x00},              // symbol 18, waypoint dot
                             subclass_default, posn,    //
                             f_unknown, f_unknown, f_unknown,  // alt, dpth, dist
                             {0x00, 0x00}, {0x00, 0x00},       // state, cc
                             time_unknown,                     // ete
                             f_unknown,                        // temp
                             time_unknown,                     // time
                             {0x00, 0x00}});                   // category
// The record for d110_head. 0x1F has 0 in bits 5-6, which is symbol_and_name, and 31 in bits 0-4,
// which is no colour, so no colour is set here. Nor are the altitude, depth, proximity,
// temperature and the two times, whose bytes are the unknown values. The position is not named
// because wpt() starts at the one posn encodes. Three rows share this record: the head alone, the
// head with a name that lacks its NUL, and a packet whose display bits are 3.
const waypoint_record d110_head_record = wpt()
                                             .waypoint_class(0)
                                             .display(display_mode::symbol_and_name)
                                             .attributes(0x80)
                                             .symbol(18)
                                             .subclass(default_subclass_array())
                                             .record();

std::array<uint8_t, 18> counting_subclass() {
  std::array<uint8_t, 18> s{};
  // Gives 0x10, 0x11 and so on to 0x21, the bytes written out in the D110 row with every field. No
  // two are alike, so a subclass read one byte off or in another order does not pass.
  for (uint8_t i = 0; i < 18; ++i) s[i] = static_cast<uint8_t>(0x10 + i);
  return s;
}

// The table is a local static, built on the first call. That call comes from a running test, when
// the constants above that the rows copy have been set. The reference stays good for the whole
// test.
const std::vector<decode_row>& rows() {
  // Some rows turn on packed or renumbered values. D109's 0x2C is 001 01100 in binary: display 1,
  // colour 12. D110's 0x49 is 010 01001: display 2, colour 9. The one-byte symbols of D103, D107
  // and D403 are mapped to the newer numbering, 0x0B to 151 and 0 to 18, and back again when
  // encoded. The same display value differs by layout: 0 is the symbol alone in D104, but symbol
  // and name in D107, D108 and D110.
  static const std::vector<decode_row> table = {
      // ---- waypoints ----
      {"D100 keeps lower case and NULs, trims the blanks", 100,
       cat({{'H', 'o', 'm', 'e', 0x00, 0x20},  // ident: lower case, a NUL, a blank
            posn,
            {0x78, 0x56, 0x34, 0x12},  // the unused word: time 0x12345678
            chars("Cmt x"), blanks(35)}),
       wpt().name(std::string("Home\0", 5)).time(0x12345678).comment("Cmt x").record(), {}, true},
      {"D100 with a full ident and a comment padded with NULs; time 0 is no time", 100,
       cat({chars("WAYPT1"), posn, zero_word, chars("abc"), repeat(0x00, 37)}),
       wpt().name("WAYPT1").comment("abc" + std::string(37, '\0')).record(), {}, true},
      {"D100 time 0xFFFFFFFF is no time either", 100,
       cat({chars("WAYPT1"), posn, time_unknown, chars("abc"), repeat(0x00, 37)}),
       wpt().name("WAYPT1").comment("abc" + std::string(37, '\0')).record(), {}, false},
      {"D100 cut after its latitude", 100, cat({chars("AB"), blanks(4), {0x00, 0x00, 0x00, 0x20}}),
       wpt().name("AB").at(posn_lat, 0).record(), {short_by(48)}, false},
      {"D101", 101,
       cat({chars("WPT101"), posn, zero_word, chars("COMMENT"), blanks(33),
            f_100,     // dst
            {0x12}}),  // smbl 18
       wpt().name("WPT101").comment("COMMENT").proximity(100.0f).symbol(18).record(), {}, true},
      {"D102 with an unknown distance", 102,
       cat({chars("WPT102"), posn, zero_word, blanks(40), f_unknown, {0x0A, 0x00}}),
       wpt().name("WPT102").symbol(10).record(), {}, false},
      {"D103", 103,
       cat({chars("WPT103"), posn, zero_word, blanks(40),
            {0x0B},    // smbl: camp, symbol 151 of the newer numbering
            {0x02}}),  // dspl: with comment
       wpt().name("WPT103").symbol(151).display(display_mode::symbol_and_comment).record(), {}, true},
      {"D104 display 0 is the symbol alone", 104,
       cat({chars("WPT104"), posn, zero_word, blanks(40), f_25_5,
            {0x07, 0x01},  // smbl 0x0107
            {0x00}}),      // dspl_smbl_none
       wpt().name("WPT104").proximity(25.5f).symbol(0x0107).display(display_mode::symbol_only).record(),
       {}, false},
      {"D105", 105, cat({posn, {0x12, 0x00}, chars("Street corner"), {0x00}}),
       wpt().symbol(18).name("Street corner").record(), {}, true},
      {"D105 ident without its NUL", 105, cat({posn, {0x12, 0x00}, chars("Str")}),
       wpt().symbol(18).name("Str").record(), {no_nul("ident"), short_by(1)}, false},
      {"D106 with its link ident", 106,
       cat({{0x01},                                            // class: not a user waypoint
            {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D},  // subclass
            posn, {0x12, 0x00}, chars("CITY"), {0x00}, chars("LNK"), {0x00}}),
       wpt()
           .waypoint_class(1)
           .subclass({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 0, 0, 0})
           .symbol(18)
           .name("CITY")
           .record("LNK"),
       {}, true},
      {"D107", 107,
       cat({chars("WPT107"), posn, zero_word, blanks(40),
            {0x00},  // smbl: dot, symbol 18 (waypoint dot) of the newer numbering
            {0x00},  // dspl: name
            f_0,     // dst
            {0x02}}),  // colour: green
       wpt().name("WPT107").symbol(18).display(display_mode::symbol_and_name).proximity(0.0f).colour(2)
           .record(),
       {}, true},
      {"D108 user waypoint", 108,
       cat({{0x00},        // class: user
            {0xFF},        // colour: default
            {0x01},        // dspl: symbol only
            {0x60},        // attr
            {0x12, 0x00},  // smbl
            subclass_default, posn,
            f_100,      // alt
            f_unknown,  // dpth
            f_unknown,  // dist
            chars("KS"), chars("US"), chars("Olathe HQ"), {0x00}, chars("lower case kept"), {0x00},
            {0x00}, {0x00}, {0x00}, {0x00}}),  // facility, city, addr, cross road
       wpt()
           .waypoint_class(0)
           .display(display_mode::symbol_only)
           .attributes(0x60)
           .symbol(18)
           .subclass(default_subclass_array())
           .altitude(100.0f)
           .state("KS")
           .country("US")
           .name("Olathe HQ")
           .comment("lower case kept")
           .record(),
       {}, true},
      {"D109 packed display and colour", 109,
       cat({{0x01}, {0x00},
            {0x2C},  // display 1 in bits 5-6, colour 12 in bits 0-4
            {0x70}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00},  // state, cc
            time_unknown,                // ete
            chars("D109"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}}),
       wpt()
           .waypoint_class(0)
           .display(display_mode::symbol_only)
           .colour(12)
           .attributes(0x70)
           .symbol(18)
           .subclass(default_subclass_array())
           .name("D109")
           .record(),
       {}, true},
      {"D110 with every field", 110,
       cat({{0x01},
            {0x80},        // class: map point
            {0x49},        // display 2 in bits 5-6, colour 9
            {0x80},        // attr
            {0x96, 0x00},  // smbl 150
            {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
             0x21},  // subclass
            posn,
            f_m12_5,                   // alt
            f_25_5,                    // dpth
            f_100,                     // dist
            chars("KS"), chars("US"),  // state, cc
            {0x10, 0x0E, 0x00, 0x00},  // ete 3600
            f_25_5,                    // temp
            time_2a3b,                 // time
            {0x11, 0x00},              // category: 1 and 5
            chars("A"), {0x00}, chars("B"), {0x00}, chars("Fac"), {0x00}, chars("Ci"), {0x00}, chars("12"),
            {0x00}, chars("Main"), {0x00}}),
       wpt()
           .waypoint_class(0x80)
           .display(display_mode::symbol_and_comment)
           .colour(9)
           .attributes(0x80)
           .symbol(150)
           .subclass(counting_subclass())
           .altitude(-12.5f)
           .depth(25.5f)
           .proximity(100.0f)
           .state("KS")
           .country("US")
           .ete(3600)
           .temperature(25.5f)
           .time(0x2A3B4C5D)
           .category(0x0011)
           .name("A")
           .comment("B")
           .facility("Fac")
           .city("Ci")
           .address("12")
           .cross_road("Main")
           .record(),
       {}, true},
      {"D110 invalid display reads as name", 110,
       cat({{0x01}, {0x00},
            {0x7F},  // display 3 (invalid), colour 0x1F
            {0x80}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown, {0x00, 0x00},
            {0x00, 0x00}, time_unknown, f_unknown, time_unknown, {0x00, 0x00}, {0x00}, {0x00}, {0x00}, {0x00},
            {0x00}, {0x00}}),
       d110_head_record, {}, false},
      {"D110 without its texts", 110, d110_head, d110_head_record, {short_by(6)}, false},
      {"D110 ident without its NUL", 110, cat({d110_head, chars("ABC")}),
       [] {
         // Starts from the record of the head and changes the one field that the three further
         // bytes fill. A text without its NUL counts up to the end of the data, so the name is
         // ABC; the five texts after it stay empty.
         waypoint_record r = d110_head_record;
         r.point.name = "ABC";
         return r;
       }(),
       {no_nul("ident"), short_by(6)}, false},

      // ---- routes ----
      {"D200", 200, {0x05}, route_header(5, std::nullopt), {}, true},
      {"D201", 201, cat({{0x03}, chars("ROUTE ONE"), blanks(11)}), route_header(3, "ROUTE ONE"), {}, true},
      {"D201 cut in its comment", 201, cat({{0x03}, chars("ROU")}), route_header(3, "ROU"), {short_by(17)}, false},
      {"classic header of one byte is D200", no_layout, {0x07}, route_header(7, std::nullopt), {}, false},
      {"classic header of 21 bytes is D201", no_layout, cat({{0x08}, chars("R8"), blanks(18)}),
       route_header(8, "R8"), {}, true},
      {"D202", 202, cat({chars("Trip to town"), {0x00}}), route_header(std::nullopt, "Trip to town"), {}, true},
      {"D210", 210, cat({{0x03, 0x00}, subclass_default, chars("LINK"), {0x00}}),
       model::route_link{3, default_subclass_array(), "LINK"}, {}, true},

      // ---- tracks ----
      {"D300 keeps a zero time, new track", 300, cat({posn, zero_word, {0x01}}), trkpt().time(0).new_track(), {},
       true},
      {"D301", 301, cat({posn, time_unknown, f_100, f_unknown, {0x00}}), trkpt().altitude(100.0f), {}, true},
      {"D302", 302, cat({posn, time_2a3b, f_unknown, f_25_5, f_m12_5, {0x01}}),
       trkpt().time(0x2A3B4C5D).depth(25.5f).temperature(-12.5f).new_track(), {}, true},
      {"D303 heart rate 0 is unknown", 303, cat({posn, time_2a3b, f_unknown, {0x00}}), trkpt().time(0x2A3B4C5D),
       {}, true},
      {"D304 cadence 0xFF is unknown", 304,
       cat({posn, time_2a3b, f_100,
            f_unknown,  // distance
            {0x8C},     // heart rate 140
            {0xFF},     // cadence
            {0x01}}),   // sensor
       trkpt().time(0x2A3B4C5D).altitude(100.0f).heart_rate(140).sensor(true), {}, true},
      {"D301 cut in its altitude", 301, cat({posn, time_unknown, {0x00, 0x00}}), trkpt(), {short_by(7)}, false},
      {"D310", 310, cat({{0x01}, {0xFF}, chars("ACTIVE LOG"), {0x00}}), track_header(true, std::nullopt, "ACTIVE LOG"),
       {}, true},
      {"D311", 311, {0x02, 0x01}, track_header(std::nullopt, std::nullopt, "", 0x0102), {}, true},
      {"D312 transparent", 312, cat({{0x00}, {0x10}, chars("Track"), {0x00}}), track_header(false, 16, "Track"), {},
       true},

      // ---- proximity ----
      {"D400", 400, cat({chars("PRX400"), posn, zero_word, blanks(40), f_100}),
       wpt().name("PRX400").proximity(100.0f).proximity_record(), {}, true},
      {"D403", 403, cat({chars("PRX403"), posn, zero_word, blanks(40), {0x00}, {0x01}, f_25_5}),  // smbl: dot
       wpt().name("PRX403").symbol(18).display(display_mode::symbol_only).proximity(25.5f).proximity_record(),
       {}, true},
      {"A400 with D108 takes its dst", 108,
       cat({{0x00}, {0xFF}, {0x00}, {0x60}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown,
            f_100,  // dist
            {0x00, 0x00}, {0x00, 0x00}, chars("PRX"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}}),
       wpt()
           .waypoint_class(0)
           .display(display_mode::symbol_and_name)
           .attributes(0x60)
           .symbol(18)
           .subclass(default_subclass_array())
           .proximity(100.0f)
           .name("PRX")
           .proximity_record(),
       {}, true},

      // ---- clock, position, product ----
      {"D600", 600, {0x0C, 0x1F, 0xD6, 0x07, 0x17, 0x00, 0x3B, 0x3A},  // 12/31/2006 23:59:58
       model::clock_reading{12, 31, 2006, 23, 59, 58}, {}, true},
      {"D600 with a byte too many", 600, {0x0C, 0x1F, 0xD6, 0x07, 0x17, 0x00, 0x3B, 0x3A, 0x00},
       model::clock_reading{12, 31, 2006, 23, 59, 58}, {extra(1)}, false},
      {"D700", 700,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,   // 0.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF},  // -1.0
       model::position_fix{0.5, -1.0, 0}, {}, true},
      {"D700 without its longitude", 700, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F},
       model::position_fix{0.5, 0.0, 0}, {short_by(8)}, false},
      {"product data with a further text", no_layout,
       cat({{0x73, 0x00},  // product 115
            {0x36, 0x01},  // version 3.10
            chars("eTrex Vista Software Version 3.10"), {0x00}, chars("VERBMAP Americas"), {0x00}}),
       model::product_record{115, 310, "eTrex Vista Software Version 3.10", {"VERBMAP Americas"}}, {}, true},
      {"product data cut in its version", no_layout, {0x73, 0x00, 0x36}, model::product_record{115, 0, "", {}},
       {short_by(2)}, false},
  };
  return table;
}

TEST(LayoutDecodeTable, EveryRowDecodesAsWorkedOut) {
  for (const decode_row& row : rows()) {
    SCOPED_TRACE(row.legend);
    // The expected record goes along because 108 and no_layout each stand for two kinds of record
    // in the table. Faults come back beside the record and not in its place, so both are checked
    // for every row.
    outcome got = decode_as(row.layout, row.expected, row.data);
    EXPECT_TRUE(got.record == row.expected);
    EXPECT_EQ(got.faults, row.faults);
    if (row.back) {
      // Encodes what was decoded, not row.expected, and so goes from bytes to record to bytes. A
      // mistake that decoder and encoder share does not cancel out, because the record in between
      // has been compared with values worked out by hand.
      EXPECT_EQ(encode_as(row.layout, got.record), row.data);
    }
  }
}

TEST(LayoutDecodeTable, FaultsReadAsMessages) {
  // A count goes into the text for short and extra bytes, the field's name for a NUL. The count 48
  // takes the plural, the 1 in the last check the singular.
  EXPECT_EQ(describe(short_by(48)), "short by 48 bytes");
  EXPECT_EQ(describe(no_nul("ident")), "ident without its NUL");
  EXPECT_EQ(describe(extra(1)), "1 byte after the record");
}

}  // namespace
}  // namespace zentrek::layouts::test

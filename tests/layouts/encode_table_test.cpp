// Records as the host sends them, with the fields a file leaves absent, and
// the bytes the Garmin Device Interface document's layouts and defaults
// make of them.  Exact round trips are in the decode table.
#include <gtest/gtest.h>

#include "codec_dispatch.h"

namespace zentrek::layouts::test {
namespace {

using model::display_mode;

// One case of the table: the record goes through encode_as under the given layout and must come
// out as exactly these bytes. The expected side is put together by hand from the helpers in
// packet_bytes.h and not by the codecs, so a mistake in a codec cannot appear on both sides of the
// comparison.
struct encode_row {
  const char* legend;
  // The number alone does not settle the packet: 109 serves both a plain waypoint and a proximity
  // waypoint, and in the second the distance lands in the dist field. Rows whose packet has no
  // numbered layout pass no_layout, and then the record's type is what tells a route header from
  // product data.
  uint16_t layout;
  // Holds one of several record types, from waypoint_record to product_record. The builders leave
  // a field alone unless its setter is called, which is how a row says that the field is absent.
  any_record record;
  bytes expected;
};

// An absent time is these four zero bytes in the D100 and D300 rows, while D110 and D301 to D304
// expect time_unknown. The two constants are therefore not interchangeable, although both stand
// for a missing time.
const bytes zero_word = {0x00, 0x00, 0x00, 0x00};
// Longer than the largest text limit used here, which is 50, so each text made from it has to be
// cut. As it repeats one character, the expected bytes are simply repeat('x', n) and a wrong cut
// shows up as a wrong length.
const std::string sixty(60, 'x');

// The table is built on the first call, which comes from the test body. By then the
// namespace-scope vectors it copies from, such as posn and f_unknown, have been initialised.
const std::vector<encode_row>& rows() {
  // Fixed-width texts are padded with blanks and carry no NUL, so a D100 packet is 6 + 8 + 4 + 40
  // = 58 bytes whatever the texts. In D108 to D110 the texts end in a NUL instead, and an absent
  // one still costs a byte: "X" is followed by six zero bytes, its own NUL and five empty texts.
  // The packed byte of D109 and D110 is display << 5 | colour, so 1 << 5 | 3 gives 0x23, and 0x1F
  // is display 0 with the five low bits set.
  static const std::vector<encode_row> table = {
      // ---- waypoints: the layouts' defaults for absent fields ----
      {"D100 pads with blanks, time absent is zero", 100, wpt().name("AB").record(),
       cat({chars("AB"), blanks(4), posn, zero_word, blanks(40)})},
      {"D100 cuts ident and comment", 100, wpt().name("LONGNAME").comment(std::string(45, 'C')).time(7).record(),
       cat({chars("LONGNA"), posn, {0x07, 0x00, 0x00, 0x00}, repeat('C', 40)})},
      {"D101 no distance is zero, symbol waypoint dot", 101, wpt().name("A").record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), f_0, {0x12}})},
      {"D102", 102, wpt().name("A").record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), f_0, {0x12, 0x00}})},
      {"D103 symbol dot, display name", 103, wpt().name("A").record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), {0x00}, {0x00}})},
      {"D104 display name is 3", 104, wpt().name("A").record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), f_0, {0x12, 0x00}, {0x03}})},
      {"D104 comment is 5", 104,
       wpt().name("A").display(display_mode::symbol_and_comment).record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), f_0, {0x12, 0x00}, {0x05}})},
      {"D105", 105, wpt().name("Corner").record(), cat({posn, {0x12, 0x00}, chars("Corner"), {0x00}})},
      {"D106 user waypoint with zero subclass", 106, wpt().name("W").record("L"),
       cat({{0x00}, repeat(0x00, 13), posn, {0x12, 0x00}, chars("W"), {0x00}, chars("L"), {0x00}})},
      {"D107 default colour 0", 107, wpt().name("A").record(),
       cat({chars("A"), blanks(5), posn, zero_word, blanks(40), {0x00}, {0x00}, f_0, {0x00}})},
      {"D108 defaults of a user waypoint", 108, wpt().name("X").record(),
       cat({{0x00},        // class: user
            {0xFF},        // colour: default
            {0x00},        // dspl: name
            {0x60},        // attr
            {0x12, 0x00},  // smbl: waypoint dot
            subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00},  // state, cc
            chars("X"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},
      {"D108 writes its own attr whatever the record held", 108, wpt().name("X").attributes(0x80).record(),
       cat({{0x00}, {0xFF}, {0x00}, {0x60}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00}, chars("X"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},
      {"D108 cuts the ident to 50", 108, wpt().name(sixty).record(),
       cat({{0x00}, {0xFF}, {0x00}, {0x60}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00}, repeat('x', 50), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},
      {"D109 defaults", 109, wpt().name("X").record(),
       cat({{0x01},  // dtyp
            {0x00},
            {0x1F},  // display name, default colour
            {0x70}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown, {0x00, 0x00},
            {0x00, 0x00},
            time_unknown,  // ete
            chars("X"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},
      {"D110 defaults", 110, wpt().name("X").record(),
       cat({{0x01}, {0x00}, {0x1F}, {0x80}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00},
            time_unknown,  // ete
            f_unknown,     // temp
            time_unknown,  // time
            {0x00, 0x00},  // category: none
            chars("X"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},
      {"D110 display and colour packed", 110, wpt().name("X").display(display_mode::symbol_only).colour(3).record(),
       cat({{0x01}, {0x00},
            {0x23},  // display 1 in bits 5-6, colour 3
            {0x80}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown, {0x00, 0x00},
            {0x00, 0x00}, time_unknown, f_unknown, time_unknown, {0x00, 0x00}, chars("X"), {0x00}, {0x00}, {0x00},
            {0x00}, {0x00}, {0x00}})},
      {"D110 texts cut to fit 255 bytes", 110,
       wpt()
           .name(sixty)
           .comment(sixty)
           .facility(sixty)
           .city(sixty)
           .address(sixty)
           .cross_road(sixty)
           .record(),
       // 62 fixed bytes leave 193: ident 50 + NUL, comment 50 + NUL, facility
       // 30 + NUL, city 24 + NUL, then 35 for address and cross road: 33 + NUL
       // and an empty cross road.
       cat({{0x01}, {0x00}, {0x1F}, {0x80}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown, f_unknown,
            {0x00, 0x00}, {0x00, 0x00}, time_unknown, f_unknown, time_unknown, {0x00, 0x00},
            repeat('x', 50), {0x00}, repeat('x', 50), {0x00}, repeat('x', 30), {0x00}, repeat('x', 24), {0x00},
            repeat('x', 33), {0x00}, {0x00}})},

      // ---- routes ----
      {"D200 number absent is 0", 200, route_header(std::nullopt, std::nullopt), {0x00}},
      {"D201 cuts the comment to 20", 201, route_header(4, std::string(25, 'R')), cat({{0x04}, repeat('R', 20)})},
      {"D201 without a comment is blank", 201, route_header(4, std::nullopt), cat({{0x04}, blanks(20)})},
      {"classic header goes as D201", no_layout, route_header(9, "NINE"), cat({{0x09}, chars("NINE"), blanks(16)})},
      {"D210 cuts the ident to 50", 210, model::route_link{0, default_subclass_array(), sixty},
       cat({{0x00, 0x00}, subclass_default, repeat('x', 50), {0x00}})},

      // ---- tracks ----
      {"D300 time absent is zero", 300, trkpt(), cat({posn, zero_word, {0x00}})},
      {"D301 unknowns", 301, trkpt().new_track(), cat({posn, time_unknown, f_unknown, f_unknown, {0x01}})},
      {"D302 unknowns", 302, trkpt(), cat({posn, time_unknown, f_unknown, f_unknown, f_unknown, {0x00}})},
      {"D303 heart rate absent is 0", 303, trkpt(), cat({posn, time_unknown, f_unknown, {0x00}})},
      {"D304 unknowns", 304, trkpt(), cat({posn, time_unknown, f_unknown, f_unknown, {0x00}, {0xFF}, {0x00}})},
      {"D310 shown, default colour", 310, track_header(std::nullopt, std::nullopt, "T"),
       cat({{0x01}, {0xFF}, chars("T"), {0x00}})},

      // ---- proximity ----
      {"D400 distance absent is zero", 400, wpt().name("P").proximity_record(),
       cat({chars("P"), blanks(5), posn, zero_word, blanks(40), f_0})},
      {"D403", 403, wpt().name("P").proximity(100.0f).proximity_record(),
       cat({chars("P"), blanks(5), posn, zero_word, blanks(40), {0x00}, {0x00}, f_100})},
      {"A400 with D109 puts the distance in dst", 109, wpt().name("P").proximity(100.0f).proximity_record(),
       cat({{0x01}, {0x00}, {0x1F}, {0x70}, {0x12, 0x00}, subclass_default, posn, f_unknown, f_unknown,
            f_100,  // dist
            {0x00, 0x00}, {0x00, 0x00}, time_unknown, chars("P"), {0x00}, {0x00}, {0x00}, {0x00}, {0x00}, {0x00}})},

      // ---- product ----
      {"product data without further texts", no_layout, model::product_record{7, 250, "GPS", {}},
       cat({{0x07, 0x00}, {0xFA, 0x00}, chars("GPS"), {0x00}})},
  };
  return table;
}

// The checks are non-fatal, so one wrong row does not hide the rows after it.
TEST(LayoutEncodeTable, EveryRowEncodesAsWorkedOut) {
  for (const encode_row& row : rows()) {
    // Adds the legend to a failure of either check below; the trace ends with this pass of the
    // loop, so it does not carry over to the next row.
    SCOPED_TRACE(row.legend);
    bytes got = encode_as(row.layout, row.record);
    EXPECT_EQ(got, row.expected);
    // A packet's size travels in one byte, so longer data could not be framed. The D110 row with
    // six long texts lands exactly on the limit: 62 + 51 + 51 + 31 + 25 + 34 + 1 = 255.
    EXPECT_LE(got.size(), 255u);
  }
}

}  // namespace
}  // namespace zentrek::layouts::test

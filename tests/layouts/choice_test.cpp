// Which layouts a unit speaks: from its capability array, from the Garmin
// document's product table, or the classic layouts.
#include <gtest/gtest.h>

#include "layouts/choice.h"
#include "packet_bytes.h"

namespace zentrek::layouts::test {
namespace {

// The layouts a row expects, as D numbers (0: the unit lacks the kind or
// the codecs do not know it).
struct expected_layouts {
  choice_source source;
  // The rows fill these by position, so the order here is the order of the numbers in each row; a
  // member added or moved shifts them all.
  uint16_t waypoint, route_header, route_waypoint, route_link, track_header, track_point, proximity, clock,
      position;
  std::vector<unknown_layout> unknown;
};

// Relies on the enumerators having their D numbers as values. An empty optional gives 0, and so
// does the classic D200-or-D201 route header, which is why that one gets a check of its own
// further down.
template <typename E>
uint16_t number(const std::optional<E>& e) {
  return e ? static_cast<uint16_t>(*e) : 0;
}

// EXPECT and not ASSERT, so one wrong layout does not hide the others in the same row. The unknown
// list must match in its order too.
void expect_layouts(const unit_layouts& u, const expected_layouts& e) {
  EXPECT_EQ(u.source, e.source);
  EXPECT_EQ(number(u.waypoint), e.waypoint);
  EXPECT_EQ(number(u.route_header), e.route_header);
  EXPECT_EQ(number(u.route_waypoint), e.route_waypoint);
  EXPECT_EQ(number(u.route_link), e.route_link);
  EXPECT_EQ(number(u.track_header), e.track_header);
  EXPECT_EQ(number(u.track_point), e.track_point);
  EXPECT_EQ(number(u.proximity), e.proximity);
  EXPECT_EQ(number(u.clock), e.clock);
  EXPECT_EQ(number(u.position), e.position);
  EXPECT_EQ(u.unknown, e.unknown);
}

struct array_row {
  const char* legend;
  // The number is low byte first: 0x6C, 0x00 is 108 and 0x2D, 0x01 is 0x012D, or 301.
  bytes data;  // 3-byte entries: tag, number low, number high
  expected_layouts expected;
};

TEST(LayoutChoice, FromCapabilityArrays) {
  // The D entries after an A entry are its layouts by position: A201 with D202, D108 and D210
  // names header, waypoint and link. A kind whose protocol is not listed stays 0. A layout the
  // codecs lack also gives 0 but is named in the unknown list, and its neighbours still count:
  // A200 with D201 and D150 keeps 201 as the route header.
  const std::vector<array_row> rows = {
      {"a D108 unit with route links and A301 tracks",
       cat({{'P', 0x00, 0x00}, {'L', 0x01, 0x00}, {'A', 0x0A, 0x00},  // P000 L001 A010
            {'A', 0x64, 0x00}, {'D', 0x6C, 0x00},                     // A100 D108
            {'A', 0xC9, 0x00}, {'D', 0xCA, 0x00}, {'D', 0x6C, 0x00}, {'D', 0xD2, 0x00},  // A201 D202 D108 D210
            {'A', 0x2D, 0x01}, {'D', 0x36, 0x01}, {'D', 0x2D, 0x01},  // A301 D310 D301
            {'A', 0xF4, 0x01}, {'D', 0xF5, 0x01},                     // A500 D501
            {'A', 0x58, 0x02}, {'D', 0x58, 0x02},                     // A600 D600
            {'A', 0xBC, 0x02}, {'D', 0xBC, 0x02}}),                   // A700 D700
       {choice_source::capability_array, 108, 202, 108, 210, 310, 301, 0, 600, 700, {}}},
      {"A400 with the waypoint layout, A302 fitness tracks",
       cat({{'A', 0x64, 0x00}, {'D', 0x6E, 0x00},                     // A100 D110
            {'A', 0x2E, 0x01}, {'D', 0x37, 0x01}, {'D', 0x30, 0x01},  // A302 D311 D304
            {'A', 0x90, 0x01}, {'D', 0x6E, 0x00}}),                   // A400 D110
       {choice_source::capability_array, 110, 0, 0, 0, 311, 304, 110, 0, 0, {}}},
      {"an aviation layout is named unknown for its kinds only",
       cat({{'A', 0x64, 0x00}, {'D', 0x96, 0x00},                     // A100 D150
            {'A', 0xC8, 0x00}, {'D', 0xC9, 0x00}, {'D', 0x96, 0x00},  // A200 D201 D150
            {'A', 0x90, 0x01}, {'D', 0xC2, 0x01},                     // A400 D450
            {'A', 0x58, 0x02}, {'D', 0x58, 0x02}}),                   // A600 D600
       {choice_source::capability_array, 0, 201, 0, 0, 0, 0, 0, 600, 0,
        {{data_kind::waypoint, "D150"}, {data_kind::route_waypoint, "D150"}, {data_kind::proximity, "D450"}}}},
      {"a protocol without its layout; a last entry cut short",
       cat({{'A', 0xC9, 0x00}, {'D', 0xCA, 0x00}, {'D', 0x6C, 0x00},  // A201 D202 D108, no link layout
            {'A', 0x2C, 0x01}, {'D'}}),                               // A300, then a cut entry
       {choice_source::capability_array, 0, 202, 108, 0, 0, 0, 0, 0, 0,
        {{data_kind::route_link, "A201 without its layout"}, {data_kind::track_point, "A300 without its layout"}}}},
  };
  for (const array_row& row : rows) {
    SCOPED_TRACE(row.legend);
    auto got = layouts_from_capabilities(row.data);
    expect_layouts(got.record, row.expected);
    // The last row has 13 bytes, four entries and one byte over, so it alone expects a fault. The
    // entries before the cut are still used.
    bool cut = row.data.size() % 3 != 0;
    EXPECT_EQ(got.faults.size(), cut ? 1u : 0u);
  }
}

struct product_case {
  const char* legend;
  uint16_t product_id;
  // In hundredths, so 399 is version 3.99 and 400 is 4.00.
  int16_t version;
  expected_layouts expected;
};

TEST(LayoutChoice, FromTheProductTable) {
  // Several rows share a product and differ in version, because the table changes layouts at a
  // given version. Product 29 goes from D101 at 399 to D102 at 400. Product 77 has D400 for
  // proximity at 300, none at 355 and D403 at 361, so a lookup that stopped at the first row for
  // an id would fail.
  const std::vector<product_case> rows = {
      {"GPS 38/40/45 era: D100 with D200 headers", 13, 100,
       {choice_source::product_table, 100, 200, 100, 0, 0, 300, 400, 600, 700, {}}},
      {"product 7 has no track and no proximity", 7, 100,
       {choice_source::product_table, 100, 200, 100, 0, 0, 0, 0, 600, 700, {}}},
      {"product 29 before 4.00: D101", 29, 399,
       {choice_source::product_table, 101, 201, 101, 0, 0, 300, 101, 600, 700, {}}},
      {"product 29 from 4.00: D102", 29, 400,
       {choice_source::product_table, 102, 201, 102, 0, 0, 300, 102, 600, 700, {}}},
      {"product 77 before 3.01: D100, D400", 77, 300,
       {choice_source::product_table, 100, 201, 100, 0, 0, 300, 400, 600, 700, {}}},
      {"product 77 from 3.50: no proximity", 77, 355,
       {choice_source::product_table, 103, 201, 103, 0, 0, 300, 0, 600, 700, {}}},
      {"product 77 from 3.61: D403", 77, 361,
       {choice_source::product_table, 103, 201, 103, 0, 0, 300, 403, 600, 700, {}}},
      {"product 72: D104", 72, 100, {choice_source::product_table, 104, 201, 104, 0, 0, 300, 0, 600, 700, {}}},
      {"aviation product 20 names its layouts unknown", 20, 100,
       {choice_source::product_table, 0, 201, 0, 0, 0, 0, 0, 600, 700,
        {{data_kind::waypoint, "D150"}, {data_kind::route_waypoint, "D150"}, {data_kind::proximity, "D450"}}}},
      {"an id the table lacks takes the classic layouts", 9999, 100,
       {choice_source::classic, 100, 0 /* D200 or D201 */, 100, 0, 0, 300, 400, 600, 700, {}}},
  };
  for (const product_case& row : rows) {
    SCOPED_TRACE(row.legend);
    expect_layouts(layouts_for_product(row.product_id, row.version), row.expected);
  }
  // The row above can only say 0 for this header, which would also fit a missing one; this tells
  // the two apart.
  EXPECT_EQ(layouts_for_product(9999, 100).route_header, route_header_layout::d200_or_d201);
  EXPECT_EQ(unknown_for(layouts_for_product(20, 100), data_kind::proximity), std::string("D450"));
  // Product 20 has a clock layout that is known, so there is no name to give; only kinds in the
  // unknown list return one.
  EXPECT_EQ(unknown_for(layouts_for_product(20, 100), data_kind::clock), std::nullopt);
}

}  // namespace
}  // namespace zentrek::layouts::test

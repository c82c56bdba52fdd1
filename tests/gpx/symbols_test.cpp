// Symbol names as map programs write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/symbols.h"

namespace zentrek::gpx {
namespace {

TEST(symbols, numbers_and_names_map_both_ways) {
  struct row {
    uint16_t number;
    const char* name;
  };
  // Custom symbols run from 7680 to 8191, and the number in the name is the distance from 7680:
  // 8191 - 7680 = 511.
  const std::vector<row> rows = {{0, "Anchor"},          {10, "Residence"},      {18, "Waypoint"},
                                 {36, "Dot, White"},     {151, "Campground"},    {178, "Flag"},
                                 {8198, "City (Small)"}, {8255, "Geocache"},     {8284, "Flag, Blue"},
                                 {8286, "Flag, Red"},    {16384, "Airport"},     {16402, "Seaplane Base"},
                                 {7680, "Custom 0"},     {8191, "Custom 511"}};
  for (const row& r : rows) {
    EXPECT_EQ(symbol_name(r.number), r.name);
    EXPECT_EQ(symbol_number(r.name), r.number);
  }
}

TEST(symbols, reading_ignores_case_and_knows_other_names) {
  EXPECT_EQ(symbol_number("flag, blue"), 8284);
  EXPECT_EQ(symbol_number("WAYPOINT"), 18);
  // House is accepted when reading, but symbol 10 is written as Residence, so other names like
  // this do not map both ways.
  EXPECT_EQ(symbol_number("House"), 10);
  EXPECT_EQ(symbol_number("Hotel"), 173);
  EXPECT_EQ(symbol_number("Small City"), 8198);
  // Case is ignored but spacing is not, so "Flag,Blue" is unknown. Custom 512 would be 8192, one
  // past the range.
  for (const char* unknown : {"", "Flag,Blue", "Custom 512", "Custom x", "Nonesuch"})
    EXPECT_FALSE(symbol_number(unknown)) << unknown;
  EXPECT_FALSE(symbol_name(20));  // the receivers' blank symbol has no name
  EXPECT_FALSE(symbol_name(65535));
}

TEST(symbols, display_colours) {
  EXPECT_EQ(colour_name(0), "Black");
  EXPECT_EQ(colour_name(9), "Red");
  EXPECT_EQ(colour_name(16), "Transparent");
  // Colours end at 16, so 17 has no name.
  EXPECT_FALSE(colour_name(17));
  EXPECT_EQ(colour_number("darkgray"), 8);
  EXPECT_FALSE(colour_number("Mauve"));
}

}  // namespace
}  // namespace zentrek::gpx

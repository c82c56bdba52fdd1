// The datum and ellipsoid tables as the datum list, the datum line and the
// conversion messages show them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datum/datum_tables.h"

namespace zentrek {
namespace {

// Each datum's ellipsoid number is used as an index, so it has to lie within ellipsoid_table. The
// limits on axis and flattening are wide enough for every entry, from the Everest figures near
// 6377276 and 300.8 to Clarke 1880 at 6378249.145 and 293.465, yet they catch a slipped digit or
// two swapped columns.
TEST(DatumTables, SizesAndIndexes) {
  EXPECT_EQ(datum_table.size(), 102u);
  EXPECT_EQ(datum_count, 102);
  EXPECT_EQ(ellipsoid_table.size(), 23u);
  EXPECT_EQ(wgs84_datum, 100);
  EXPECT_EQ(osgb_datum, 75);
  for (std::size_t i = 0; i < datum_table.size(); ++i) {
    SCOPED_TRACE("datum " + std::to_string(i));
    EXPECT_GE(datum_table[i].ellipsoid, 0);
    EXPECT_LT(datum_table[i].ellipsoid, static_cast<int>(ellipsoid_table.size()));
    EXPECT_LE(std::strlen(datum_table[i].name), 20u);  // the widest name the list shows
  }
  for (std::size_t i = 0; i < ellipsoid_table.size(); ++i) {
    SCOPED_TRACE("ellipsoid " + std::to_string(i));
    EXPECT_LE(std::strlen(ellipsoid_table[i].name), 23u);
    EXPECT_GT(ellipsoid_table[i].semi_major_axis, 6377000.0);
    EXPECT_LT(ellipsoid_table[i].semi_major_axis, 6378400.0);
    EXPECT_GT(ellipsoid_table[i].inverse_flattening, 290.0);
    EXPECT_LT(ellipsoid_table[i].inverse_flattening, 301.0);
  }
}

// One expected entry of datum_table; ellipsoid is an index into ellipsoid_table, and dx, dy, dz
// are the translation in whole metres.
struct datum_row {
  const char* legend;
  int index;
  const char* name;
  int ellipsoid;
  int dx, dy, dz;
};

// The index is the number written in a datum line, so the order of the table matters as much as
// its contents. An entry added or dropped in the middle would move the later ones, and the rows up
// to 101 would then fail.
const datum_row datum_rows[] = {
    {"the first entry", 0, "Adindan", 5, -162, -12, 206},
    {"a name with double quotes", 8, "Astro Beacon \"E\"", 14, 145, 75, -272},
    {"a name with a slash", 9, "Astro DOS 71/4", 14, -320, 550, -494},
    {"the largest translation", 83, "Reunion", 14, 94, -948, -1262},
    {"NAD83: no translation, but GRS 80", 66, "NAD83", 11, 0, 0, 0},
    {"the datum of the OPL files", 75, "Ord Srvy Grt Britn", 0, 375, -111, 431},
    {"WGS 72 moves by dz alone", 99, "WGS 72", 19, 0, 0, 5},
    {"WGS 84, the pivot", 100, "WGS 84", 20, 0, 0, 0},
    {"the last entry", 101, "Zanderij", 14, -265, 120, -358},
};

TEST(DatumTables, DatumsAsPrinted) {
  for (const datum_row& row : datum_rows) {
    SCOPED_TRACE(row.legend);
    const datum& d = datum_table[static_cast<std::size_t>(row.index)];
    EXPECT_STREQ(d.name, row.name);
    EXPECT_EQ(d.ellipsoid, row.ellipsoid);
    EXPECT_EQ(d.dx, row.dx);
    EXPECT_EQ(d.dy, row.dy);
    EXPECT_EQ(d.dz, row.dz);
  }
}

struct ellipsoid_row {
  const char* legend;
  int index;
  const char* name;
  double semi_major_axis;
  double inverse_flattening;
};

// GRS 80 and WGS 84 share the axis 6378137.0 and differ in flattening only from the sixth decimal
// on: 298.257222101 against 298.257223563.
const ellipsoid_row ellipsoid_rows[] = {
    {"the first entry", 0, "Airy 1830", 6377563.396, 299.3249646},
    {"the Clarke 1880 flattening", 5, "Clarke 1880", 6378249.145, 293.465},
    {"an Everest ellipsoid", 6, "Everest (India 1830)", 6377276.345, 300.8017},
    {"GRS 80, a hair from WGS 84", 11, "GRS 80", 6378137.0, 298.257222101},
    {"the longest name", 17, "Everest (Malaysia 1969)", 6377295.664, 300.8017},
    {"WGS 72", 19, "WGS 72", 6378135.0, 298.26},
    {"WGS 84", 20, "WGS 84", 6378137.0, 298.257223563},
    {"the last entry", 22, "Everest (India 1956)", 6377301.243, 300.8017},
};

TEST(DatumTables, EllipsoidsAsPrinted) {
  for (const ellipsoid_row& row : ellipsoid_rows) {
    SCOPED_TRACE(row.legend);
    const ellipsoid& e = ellipsoid_table[static_cast<std::size_t>(row.index)];
    EXPECT_STREQ(e.name, row.name);
    // Exact comparison is right here, as nothing is calculated: the same decimal figure gives the
    // same double on both sides. A tolerance could let two nearly equal ellipsoids pass for each
    // other.
    EXPECT_EQ(e.semi_major_axis, row.semi_major_axis);
    EXPECT_EQ(e.inverse_flattening, row.inverse_flattening);
  }
}

// With one flattening for all six, the axis alone tells these entries apart, so a copied row would
// show as two equal axes.
TEST(DatumTables, EverestEllipsoidsShareTheFlatteningButNotTheAxis) {
  const int everest[] = {6, 7, 9, 17, 18, 22};
  for (int i : everest) {
    SCOPED_TRACE("ellipsoid " + std::to_string(i));
    EXPECT_EQ(ellipsoid_table[static_cast<std::size_t>(i)].inverse_flattening, 300.8017);
    for (int j : everest) {
      // An entry is not compared with itself, which would always be equal.
      if (j != i) {
        EXPECT_NE(ellipsoid_table[static_cast<std::size_t>(i)].semi_major_axis,
                  ellipsoid_table[static_cast<std::size_t>(j)].semi_major_axis);
      }
    }
  }
}

}  // namespace
}  // namespace zentrek

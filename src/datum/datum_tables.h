// The 23 reference ellipsoids and 102 map datums.  A datum is known
// everywhere by its index in datum_table; 100 is WGS 84, the pivot of every
// conversion, and 75 ("Ord Srvy Grt Britn") the fixed datum of the OPL
// database files and the plotter upload.
#pragma once

#include <array>
#include <cstdint>

namespace zentrek {

struct ellipsoid {
  const char* name;
  double semi_major_axis;     // a, metres
  double inverse_flattening;  // 1/f
};

struct datum {
  const char* name;
  int16_t ellipsoid;     // index into ellipsoid_table
  int16_t dx, dy, dz;    // metres: geocentric (X, Y, Z) on the datum + (dx, dy, dz) = WGS 84
};

constexpr int wgs84_datum = 100;
constexpr int osgb_datum = 75;

extern const std::array<ellipsoid, 23> ellipsoid_table;
extern const std::array<datum, 102> datum_table;
constexpr int datum_count = 102;

}  // namespace zentrek

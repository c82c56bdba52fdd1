// Conversion of one position between WGS 84 and one datum, by a geocentric
// translation at zero height.
#pragma once

namespace zentrek {

enum class shift_direction {
  from_wgs84,  // the position is on WGS 84 and becomes one on the datum
  to_wgs84,    // the position is on the datum and becomes one on WGS 84
};

// Shifts latitude and longitude (decimal degrees, north and east positive)
// in place.  Datum 100 (WGS 84) leaves both values untouched.  The datum
// index is trusted (0..101).
void datum_shift(shift_direction direction, int datum, double& latitude, double& longitude);

}  // namespace zentrek

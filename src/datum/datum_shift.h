// Conversion of one position between WGS 84 and one datum, by a geocentric
// translation at zero height.
#pragma once

namespace zentrek {

// direction 0: latitude/longitude (decimal degrees, north and east positive)
// are on WGS 84 and become positions on datum; any other direction: they are
// on datum and become WGS 84.  Datum 100 leaves both values untouched.  The
// datum index is trusted (0..101).
void datum_shift(int direction, double& latitude, int datum, double& longitude);

}  // namespace zentrek

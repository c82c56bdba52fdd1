// Records that the link and writer tests hand to the program, with the
// lines the layouts give for them.  0x20000000 semicircles is 45 degrees
// (N45 00.0000), -0x10000000 is -22.5 degrees (W022 30.0000); receiver time
// 0 is Sun Dec 31 00:00:00 1989, 86400 is Mon Jan 01 00:00:00 1990.
#pragma once

#include <string>

#include "link/garmin_peer.h"

namespace zentrek::testing {

inline std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// D100 waypoint LIGHT at N45 W022 30, time 0, comment HARBOUR LIGHT.
inline const bytes waypoint_data = join({text_bytes("LIGHT "), {0x00, 0x00, 0x00, 0x20}, {0x00, 0x00, 0x00, 0xF0},
                                         {0x00, 0x00, 0x00, 0x00}, text_bytes(pad("HARBOUR LIGHT", 40))});
inline const std::string waypoint_line =
    "\nW  LIGHT  N45 00.0000 W022 30.0000 Sun Dec 31 00:00:00 1989 " + pad("HARBOUR LIGHT", 40);
// D300 track point at the same place, time 86400, new-track flag set.
inline const bytes track_data = {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xF0, 0x80, 0x51, 0x01, 0x00, 0x01};
inline const std::string track_line = "T  N45 00.0000 W022 30.0000 Mon Jan 01 00:00:00 1990\n";

}  // namespace zentrek::testing

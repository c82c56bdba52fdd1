// NMEA 0183 sentences from the receiver's live fixes (D800) and satellite
// records: GGA, RMC, GSA, GSV and VTG, each "$GP...*hh" with its checksum
// and CR LF.  Pure functions.
//
// Only what the unit gives is written; every other field stays empty: no
// dilutions of precision (the unit sends an estimated error, not a DOP), no
// magnetic variation, and no GSA or GSV (nor a satellite count in GGA)
// until the unit has sent a satellite record.  Positions are written with
// six decimals of a minute; times to the hundredth of a second (nearest);
// the altitude above mean sea level is alt + msl_hght and the geoid's
// height above the ellipsoid -msl_hght, in metres with two decimals, for a
// 3D fix only; speed (knots, km/h) and course (degrees true) come from the
// east and north velocities, the course left empty when the unit stands.
//
// Fix types: 0 and 1 no fix (GGA quality 0, GSA mode 1, RMC status V, and
// no position written), 2 2D and 3 3D (quality 1, mode 2 or 3), 4 and 5
// differential 2D and 3D (quality 2, mode 2 or 3, mode indicator D).
#pragma once

#include <cstdint>
#include <string>

#include "model/records.h"

namespace zentrek {

// The UTC time of a fix in milliseconds since 1970 (nearest):
// 1989-12-31 00:00 UTC + week_days days + time_of_week - leap_seconds.
//
// The week rollover: a unit whose 10-bit week count has wrapped sends a
// date 1024 weeks (19.6 years) early but a leap-second count of its true
// date.  A date before this program's release whose leap count is higher
// than the count in force on that date (GPS - UTC: 13 from 1999, 14 from
// 2006, 15 from 2009, 16 from mid-2012, 17 from mid-2015, 18 from 2017) is
// moved on by 1024 weeks, as often as that holds, as gpsd does for units
// past the rollover.
int64_t pvt_utc_milliseconds(const model::pvt_fix& f);

// The GPS - UTC leap seconds in force on a day (days since 1970-01-01).
int leap_seconds_on(int64_t day);

// The sentences of one fix, in the order GGA, RMC, GSA, GSV, VTG (GSA and
// GSV only with satellites).
std::string live_sentences(const model::pvt_fix& f, const model::satellite_view* satellites);

// "$" + body + "*hh\r\n", hh the exclusive or of body's bytes.
std::string nmea_sentence(const std::string& body);

// The NMEA satellite number of a unit's svid: 1-32 as they are, SBAS
// (33-64) as 120-151.
int nmea_satellite_number(uint8_t svid);

}  // namespace zentrek

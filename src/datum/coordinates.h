// Positions and time stamps as the receiver holds them and as the exchange
// file shows them.
//
// Semicircles: signed 32-bit, 2^31 semicircles = 180 degrees, north and east
// positive.  Receiver time: unsigned 32-bit seconds since 1989-12-31 00:00:00
// UTC; seconds since 1970 = receiver time + 631065600.
//
// The datum floor: the datum and ellipsoid tables, the shift between a
// datum and WGS 84 by a geocentric translation (three parameters, no
// rotation or scale), the exchange file's coordinate and date fields.
// Known limits: heights are taken as zero; a shift is good to a few metres,
// as a three-parameter translation is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace zentrek {

constexpr double semicircles_per_radian = 683565275.5764316;

// Sets the rounding toward zero for the whole run.  Called once at program
// start, and by every test program's main.
void init_arithmetic();

// Semicircles per degree: 2^31/180, a little below the exact quotient.
double semicircle_scale();

// Semicircles to degrees.
double semicircles_to_degrees(int32_t semicircles);

// Degrees to semicircles: times semicircle_scale, truncated toward zero.  A
// value past the signed 32-bit range (a longitude shifted a little beyond
// 180 degrees) wraps to the same place on the other side, as semicircles do;
// callers that take outside input test degrees_fit_semicircles first.
int32_t semicircles_toward_zero(long double degrees);
bool degrees_fit_semicircles(long double degrees);

// Both in one: semicircles_toward_zero when degrees_fit_semicircles, else
// nothing (the product is taken once).
std::optional<int32_t> fitting_semicircles(long double degrees);

// Shifts a position in semicircles from datum to WGS 84 in place, through
// degrees.  On WGS 84 itself the semicircles stay as they are: dividing and
// multiplying again under the rounding toward zero would move each value one
// semicircle toward zero.
void shift_to_wgs84(int32_t& latitude, int32_t& longitude, int datum);

enum class axis { latitude, longitude };

// The 11-character latitude field (N05 07.0250) or the 12-character
// longitude field (W001 52.3333) for a value in degrees, NUL-terminated,
// digit by digit (the one coordinate formatter).  Wider degrees keep all
// their digits up to 15 characters; a value that is no number, or of 2^62
// degrees and more, gives the letter alone.
std::array<char, 16> format_coordinate(double degrees, axis which);

// Shifts a WGS 84 position in semicircles into datum and writes the
// latitude field, a space and the longitude field to out.
void write_position(FILE* out, int32_t latitude, int32_t longitude, int datum);

// The same text put into text (at least 32 bytes), without a NUL; returns
// its length (24 for every position of the receiver's range).
std::size_t format_position(char* text, int32_t latitude, int32_t longitude, int datum);

// The 24-character date field (Wed Feb 05 14:03:09 1997) of a receiver time,
// in universal time, NUL-terminated: 1989 to 2126, the offset added in 64
// bits.
std::array<char, 25> format_date(uint32_t receiver_time);

// The same layout for seconds since 1970 (the computer's clock).
std::array<char, 25> format_calendar_date(int64_t seconds_since_1970);

}  // namespace zentrek

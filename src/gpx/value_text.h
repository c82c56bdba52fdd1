// Number and time conversions between the record model and GPX text.
//
// Positions: the model holds semicircles (2^31 = 180 degrees); GPX holds
// decimal degrees.  A semicircle is about 84 nanodegrees, so nine decimals
// carry every semicircle value and reading them back gives the same value.
// Both directions round to nearest whatever the caller's floating-point
// rounding mode is (the program runs with rounding toward zero).
//
// Times: the model holds receiver seconds (since 1989-12-31 00:00:00 UTC,
// 631065600 seconds after 1970-01-01), GPX holds xsd:dateTime in UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/records.h"

namespace zentrek::gpx {

// Semicircles to nanodegrees, rounded to nearest (halves away from zero),
// in integer arithmetic: degrees = s * 180 / 2^31, and 180e9 / 2^31 is
// 87890625 / 2^20.
int64_t semicircles_to_nanodegrees(int32_t semicircles);

// Writes the degrees of a semicircle value with nine decimals ("-1.500000000")
// into out, which must hold at least 16 characters; returns the length.
std::size_t format_degrees(int32_t semicircles, char* out);

// Degrees to semicircles: degrees * 2^31 / 180 in long double under
// round-to-nearest, rounded to the nearest integer (halves away from zero)
// and clamped into int32 (so +180 gives 2^31 - 1).
int32_t semicircles_nearest(long double degrees);

// Parses an xsd:decimal ("-12.5", "+3", ".25"; no exponent, no spaces) to
// long double under round-to-nearest; nothing when the text is not one.
std::optional<long double> parse_decimal_degrees(std::string_view text);

// Parses a measurement (xsd:decimal or xsd:double without INF/NaN, e.g.
// "12.5", "-3e2") to float under round-to-nearest.
std::optional<float> parse_measure(std::string_view text);

// Parses a non-negative integer ("72"); nothing when it is not one or
// exceeds 2^32 - 1.
std::optional<uint32_t> parse_unsigned(std::string_view text);

// Writes a float in the shortest fixed notation that reads back to the same
// float ("12.5", "0.001", "-3"); out must hold 64 characters.  Returns 0 for
// a value that is not finite.
std::size_t format_measure(float value, char* out);

// Writes a time of the years 1900 to 9999 (all a GPX file read here holds,
// and every receiver time) as "YYYY-MM-DDThh:mm:ssZ", 20 characters.
std::size_t format_time(model::utc_seconds time, char* out);

// Writes a calendar date and time without zone ("YYYY-MM-DDThh:mm:ss");
// 0 when a field is out of range.
std::size_t format_local_time(int year, int month, int day, int hour, int minute, int second, char* out);

enum class time_status { ok, malformed, before_1900 };
struct parsed_time {
  time_status status = time_status::malformed;
  model::utc_seconds utc = 0;
};

// Parses "YYYY-MM-DDThh:mm:ss[.fff][Z|+hh:mm|-hh:mm]" (no zone is taken as
// UTC; a fraction is dropped, so 10:00:00.9 is 10:00:00).  Years 1900 to 9999
// are accepted, every one of them kept as it is.
parsed_time parse_time(std::string_view text);

// Leading and trailing XML white space (space, tab, LF, CR) removed.
std::string_view trim(std::string_view text);

}  // namespace zentrek::gpx

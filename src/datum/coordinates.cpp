#include "datum/coordinates.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "datum/datum_shift.h"
#include "datum/datum_tables.h"
#include "ground/calendar.h"
#include "ground/whole_numbers.h"

namespace zentrek {

namespace {

// 2^31/180 cut toward zero (the exact quotient lies between this double
// and the next one up), as the division gives under the program's rounding:
// 45 degrees then give 536870911 semicircles.
constexpr double scale = 0x1.6c16c16c16c16p+23;

const char* const weekday_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};


// Truncation toward zero of a product that fits, as the cast of v itself
// gives.
int32_t truncated_semicircles(long double v) {
  return static_cast<int32_t>(v < 0 ? -floor_of_nonnegative(-v) : floor_of_nonnegative(v));
}

}  // namespace

void init_arithmetic() { std::fesetround(FE_TOWARDZERO); }

double semicircle_scale() { return scale; }

double semicircles_to_degrees(int32_t semicircles) { return semicircles / scale; }

bool degrees_fit_semicircles(long double degrees) {
  const long double v = degrees * static_cast<long double>(scale);
  return v > -2147483649.0L && v < 2147483648.0L;
}

int32_t semicircles_toward_zero(long double degrees) {
  const long double v = degrees * static_cast<long double>(scale);
  if (v > -2147483649.0L && v < 2147483648.0L) return truncated_semicircles(v);
  // 2^32 semicircles are a whole turn; values that no angle reaches (NaN,
  // far out) give 0 rather than an undefined conversion.
  if (!(std::fabs(v) < 9.0e18L)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

std::optional<int32_t> fitting_semicircles(long double degrees) {
  const long double v = degrees * static_cast<long double>(scale);
  if (v > -2147483649.0L && v < 2147483648.0L) return truncated_semicircles(v);
  return std::nullopt;
}

void shift_to_wgs84(int32_t& latitude, int32_t& longitude, int datum) {
  if (datum == wgs84_datum) return;
  double lat = semicircles_to_degrees(latitude);
  double lon = semicircles_to_degrees(longitude);
  datum_shift(shift_direction::to_wgs84, datum, lat, lon);
  latitude = semicircles_toward_zero(lat);
  longitude = semicircles_toward_zero(lon);
}

namespace {

// The fields as "%c%0*d %02d.%04d" and "%s %s %.2u %.2d:%.2d:%.2d %.4d"
// lay them out, digit by digit, the one way they are written.  A text
// longer than its array is cut where the array ends.

// The digits of value, at least `digits` of them (leading zeros), after a
// minus sign when negative: "%.Nd", and "%0Nd" with N counting the sign.
char* put_number(char* out, long value, int digits) {
  unsigned long magnitude = static_cast<unsigned long>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  char reversed[24];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = length; i < digits; ++i) *out++ = '0';
  while (length > 0) *out++ = reversed[--length];
  return out;
}

// "00" to "99": the fields are written two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* put_pair(char* out, unsigned value) {
  std::memcpy(out, digit_pairs.data() + 2 * value, 2);
  return out + 2;
}

// value, 0 <= value < 10^width for a width of 2, 3 or 4, in exactly width
// digits: what put_number writes for it.
char* put_fixed(char* out, unsigned value, int width) {
  if (width == 3) {
    *out++ = static_cast<char>('0' + value / 100);
    return put_pair(out, value % 100);
  }
  if (width == 4) out = put_pair(out, value / 100);
  return put_pair(out, value % 100);
}

// "%0*d" with width (2 to 4) counting the sign.
char* put_zero_padded(char* out, int value, int width) {
  const int limit = width == 2 ? 100 : width == 3 ? 1000 : 10000;
  if (value >= 0 && value < limit) return put_fixed(out, static_cast<unsigned>(value), width);
  return put_number(out, value, value < 0 ? width - 1 : width);
}

// The coordinate field of format_coordinate into out (16 bytes), without
// the NUL; returns its length.
std::size_t coordinate_text(double degrees, axis which, char* out) {
  const bool lat = which == axis::latitude;
  char letter = lat ? 'N' : 'E';
  long double v = degrees;
  if (v < 0) {
    letter = lat ? 'S' : 'W';
    v = -v;
  }
  // Degrees of 2^62 and more, and a value that is no number, have no
  // digits to show: the letter alone (no writer passes one; a position is
  // shown only when it is within 1000 radians).
  constexpr long double two_to_62 = 4611686018427387904.0L;
  if (!(v < two_to_62)) {
    out[0] = letter;
    return 1;
  }
  // Degrees, minutes and ten-thousandths in long double, the floors taken
  // without the x87 control word.
  int64_t d = floor_of_nonnegative(v);
  const long double m = (v - static_cast<long double>(d)) * 60;
  int64_t n = floor_of_nonnegative(m);
  const long double f = (m - static_cast<long double>(n)) * 10000;
  int64_t t = floor_of_nonnegative(f);
  if (f - static_cast<long double>(t) >= 0.5L) t += 1;
  if (t >= 10000) {
    t -= 10000;
    n += 1;
    if (n >= 60) {
      n = 0;
      d += 1;
    }
  }
  char text[32];
  char* p = text;
  *p++ = letter;
  p = d < 1000 ? put_zero_padded(p, static_cast<int>(d), lat ? 2 : 3) : put_number(p, static_cast<long>(d), lat ? 2 : 3);
  *p++ = ' ';
  p = put_zero_padded(p, static_cast<int>(n), 2);
  *p++ = '.';
  p = put_zero_padded(p, static_cast<int>(t), 4);
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(p - text), 15);
  std::memcpy(out, text, length);
  return length;
}

}  // namespace

std::array<char, 16> format_coordinate(double degrees, axis which) {
  std::array<char, 16> text{};
  coordinate_text(degrees, which, text.data());
  return text;
}

std::size_t format_position(char* out, int32_t latitude, int32_t longitude, int datum) {
  double lat = semicircles_to_degrees(latitude);
  double lon = semicircles_to_degrees(longitude);
  datum_shift(shift_direction::from_wgs84, datum, lat, lon);
  std::size_t length = coordinate_text(lat, axis::latitude, out);
  out[length++] = ' ';
  return length + coordinate_text(lon, axis::longitude, out + length);
}

void write_position(FILE* out, int32_t latitude, int32_t longitude, int datum) {
  char text[32];
  std::fwrite(text, 1, format_position(text, latitude, longitude, datum), out);
}

std::array<char, 25> format_calendar_date(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  const calendar::civil_date date = calendar::civil_from_days(days);
  const int64_t year = date.year;
  const unsigned month = static_cast<unsigned>(date.month), day = static_cast<unsigned>(date.day);
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const int second_of_day = static_cast<int>(rest);
  char text[40];
  char* p = text;
  std::memcpy(p, weekday_names[weekday], 3);
  p[3] = ' ';
  std::memcpy(p + 4, month_names[month - 1], 3);
  p[7] = ' ';
  p += 8;
  // day is 1 to 31 and the time of day is never negative: two digits each.
  const auto two = [&p](unsigned value) {
    p[0] = static_cast<char>('0' + value / 10 % 10);
    p[1] = static_cast<char>('0' + value % 10);
    p += 2;
  };
  two(day);
  *p++ = ' ';
  two(static_cast<unsigned>(second_of_day / 3600));
  *p++ = ':';
  two(static_cast<unsigned>(second_of_day / 60 % 60));
  *p++ = ':';
  two(static_cast<unsigned>(second_of_day % 60));
  *p++ = ' ';
  if (year >= 0 && year < 10000) {
    p = put_fixed(p, static_cast<unsigned>(year), 4);
  } else {
    p = put_number(p, static_cast<int>(year), 4);
  }
  std::array<char, 25> field{};
  std::memcpy(field.data(), text, std::min<std::size_t>(static_cast<std::size_t>(p - text), 24));
  return field;
}

std::array<char, 25> format_date(uint32_t receiver_time) {
  // In 64 bits: the field's dates run on past 2106 to 2126.
  return format_calendar_date(calendar::receiver_epoch_since_1970 + static_cast<int64_t>(receiver_time));
}

}  // namespace zentrek

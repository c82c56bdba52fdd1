#include "datum/coordinates.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "datum/datum_shift.h"
#include "datum/datum_tables.h"

namespace zentrek {

namespace {

// 2^31/180 cut toward zero (the exact quotient lies between this double
// and the next one up), as the division gives under the program's rounding:
// 45 degrees then give 536870911 semicircles.
constexpr double scale = 0x1.6c16c16c16c16p+23;

const char* const weekday_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void init_arithmetic() { std::fesetround(FE_TOWARDZERO); }

double semicircle_scale() { return scale; }

double semicircles_to_degrees(int32_t semicircles) { return semicircles / scale; }

bool degrees_fit_semicircles(long double degrees) {
  const long double v = degrees * static_cast<long double>(scale);
  return v > -2147483649.0L && v < 2147483648.0L;
}

int32_t degrees_to_semicircles(long double degrees) {
  const long double v = degrees * static_cast<long double>(scale);
  if (v > -2147483649.0L && v < 2147483648.0L) return static_cast<int32_t>(v);
  // 2^32 semicircles are a whole turn; values that no angle reaches (NaN,
  // far out) give 0 rather than an undefined conversion.
  if (!(std::fabs(v) < 9.0e18L)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

void shift_to_wgs84(int32_t& latitude, int32_t& longitude, int datum) {
  if (datum == wgs84_datum) return;
  double lat = semicircles_to_degrees(latitude);
  double lon = semicircles_to_degrees(longitude);
  datum_shift(1, lat, datum, lon);
  latitude = degrees_to_semicircles(lat);
  longitude = degrees_to_semicircles(lon);
}

std::array<char, 16> format_coordinate(double degrees, axis which) {
  const bool lat = which == axis::latitude;
  char letter = lat ? 'N' : 'E';
  long double v = degrees;
  if (v < 0) {
    letter = lat ? 'S' : 'W';
    v = -v;
  }
  long double d = std::floor(v);
  const long double m = (v - d) * 60;
  long double n = std::floor(m);
  const long double f = (m - n) * 10000;
  long double t = std::floor(f);
  if (f - t >= 0.5L) t += 1;
  if (t >= 10000) {
    t -= 10000;
    n += 1;
    if (n >= 60) {
      n = 0;
      d += 1;
    }
  }
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%c%0*d %02d.%04d", letter, lat ? 2 : 3,
                static_cast<int>(d), static_cast<int>(n), static_cast<int>(t));
  return text;
}

void write_position(FILE* out, int32_t latitude, int32_t longitude, int datum) {
  double lat = semicircles_to_degrees(latitude);
  double lon = semicircles_to_degrees(longitude);
  datum_shift(0, lat, datum, lon);
  std::fputs(format_coordinate(lat, axis::latitude).data(), out);
  std::fputc(' ', out);
  std::fputs(format_coordinate(lon, axis::longitude).data(), out);
}

std::array<char, 25> format_calendar_date(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  std::array<char, 25> text{};
  std::snprintf(text.data(), text.size(), "%s %s %.2u %.2d:%.2d:%.2d %.4d", weekday_names[weekday],
                month_names[month - 1], day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                static_cast<int>(year));
  return text;
}

std::array<char, 25> format_date(uint32_t receiver_time) {
  const uint32_t since_1970 = receiver_time + receiver_epoch_offset;  // wraps modulo 2^32
  return format_calendar_date(since_1970);
}

}  // namespace zentrek

/*
 * Turns model values into GPX text and back. The writing side puts characters straight into a
 * caller's buffer and returns their count, with no terminating zero; for the functions that can
 * refuse a value, a count of 0 says so. The reading side first checks the syntax by hand, then
 * converts, and answers nothing or a status for text it refuses. Floating-point steps hold a
 * nearest_rounding while they compute, whereas degrees are written in integer arithmetic and need
 * none. No state is kept between calls.
 */
#include "gpx/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "gpx/rounding.h"
#include "ground/calendar.h"
#include "ground/whole_numbers.h"

namespace zentrek::gpx {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }


// Fills from the right, so short values get leading zeros: 7 at width 2 gives "07". The value must
// be non-negative and fit the width, since higher digits would be dropped silently.
void put_digits(char* out, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::size_t put_date_time(char* out, int64_t year, int month, int day, int hour, int minute, int second) {
  put_digits(out, year, 4);
  out[4] = '-';
  put_digits(out + 5, month, 2);
  out[7] = '-';
  put_digits(out + 8, day, 2);
  out[10] = 'T';
  put_digits(out + 11, hour, 2);
  out[13] = ':';
  put_digits(out + 14, minute, 2);
  out[16] = ':';
  put_digits(out + 17, second, 2);
  return 19;
}

// Reads exactly `width` digits at text[pos].
std::optional<int> fixed_digits(std::string_view text, std::size_t pos, int width) {
  // Callers rely on this check: a result proves that the text reaches at least to pos + width.
  if (pos + static_cast<std::size_t>(width) > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < width; ++i) {
    const char c = text[pos + static_cast<std::size_t>(i)];
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Syntax of xsd:decimal, optionally followed by an exponent.
bool decimal_syntax(std::string_view text, bool exponent_allowed) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" do not.
  if (digits == 0) return false;
  if (exponent_allowed && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

// Expects text that passed decimal_syntax, because from_chars by itself would also take "inf" and
// "nan". A value out of the type's range, such as "1e50" for a float, gives nothing.
template <typename T>
std::optional<T> convert(std::string_view text) {
  // from_chars knows a leading minus but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const nearest_rounding nearest;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 10^0 to 10^27: 5^27 < 2^64, so each is exact in a long double.
constexpr long double powers_of_ten[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// An xsd:decimal (syntax already checked) whose digits, leading zeros and
// the fraction's trailing zeros aside, are at most 19 (an integer below
// 2^64) and whose decimals are at most 27: the integer and the power of ten
// are exact long doubles, so their quotient under round-to-nearest is the
// correctly rounded value, the one strtold gives.  Nothing for other texts.
std::optional<long double> exact_decimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++i;
  }
  std::size_t end = text.size();
  const std::size_t dot = text.find('.', i);
  // Zeros ending a fraction would use up the digit and decimal limits without changing the value:
  // "12.500" becomes 125 with one decimal, 125 / 10. Zeros ending an integer count and stay.
  if (dot != std::string_view::npos) {
    while (end > dot + 1 && text[end - 1] == '0') --end;
  }
  uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  for (std::size_t j = i; j < end; ++j) {
    if (j == dot) continue;
    // Counted before leading zeros are skipped, since those still shift the value: "0.05" gives
    // mantissa 5 and two decimals, 5 / 100.
    if (dot != std::string_view::npos && j > dot) ++decimals;
    const int digit = text[j] - '0';
    if (mantissa == 0 && digit == 0) continue;
    // Leaves before a twentieth digit could overflow the 64-bit mantissa.
    if (++digits > 19) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
  }
  // Also keeps the index inside powers_of_ten, whose last entry is 10^27.
  if (decimals > 27) return std::nullopt;
  const nearest_rounding nearest;
  const long double value = static_cast<long double>(mantissa) / powers_of_ten[decimals];
  // The sign is applied last, so "-0" gives a negative zero.
  return negative ? -value : value;
}

}  // namespace

int64_t semicircles_to_nanodegrees(int32_t semicircles) {
  const int64_t scaled = static_cast<int64_t>(semicircles) * 87890625;  // |scaled| < 2^58
  constexpr int64_t half = int64_t{1} << 19;
  // Adding half and shifting rounds to nearest. Negative values are rounded by magnitude because a
  // right shift goes downward, which would treat halves differently on each side of zero. One
  // semicircle gives (87890625 + 524288) >> 20 = 84, and minus one gives -84.
  return scaled >= 0 ? (scaled + half) >> 20 : -((-scaled + half) >> 20);
}

std::size_t format_degrees(int32_t semicircles, char* out) {
  int64_t nano = semicircles_to_nanodegrees(semicircles);
  std::size_t length = 0;
  // The sign is written by itself because the whole part can be 0: -0.5 degrees would otherwise
  // lose it. The longest result, "-180.000000000", has 14 characters.
  if (nano < 0) {
    out[length++] = '-';
    nano = -nano;
  }
  const int64_t whole = nano / 1000000000;
  const auto [end, error] = std::to_chars(out + length, out + 16, whole);
  (void)error;
  length = static_cast<std::size_t>(end - out);
  out[length++] = '.';
  put_digits(out + length, nano % 1000000000, 9);
  return length + 9;
}

int32_t semicircles_nearest(long double degrees) {
  const nearest_rounding nearest;
  const long double scaled = degrees * 2147483648.0L / 180.0L;
  // Written as a negated comparison so that a NaN also ends here and never reaches the integer
  // conversion. The limits lie half a unit outside int32, where rounding would leave the range.
  if (!(scaled > -2147483648.5L)) return std::numeric_limits<int32_t>::min();
  if (!(scaled < 2147483647.5L)) return std::numeric_limits<int32_t>::max();
  // llround: the nearest integer, halves away from zero (|scaled| - whole is
  // exact).
  const long double magnitude = scaled < 0 ? -scaled : scaled;
  int64_t whole = floor_of_nonnegative(magnitude);
  // A scaled value of -2.5 has magnitude 2.5 and whole 2; the remainder 0.5 raises it to 3, and
  // the sign makes it -3.
  if (magnitude - static_cast<long double>(whole) >= 0.5L) ++whole;
  return static_cast<int32_t>(scaled < 0 ? -whole : whole);
}

std::optional<long double> parse_decimal_degrees(std::string_view text) {
  if (!decimal_syntax(text, false)) return std::nullopt;
  // The syntax check must come first, as exact_decimal reads text[0] and takes every character
  // other than the sign and the point for a digit. Texts with too many digits fall through to
  // from_chars.
  if (const auto value = exact_decimal(text)) return value;
  return convert<long double>(text);
}

std::optional<float> parse_measure(std::string_view text) {
  if (!decimal_syntax(text, true)) return std::nullopt;
  return convert<float>(text);
}

std::optional<uint32_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // After a plus is removed a digit must follow, so "+72" is 72 while "+", "-5" and "+-5" give
  // nothing.
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Zero is written as "0", length 1, so a length of 0 stays free to mean no value; the writer
// leaves the element out on it.
std::size_t format_measure(float value, char* out) {
  if (!std::isfinite(value)) return 0;
  const auto [end, error] = std::to_chars(out, out + 64, value, std::chars_format::fixed);
  if (error != std::errc()) return 0;
  return static_cast<std::size_t>(end - out);
}

std::size_t format_time(model::utc_seconds time, char* out) {
  // Days and seconds of the day counted down for a time before 1970.
  int64_t days = time / 86400;
  int64_t rest = time % 86400;
  // Division truncates toward zero, so a time of -1 gives day 0 and rest -1; this turns it into
  // day -1 and second 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const calendar::civil_date date = calendar::civil_from_days(days);
  const std::size_t length = put_date_time(out, date.year, date.month, date.day, static_cast<int>(rest / 3600),
                                           static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  out[length] = 'Z';
  return length + 1;
}

std::size_t format_local_time(int year, int month, int day, int hour, int minute, int second, char* out) {
  // The month is tested before days_in_month is asked about it. Unlike parse_time, this refuses
  // second 60.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > calendar::days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0;
  return put_date_time(out, year, month, day, hour, minute, second);
}

parsed_time parse_time(std::string_view text) {
  text = trim(text);
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  parsed_time result;
  // The six fields come first: once all are present the text has at least 19 characters, so the
  // separators can be indexed.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return result;
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > calendar::days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60)
    return result;
  std::size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == first) return result;
  }
  int64_t offset = 0;
  if (pos < text.size()) {
    if (text[pos] == 'Z') {
      ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
      const auto zone_hour = fixed_digits(text, pos + 1, 2);
      const auto zone_minute = fixed_digits(text, pos + 4, 2);
      // A zone_minute that was read proves that text[pos + 3] exists, so the colon is tested after
      // it.
      if (!zone_hour || !zone_minute || text[pos + 3] != ':' || *zone_hour > 14 || *zone_minute > 59) return result;
      // The sign comes from the character, not the hour, so "-00:30" works. "+05:30" gives 19800,
      // which is subtracted below: 10:00:00+05:30 is 04:30:00 UTC.
      offset = (*zone_hour * 60 + *zone_minute) * 60 * (text[pos] == '-' ? -1 : 1);
      pos += 6;
    }
  }
  // Catches anything left over, including an unknown character where the zone should start.
  if (pos != text.size()) return result;
  // Tested only once the whole text has proved well formed, and on the year as written, before the
  // offset is applied.
  if (*year < 1900) {
    result.status = time_status::before_1900;
    return result;
  }
  const int64_t unix_seconds =
      calendar::days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
  result.status = time_status::ok;
  result.utc = unix_seconds;
  return result;
}

// The result is a view into the caller's characters, valid only as long as they are. White space
// inside the text stays.
std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\n\r";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace zentrek::gpx

// Date texts of the exchange file to receiver time, in universal time.  The
// machine's time zone never enters: the calendar arithmetic is done here,
// not by mktime.
#include "exchange/dates.h"

#include <cstring>

#include "datum/coordinates.h"
#include "exchange/line_reader.h"
#include "ground/calendar.h"
#include "exchange/text_fields.h"
#include "ground/ending.h"

namespace zentrek {

namespace {

constexpr int current_time_month = 12;
constexpr int no_month = 13;

// The three letters of a name in lower case, one to a byte.
constexpr uint32_t name_key(char a, char b, char c) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 | static_cast<unsigned char>(c);
}

// Jan to Dec, then "Cur"; every date of the file is looked up here, so the
// names are compared as numbers.
constexpr uint32_t month_keys[] = {
    name_key('j', 'a', 'n'), name_key('f', 'e', 'b'), name_key('m', 'a', 'r'), name_key('a', 'p', 'r'),
    name_key('m', 'a', 'y'), name_key('j', 'u', 'n'), name_key('j', 'u', 'l'), name_key('a', 'u', 'g'),
    name_key('s', 'e', 'p'), name_key('o', 'c', 't'), name_key('n', 'o', 'v'), name_key('d', 'e', 'c'),
    name_key('c', 'u', 'r')};
static_assert(sizeof month_keys / sizeof month_keys[0] == no_month);

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Receiver time of a calendar count of seconds since 1970, modulo 2^32 in
// both directions, so that every date format_date writes (1970 to 2106)
// reads back to the receiver time it came from.
uint32_t receiver_time_of(int64_t seconds_since_1970) {
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds_since_1970 - calendar::receiver_epoch_since_1970));
}

}  // namespace

int month_index(const char* text) {
  // A shorter text matches no name; nothing past its end is looked at.
  if (text[0] == '\0' || text[1] == '\0' || text[2] == '\0') return no_month;
  const uint32_t key = name_key(ascii_lower(text[0]), ascii_lower(text[1]), ascii_lower(text[2]));
  for (int m = 0; m < no_month; ++m) {
    if (month_keys[m] == key) return m;
  }
  return no_month;
}

uint32_t parse_date(const char* text, std::time_t now) {
  const int month = month_index(text);
  if (month == no_month) finish("Error with date string in waypoint");
  if (month == current_time_month) return receiver_time_of(now);
  const field_text date{text, strnlen(text, line_buffer_size)};
  return receiver_time_of_fields(date.number_at(16), month, date.number_at(4), date.number_at(7), date.number_at(10),
                                 date.number_at(13));
}

uint32_t receiver_time_of_fields(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  if (year < 1900) finish("Time or Date wrong");

  // Fields out of range carry into the next larger unit, as mktime does:
  // 30 February 1996 is 1 March, hour 24 the next day.
  // The fields are capped at twelve digits, so the seconds of such a date
  // overflow 64 bits; the sum is taken modulo 2^64 (unsigned), which leaves
  // the receiver time modulo 2^32 as it is for every smaller date.
  const int64_t days = calendar::days_from_civil(year, month + 1, day);
  const uint64_t seconds = static_cast<uint64_t>(days) * 86400u + static_cast<uint64_t>(hour) * 3600u +
                           static_cast<uint64_t>(minute) * 60u + static_cast<uint64_t>(second);
  return static_cast<uint32_t>(seconds - static_cast<uint64_t>(calendar::receiver_epoch_since_1970));
}

}  // namespace zentrek

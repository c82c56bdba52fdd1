// Calendar arithmetic of the proleptic Gregorian calendar, in whole days
// since 1970-01-01, without the machine's time zone: the exchange file's
// dates, GPX times and the receiver's clock all count in universal time.
#pragma once

#include <cstdint>

namespace zentrek::calendar {

// Seconds from 1970-01-01 00:00:00 UTC to the receiver's epoch, 1989-12-31
// 00:00:00 UTC (7304 days).
constexpr int64_t receiver_epoch_since_1970 = 631065600;
// The last second a receiver's unsigned 32-bit time field holds,
// 2126-02-06 06:28:15 UTC: no receiver field, and no exchange-file date,
// holds a later time.
constexpr int64_t receiver_last_since_1970 = receiver_epoch_since_1970 + 0xFFFFFFFFLL;

struct civil_date {
  int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// Days from 1970-01-01 to day of month (1 to 12) of year; a day outside the
// month counts on from the month's first day.  Years count from March, so
// that the leap day falls at the end of each 400-year cycle.
constexpr int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The date of a count of days since 1970-01-01.
constexpr civil_date civil_from_days(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days of month (1 to 12) of year.
constexpr int days_in_month(int64_t year, int month) {
  constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

}  // namespace zentrek::calendar

// Date texts to receiver time: universal time whatever the machine's zone,
// carries like mktime, Cur, refusals, and round trips with format_date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "datum/coordinates.h"
#include "exchange/dates.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

// Sets TZ for the life of the object and puts the old value back.
class time_zone {
 public:
  explicit time_zone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~time_zone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(month_index, knows_the_twelve_months_and_cur_in_any_case) {
  struct row {
    const char* text;
    int index;
  };
  const row rows[] = {
      {"Jan", 0}, {"feb", 1}, {"MAR", 2}, {"Apr 05", 3}, {"mAy", 4}, {"Jun", 5},
      {"Jul", 6}, {"Aug", 7}, {"Sep", 8}, {"Oct", 9},    {"Nov", 10}, {"Dec", 11},
      {"Cur", 12}, {"CUR", 12}, {"Foo", 13}, {"Ja", 13}, {"", 13}, {"Janx", 0},
  };
  for (const row& r : rows) EXPECT_EQ(month_index(r.text), r.index) << r.text;
}

struct date_case {
  const char* legend;
  const char* text;  // from the month name on
  uint32_t receiver_time;
};

// Receiver time counts seconds from 1989-12-31 00:00:00 UTC.
const date_case date_cases[] = {
    {"the receiver's epoch", "Dec 31 00:00:00 1989", 0},
    {"one day later", "Jan 01 00:00:00 1990", 86400},
    {"one second before the epoch wraps to the top", "Dec 30 23:59:59 1989", 0xFFFFFFFFu},
    // 1990 to 1995: 2191 days, plus the epoch's day, plus January and 29 February days.
    {"30 February 1996 is 1 March", "Feb 30 12:00:00 1996", (2192u + 60u) * 86400u + 43200u},
    {"1 March 1996", "Mar 01 12:00:00 1996", (2192u + 60u) * 86400u + 43200u},
    {"hour 24 is the next day", "Dec 31 24:00:00 1989", 86400},
    {"day 0 is the day before the first", "Jan 00 00:00:00 1990", 0},
    {"month names in lower case", "jan 01 00:00:01 1990", 86401},
    // 1 January 1970, 7304 days before the epoch.
    {"the calendar's own origin", "Jan 01 00:00:00 1970", static_cast<uint32_t>(-631065600)},
    {"the last second the receiver's count reaches", "Feb 07 06:28:15 2106", 0xFFFFFFFFu - 631065600u},
};

TEST(parse_date, gives_universal_time_whatever_the_time_zone) {
  for (const char* zone : {"UTC0", "EST5EDT", "Asia/Kolkata", "NZST-12NZDT"}) {
    time_zone tz(zone);
    for (const date_case& c : date_cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.legend);
      program_fixture f;
      uint32_t t = 0;
      EXPECT_EQ(f.run([&] { t = parse_date(c.text, f.keyboard.clock()); }), -1);
      EXPECT_EQ(t, c.receiver_time);
    }
  }
}

TEST(parse_date, cur_is_the_clock_now_in_any_case) {
  for (const char* text : {"Cur 99 99:99:99 0000", "cur", "CUR 05 14:03:09 1997"}) {
    program_fixture f;
    f.keyboard.start = 852465789;  // Sun Jan 05 12:03:09 1997
    f.keyboard.advance(10);
    uint32_t t = 0;
    EXPECT_EQ(f.run([&] { t = parse_date(text, f.keyboard.clock()); }), -1);
    EXPECT_EQ(t, 852465789u + 10u - 631065600u) << text;
  }
}

TEST(parse_date, refuses_unknown_months_and_years_before_1900) {
  struct row {
    const char* legend;
    const char* text;
    const char* message;
  };
  const row rows[] = {
      {"month Foo", "Foo 01 00:00:00 1990", "Error with date string in waypoint"},
      {"year 1899", "Dec 31 23:59:59 1899", "Time or Date wrong"},
      {"year 0000", "Jan 01 00:00:00 0000", "Time or Date wrong"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    program_fixture f;
    EXPECT_EQ(f.run([&] { parse_date(r.text, f.keyboard.clock()); }), 1);
    EXPECT_EQ(f.error_text(), r.message);
  }
}

TEST(parse_date, reads_back_what_format_date_writes) {
  // 0xFFFFFFFF is the last second the field holds, in 2126 (GPX writes the
  // same); no date wraps.
  EXPECT_STREQ(format_date(0xFFFFFFFFu).data(), "Wed Feb 06 06:28:15 2126");
  program_fixture f;
  int checked = 0;
  EXPECT_EQ(f.run([&] {
              auto round_trip = [&](uint32_t t) {
                const auto text = format_date(t);
                EXPECT_EQ(parse_date(text.data() + 4, f.keyboard.clock()), t) << text.data();
                ++checked;
              };
              for (const uint32_t t : {0u, 1u, 86399u, 86400u, 0x7FFFFFFFu, 0x80000000u,
                                       0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu - 631065600u,
                                       0xFFFFFFFFu - 631065600u + 1u})
                round_trip(t);
              // A sweep over the whole count, in steps that visit every hour,
              // minute, second and month.
              for (uint64_t t = 0; t <= 0xFFFFFFFFu; t += 9999991u) round_trip(static_cast<uint32_t>(t));
            }),
            -1);
  EXPECT_GT(checked, 400);
}

}  // namespace
}  // namespace zentrek

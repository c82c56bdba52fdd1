/*
 * Turns one position fix, with an optional satellite view, into a block of NMEA 0183 text.
 * live_sentences formats the shared fields once (time, angles, course, speeds), joins them into
 * GGA, RMC, GSA, GSV and VTG bodies in that order, and passes each through nmea_sentence for
 * framing. Without a position, fields stay empty but their commas remain, since readers find
 * fields by counting commas. Nothing is kept between calls; the time comes from the fix, corrected
 * for week rollover, and not from the computer's clock.
 */
#include "nmea/live_sentences.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ground/calendar.h"
#include "ground/version.h"

namespace zentrek {

namespace {

// GPS broadcasts its week number in 10 bits, so a receiver that misses a rollover is wrong by a
// multiple of 1024 weeks.
constexpr int64_t rollover_milliseconds = int64_t{1024} * 7 * 86400 * 1000;

struct leap_step {
  int64_t year, month;  // the first day the count is in force
  int count;
};
// Must stay in date order: leap_seconds_on keeps the last entry that the day has reached.
constexpr std::array<leap_step, 18> leap_steps{{
    {1981, 7, 1}, {1982, 7, 2}, {1983, 7, 3}, {1985, 7, 4}, {1988, 1, 5}, {1990, 1, 6},
    {1991, 1, 7}, {1992, 7, 8}, {1993, 7, 9}, {1994, 7, 10}, {1996, 1, 11}, {1997, 7, 12},
    {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15}, {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18},
}};

constexpr double pi = 3.14159265358979323846;
constexpr double knots_per_metre_second = 3600.0 / 1852.0;

// Fix codes 2 and 3 are two- and three-dimensional; 4 and 5 are the same with differential
// correction. Lower codes carry no usable position.
bool has_position(const model::pvt_fix& f) { return f.fix >= 2; }
bool three_d(const model::pvt_fix& f) { return f.fix == 3 || f.fix == 5; }
bool differential(const model::pvt_fix& f) { return f.fix == 4 || f.fix == 5; }

int gga_quality(const model::pvt_fix& f) { return !has_position(f) ? 0 : differential(f) ? 2 : 1; }
int gsa_mode(const model::pvt_fix& f) { return !has_position(f) ? 1 : three_d(f) ? 3 : 2; }
char mode_indicator(const model::pvt_fix& f) { return !has_position(f) ? 'N' : differential(f) ? 'D' : 'A'; }

// "ddmm.mmmmmm,N" or "dddmm.mmmmmm,E": degrees and minutes of the angle,
// the minutes to the nearest millionth.
std::string angle_field(double radians, int degree_digits, char positive, char negative) {
  const double degrees = radians * 180.0 / pi;
  // Rounding the whole angle before splitting it carries into the degrees, so the minutes cannot
  // print as 60. 51.5 degrees gives 3090000000, hence 51 and 30.000000.
  const long long micro_minutes = std::llround(std::fabs(degrees) * 60.0e6);
  const long long whole = micro_minutes / 60000000;
  const long long rest = micro_minutes % 60000000;
  char text[40];
  std::snprintf(text, sizeof text, "%0*lld%02lld.%06lld,%c", degree_digits, whole, rest / 1000000, rest % 1000000,
                degrees < 0 ? negative : positive);
  return text;
}

struct utc_parts {
  std::string time;  // hhmmss.ss
  std::string date;  // ddmmyy
};

utc_parts utc_of(const model::pvt_fix& f) {
  // Rounded before the day is split off, so 23:59:59.996 becomes 00:00:00.00 with the next day's
  // date.
  const int64_t centiseconds = (pvt_utc_milliseconds(f) + 5) / 10;
  // Floor division: a time before 1970 still gets a time of day from 0 up.
  const int64_t day = centiseconds >= 0 ? centiseconds / 8640000 : (centiseconds - 8639999) / 8640000;
  const int64_t of_day = centiseconds - day * 8640000;
  const calendar::civil_date date = calendar::civil_from_days(day);
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d.%02d", static_cast<int>(of_day / 360000),
                static_cast<int>(of_day / 6000 % 60), static_cast<int>(of_day / 100 % 60),
                static_cast<int>(of_day % 100));
  char dmy[16];
  std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", date.day, date.month, static_cast<int>(date.year % 100));
  return {time, dmy};
}

// value with that many decimals; a value that comes out as zero has no
// sign ("0.00", never "-0.00").
std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

double speed_of(const model::pvt_fix& f) { return std::hypot(double{f.east}, double{f.north}); }

// Degrees true, or empty when the unit stands still.
std::string course_of(const model::pvt_fix& f) {
  if (f.east == 0.0f && f.north == 0.0f) return {};
  // East comes first so that the angle runs clockwise from north: due east is 90, due west -90,
  // which becomes 270.
  double course = std::atan2(double{f.east}, double{f.north}) * 180.0 / pi;
  if (course < 0) course += 360.0;
  return fixed(course, 2);
}

// Channels with svid 255 are skipped. The pointers refer into v, so the result must not outlive
// it.
std::vector<const model::satellite*> in_view(const model::satellite_view& v) {
  std::vector<const model::satellite*> seen;
  for (const model::satellite& s : v.channels) {
    if (s.svid != 255) seen.push_back(&s);
  }
  return seen;
}

int used_count(const model::satellite_view& v) {
  int used = 0;
  for (const model::satellite* s : in_view(v)) used += (s->status & 4) != 0 ? 1 : 0;
  return used;
}

}  // namespace

// day counts from 1970-01-01; days before July 1981 give 0.
int leap_seconds_on(int64_t day) {
  int count = 0;
  for (const leap_step& step : leap_steps) {
    if (day >= calendar::days_from_civil(step.year, step.month, 1)) count = step.count;
  }
  return count;
}

int64_t pvt_utc_milliseconds(const model::pvt_fix& f) {
  int64_t ms = (calendar::receiver_epoch_since_1970 + int64_t{f.week_days} * 86400 - f.leap_seconds) * 1000 +
               std::llround(f.time_of_week * 1000.0);
  const int64_t release = calendar::days_from_civil(program_release.year, program_release.month,
                                                    program_release.day) * 86400 * 1000;
  while (ms < release && f.leap_seconds > leap_seconds_on(ms / 86400000)) ms += rollover_milliseconds;
  return ms;
}

// Numbers to 32 pass unchanged; 33 becomes 120.
int nmea_satellite_number(uint8_t svid) { return svid <= 32 ? svid : svid + 87; }

std::string nmea_sentence(const std::string& body) {
  uint8_t sum = 0;
  // The checksum covers only what lies between "$" and "*", so body must come without either.
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string live_sentences(const model::pvt_fix& f, const model::satellite_view* satellites) {
  const utc_parts utc = utc_of(f);
  const bool position = has_position(f);
  // angle_field returns two fields, value and hemisphere, so the placeholder is a comma and not an
  // empty string.
  const std::string latitude = position ? angle_field(f.latitude, 2, 'N', 'S') : ",";
  const std::string longitude = position ? angle_field(f.longitude, 3, 'E', 'W') : ",";
  const std::string course = position ? course_of(f) : std::string();
  const double speed = speed_of(f);
  const std::string knots = position ? fixed(speed * knots_per_metre_second, 3) : std::string();
  const std::string kmh = position ? fixed(speed * 3.6, 3) : std::string();
  const char mode = mode_indicator(f);

  std::string out;
  std::string gga = "GPGGA," + utc.time + "," + latitude + "," + longitude + "," + std::to_string(gga_quality(f)) + ",";
  if (satellites) {
    char used[16];
    std::snprintf(used, sizeof used, "%02d", used_count(*satellites));
    gga += used;
  }
  gga += ",,";  // no HDOP
  if (three_d(f)) {
    // The sum turns height above the ellipsoid into height above sea level. GGA wants the
    // separation with the opposite sign: altitude 100 and msl_height -47 give 53.00 and 47.00.
    gga += fixed(double{f.altitude} + double{f.msl_height}, 2) + ",M," + fixed(-double{f.msl_height}, 2) + ",M";
  } else {
    gga += ",M,,M";
  }
  gga += ",,";  // no differential age or station
  out += nmea_sentence(gga);

  out += nmea_sentence("GPRMC," + utc.time + "," + (position ? "A" : "V") + "," + latitude + "," + longitude + "," +
                       knots + "," + course + "," + utc.date + ",,," + mode);

  if (satellites) {
    std::string gsa = "GPGSA,A," + std::to_string(gsa_mode(f));
    int fields = 0;
    for (const model::satellite* s : in_view(*satellites)) {
      // GSA has twelve satellite slots; further used ones are dropped here, though GGA's count
      // includes them.
      if ((s->status & 4) == 0 || fields == 12) continue;
      char number[8];
      std::snprintf(number, sizeof number, ",%02d", nmea_satellite_number(s->svid));
      gsa += number;
      ++fields;
    }
    for (; fields < 12; ++fields) gsa += ",";
    gsa += ",,,";  // no PDOP, HDOP, VDOP
    out += nmea_sentence(gsa);

    const std::vector<const model::satellite*> seen = in_view(*satellites);
    const std::size_t count = (seen.size() + 3) / 4;
    // Four satellites fit a sentence, so nine need three. An empty view still sends one, with
    // count 00.
    const std::size_t sentences = count == 0 ? 1 : count;
    for (std::size_t n = 0; n < sentences; ++n) {
      char head[64];
      std::snprintf(head, sizeof head, "GPGSV,%zu,%zu,%02zu", sentences, n + 1, seen.size());
      std::string gsv = head;
      for (std::size_t i = n * 4; i < seen.size() && i < n * 4 + 4; ++i) {
        const model::satellite& s = *seen[i];
        char entry[40];
        std::snprintf(entry, sizeof entry, ",%02d,%02d,%03d,", nmea_satellite_number(s.svid), s.elevation,
                      s.azimuth);
        gsv += entry;
        // Rounds hundredths to whole units, 4250 to 43. A negative snr leaves the field empty
        // after the comma already written.
        if (s.snr >= 0) gsv += std::to_string((s.snr + 50) / 100);
      }
      out += nmea_sentence(gsv);
    }
  }

  out += nmea_sentence("GPVTG," + course + ",T,,M," + knots + ",N," + kmh + ",K," + mode);
  return out;
}

}  // namespace zentrek

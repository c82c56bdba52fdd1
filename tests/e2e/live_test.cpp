// Live mode end to end: the simulator streams D800 fixes and a satellite
// record after command 49; zentrek -L turns them into NMEA sentences.  The
// expected values are the fixes the test sends, worked out here from the
// Garmin document's definitions (UTC = 1989-12-31 + days + time of week -
// leap seconds; altitude above sea level = alt + msl_hght), never from
// zentrek's own output.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"

namespace zentrek::testing {
namespace {

struct sent_fix {
  const char* legend;
  double lat, lon;  // degrees
  double alt, msl;  // metres
  double east, north, up;
  int fix;
  double tow;
  long days;
  int leap;
  int quality;      // GGA quality the fix type maps to
  int mode;         // GSA mode
};

// 2024-06-02 (a Sunday) is day 12572 after 1989-12-31.
constexpr long week_2024_06_02 = 12572;

const std::vector<sent_fix>& fixes() {
  static const std::vector<sent_fix> table = {
      {"3D fix north-west, moving north-east", 51.477928, -0.001545, 45.25, -47.5, 1.5, 2.0, 0.0, 3, 388800.25,
       week_2024_06_02, 18, 1, 3},
      {"3D differential south-east, moving west", -33.856784, 151.215297, 12.5, 22.25, -3.0, 0.5, 0.1, 5, 388801.5,
       week_2024_06_02, 18, 2, 3},
      {"2D fix standing still", 40.689247, -74.044502, 10.0, 31.0, 0.0, 0.0, 0.0, 2, 388802.07, week_2024_06_02, 18,
       1, 2},
      {"2D differential moving south", 12.5, 7.25, 100.0, -3.0, 0.0, -4.0, 0.0, 4, 388803.99, week_2024_06_02, 18, 2,
       2},
      {"no fix", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1, 388804.0, week_2024_06_02, 18, 0, 1},
  };
  return table;
}

struct sent_satellite {
  int svid, snr, elevation, azimuth, status;
  int prn;    // NMEA's number for it
  bool used;  // status bit 2
};
const std::vector<sent_satellite> satellites = {
    {5, 4200, 45, 123, 4 | 1, 5, true},
    {12, 3650, 10, 301, 4, 12, true},
    {33, 2800, 30, 200, 1, 120, false},
};

std::string live_fixture(bool with_satellites) {
  std::string text = "# Name: live fixes\n# Source: the table of tests/e2e/live_test.cpp\nprofile etrex-vista\n";
  char line[256];
  for (const sent_fix& f : fixes()) {
    std::snprintf(line, sizeof line, "pvt %.9f %.9f %.4f %.4f %.4f %.4f %.4f %d %.4f %ld %d\n", f.lat, f.lon, f.alt,
                  f.msl, f.east, f.north, f.up, f.fix, f.tow, f.days, f.leap);
    text += line;
  }
  if (with_satellites) {
    for (const sent_satellite& s : satellites) {
      std::snprintf(line, sizeof line, "satellite %d %d %d %d %d\n", s.svid, s.snr, s.elevation, s.azimuth,
                    s.status);
      text += line;
    }
    text += "satellite 255 0 0 0 0\n";  // an empty channel
  }
  return text;
}

std::vector<std::string> fields_of(const std::string& body) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : body) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

// The sentences of the output, each checked for its form and checksum.
std::vector<std::vector<std::string>> sentences_of(const std::string& out) {
  std::vector<std::vector<std::string>> found;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a sentence without CR LF: " << out.substr(at);
      break;
    }
    const std::string line = out.substr(at, end - at);
    at = end + 2;
    const std::size_t star = line.rfind('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
      ADD_FAILURE() << "not a sentence: " << line;
      continue;
    }
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    EXPECT_EQ(line.substr(star + 1), hex) << "checksum of " << line;
    found.push_back(fields_of(line.substr(1, star - 1)));
  }
  return found;
}

double degrees_of(const std::string& value, const std::string& hemisphere, int degree_digits) {
  const double degrees = std::stod(value.substr(0, degree_digits)) + std::stod(value.substr(degree_digits)) / 60.0;
  return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

// hhmmss.ss and ddmmyy of a time in seconds since 1970.
struct utc_text {
  double seconds_of_day;
  std::string date;
};
utc_text utc_of(double since_1970) {
  const std::time_t whole = static_cast<std::time_t>(std::floor(since_1970));
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char date[32];
  std::snprintf(date, sizeof date, "%02d%02d%02d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year % 100);
  return {parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec + (since_1970 - whole), date};
}

double seconds_of_day(const std::string& hhmmss) {
  return std::stod(hhmmss.substr(0, 2)) * 3600 + std::stod(hhmmss.substr(2, 2)) * 60 + std::stod(hhmmss.substr(4));
}

bool wait_for(const std::string& file, const std::string& text, int seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
    if (read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int count_in(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The sentences of each fix checked against what was sent.
void check_sentences(const std::string& out, bool with_satellites) {
  const std::vector<std::vector<std::string>> all = sentences_of(out);
  std::map<std::string, std::vector<std::vector<std::string>>> by_kind;
  for (const auto& s : all) by_kind[s[0]].push_back(s);
  const std::size_t n = fixes().size();
  ASSERT_EQ(by_kind["GPGGA"].size(), n);
  ASSERT_EQ(by_kind["GPRMC"].size(), n);
  ASSERT_EQ(by_kind["GPVTG"].size(), n);
  // The satellite record comes after each fix: the first fix has none yet.
  EXPECT_EQ(by_kind["GPGSA"].size(), with_satellites ? n - 1 : 0u);
  for (std::size_t i = 0; i < n; ++i) {
    const sent_fix& f = fixes()[i];
    SCOPED_TRACE(f.legend);
    const std::vector<std::string>& gga = by_kind["GPGGA"][i];
    const std::vector<std::string>& rmc = by_kind["GPRMC"][i];
    const std::vector<std::string>& vtg = by_kind["GPVTG"][i];
    ASSERT_EQ(gga.size(), 15u);
    ASSERT_EQ(rmc.size(), 13u);
    ASSERT_EQ(vtg.size(), 10u);
    const double since_1970 = 631065600.0 + f.days * 86400.0 + f.tow - f.leap;
    const utc_text utc = utc_of(since_1970);
    EXPECT_NEAR(seconds_of_day(gga[1]), utc.seconds_of_day, 0.005 + 1e-6) << gga[1];
    EXPECT_EQ(gga[1], rmc[1]);
    EXPECT_EQ(rmc[9], utc.date);
    EXPECT_EQ(gga[6], std::to_string(f.quality));
    const bool position = f.fix >= 2;
    EXPECT_EQ(rmc[2], position ? "A" : "V");
    if (position) {
      const double minute = 1.0 / 60.0;
      EXPECT_NEAR(degrees_of(gga[2], gga[3], 2), f.lat, 0.0001 * minute);
      EXPECT_NEAR(degrees_of(gga[4], gga[5], 3), f.lon, 0.0001 * minute);
      EXPECT_EQ(rmc[3] + rmc[4] + rmc[5] + rmc[6], gga[2] + gga[3] + gga[4] + gga[5]);
      const double speed = std::hypot(f.east, f.north);
      EXPECT_NEAR(std::stod(rmc[7]), speed * 3600.0 / 1852.0, 0.002);
      EXPECT_NEAR(std::stod(vtg[5]), speed * 3600.0 / 1852.0, 0.002);
      EXPECT_NEAR(std::stod(vtg[7]), speed * 3.6, 0.002);
      if (speed > 0) {
        double course = std::atan2(f.east, f.north) * 180.0 / M_PI;
        if (course < 0) course += 360.0;
        EXPECT_NEAR(std::stod(rmc[8]), course, 0.011);
        EXPECT_EQ(vtg[1], rmc[8]);
      } else {
        EXPECT_EQ(rmc[8], "") << "a unit standing still has no course";
      }
    } else {
      EXPECT_EQ(gga[2] + gga[3] + gga[4] + gga[5], "") << "no position without a fix";
    }
    if (f.fix == 3 || f.fix == 5) {
      EXPECT_NEAR(std::stod(gga[9]), f.alt + f.msl, 0.011);
      EXPECT_EQ(gga[10], "M");
      EXPECT_NEAR(std::stod(gga[11]), -f.msl, 0.011);
    } else {
      EXPECT_EQ(gga[9], "") << "no altitude without a 3D fix";
    }
    EXPECT_EQ(gga[8], "") << "no HDOP: the unit sends none";
    EXPECT_EQ(gga[7], with_satellites && i > 0 ? "02" : "") << "satellites used, from the satellite record";
    if (with_satellites && i > 0) {
      const std::vector<std::string>& gsa = by_kind["GPGSA"][i - 1];
      ASSERT_EQ(gsa.size(), 18u);
      EXPECT_EQ(gsa[2], std::to_string(f.mode));
      std::vector<std::string> used;
      for (std::size_t k = 3; k < 15; ++k)
        if (!gsa[k].empty()) used.push_back(gsa[k]);
      EXPECT_EQ(used, (std::vector<std::string>{"05", "12"}));
      EXPECT_EQ(gsa[15] + gsa[16] + gsa[17], "") << "no DOP";
    }
  }
  if (with_satellites) {
    // One GSV a fix, three satellites in view (the empty channel left out).
    ASSERT_EQ(by_kind["GPGSV"].size(), n - 1);
    for (const auto& gsv : by_kind["GPGSV"]) {
      ASSERT_EQ(gsv.size(), 4u + 4 * satellites.size());
      EXPECT_EQ(gsv[1] + "," + gsv[2] + "," + gsv[3], "1,1,03");
      for (std::size_t k = 0; k < satellites.size(); ++k) {
        const sent_satellite& s = satellites[k];
        EXPECT_EQ(std::stoi(gsv[4 + 4 * k]), s.prn);
        EXPECT_EQ(std::stoi(gsv[5 + 4 * k]), s.elevation);
        EXPECT_EQ(std::stoi(gsv[6 + 4 * k]), s.azimuth);
        EXPECT_EQ(std::stoi(gsv[7 + 4 * k]), std::lround(s.snr / 100.0)) << "whole dB, the nearest";
      }
    }
  }
}

// zentrek -L against the simulator, ended by a key or a signal once every
// fix has been written.
struct live_run {
  int status = -1;
  std::string out, err;
  std::vector<std::string> record;
};

// With over_usb the unit is the emulated USB unit (usbsim), which runs
// zentrek with -Susb:.
live_run run_live(const std::string& fixture_text, std::vector<std::string> args, bool by_signal,
                  const std::string& wait_file = "stdout.txt", const std::string& wait_text = "$GPVTG",
                  int wait_count = 5, std::vector<std::string> sim_options = {}, bool over_usb = false) {
  live_run run;
  write_file("live.txt", fixture_text);
  sim_options.insert(sim_options.end(), {"--fixture", "live.txt", "--pvt-interval", "50", "--record", "record.txt"});
  std::vector<std::string> runner;
  std::unique_ptr<simulator> sim;
  if (over_usb) {
#ifdef USBSIM_BINARY
    runner.push_back(USBSIM_BINARY);
#endif
    runner.insert(runner.end(), sim_options.begin(), sim_options.end());
    runner.push_back("--");
    args.push_back("-Susb:");
  } else {
    sim = std::make_unique<simulator>(sim_options);
    if (sim->pty().empty()) {
      ADD_FAILURE() << "the simulator did not start: " << sim->error_text();
      return run;
    }
    args.push_back(sim->port_option());
  }
  int keys[2];
  if (pipe(keys) != 0) return run;
  {
    keyed_zentrek program(args, keys[0], "stdout.txt", "stderr.txt", runner);
    close(keys[0]);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up && count_in(read_file(wait_file), wait_text) < wait_count)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (by_signal) {
      program.send(SIGTERM);
    } else if (write(keys[1], "q", 1) != 1) {
      ADD_FAILURE() << "no key could be pressed";
    }
    run.status = program.wait_for_end(10);
  }
  close(keys[1]);
  if (sim) {
    wait_for("record.txt", "pvt_sent", 2);
    sim->stop();
  }
  run.out = read_file("stdout.txt");
  run.err = after_banner(read_file("stderr.txt"));
  run.record = lines_of(read_file("record.txt"));
  return run;
}

TEST(LiveMode, EveryFixComesOutAsSentencesOfWhatWasSent) {
  struct way {
    const char* legend;
    bool satellites;
    bool by_signal;
  };
  for (const way& w : {way{"with satellites, ended by a key", true, false},
                       way{"without satellites, ended by a signal", false, true}}) {
    SCOPED_TRACE(w.legend);
    scratch_directory dir(std::string("e2e-live-") + (w.satellites ? "sats" : "plain"));
    const live_run run = run_live(live_fixture(w.satellites), {"-L"}, w.by_signal);
    EXPECT_EQ(run.status, 0) << run.err;
    check_sentences(run.out, w.satellites);
    EXPECT_EQ(run.err, reminder + "\nLive fixes to standard output; a key ends them\n\n5 live fixes received\n" +
                           all_done);
    // PVT on, every fix and satellite record acknowledged, PVT off.
    EXPECT_EQ(count_of(run.record, "command 49"), 1);
    EXPECT_EQ(count_of(run.record, "ack 0x33"), 5);
    EXPECT_EQ(count_of(run.record, "ack 0x72"), w.satellites ? 5 : 0);
    EXPECT_EQ(count_of(run.record, "command 50"), 1);
  }
}

#ifdef USBSIM_BINARY
// The same unit on USB: the same sentences and messages; no fix is
// acknowledged (USB has no ACK).
TEST(LiveMode, FixesFromAUnitOnUsbAreTheSameSentences) {
  scratch_directory dir("e2e-live-usb");
  const live_run run = run_live(live_fixture(true), {"-L"}, false, "stdout.txt", "$GPVTG", 5, {}, true);
  EXPECT_EQ(run.status, 0) << run.err;
  check_sentences(run.out, true);
  EXPECT_EQ(run.err, reminder + "\nLive fixes to standard output; a key ends them\n\n5 live fixes received\n" + all_done);
  EXPECT_EQ(count_of(run.record, "command 49"), 1);
  EXPECT_EQ(count_of(run.record, "command 50"), 1);
  for (const std::string& line : run.record) EXPECT_NE(line.rfind("ack ", 0), 0u) << line;
}
#endif

TEST(LiveMode, ALiveLogHoldsTheSentencesAsTheyCome) {
  scratch_directory dir("e2e-live-log");
  const live_run run = run_live(live_fixture(true), {"-L", "live.nmea"}, false, "live.nmea");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  check_sentences(read_file("live.nmea"), true);
  EXPECT_EQ(run.err, reminder + "\nLive fixes to live.nmea; a key ends them\n\n5 live fixes received\n" + all_done);
}

TEST(LiveMode, AGpxFileHoldsATrackOfTheFixes) {
  scratch_directory dir("e2e-live-gpx");
  // The file is put in place at the first fix and at the end.
  const live_run run = run_live(live_fixture(false), {"-L", "live.gpx"}, true, "record.txt", "ack 0x33", 5);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string gpx = read_file("live.gpx");
  // Every fix with a position is a trkpt, in its order, with its UTC time
  // (whole seconds) and, for a 3D fix, its height above sea level.
  std::vector<const sent_fix*> placed;
  for (const sent_fix& f : fixes())
    if (f.fix >= 2) placed.push_back(&f);
  ASSERT_EQ(count_in(gpx, "<trkpt "), static_cast<int>(placed.size())) << gpx;
  std::size_t at = 0;
  for (const sent_fix* f : placed) {
    SCOPED_TRACE(f->legend);
    at = gpx.find("<trkpt lat=\"", at);
    ASSERT_NE(at, std::string::npos);
    const double lat = std::stod(gpx.substr(at + 12));
    const double lon = std::stod(gpx.substr(gpx.find("lon=\"", at) + 5));
    const std::size_t end = gpx.find("</trkpt>", at);
    const std::string point = gpx.substr(at, end - at);
    at = end;
    // A semicircle is 180 / 2^31 degrees.
    EXPECT_NEAR(lat, f->lat, 1e-7);
    EXPECT_NEAR(lon, f->lon, 1e-7);
    const std::time_t utc = static_cast<std::time_t>(std::floor(631065600.0 + f->days * 86400.0 + f->tow - f->leap));
    std::tm parts{};
    gmtime_r(&utc, &parts);
    char time[64];
    std::strftime(time, sizeof time, "<time>%Y-%m-%dT%H:%M:%SZ</time>", &parts);
    EXPECT_NE(point.find(time), std::string::npos) << point;
    if (f->fix == 3 || f->fix == 5) {
      const std::size_t ele = point.find("<ele>");
      ASSERT_NE(ele, std::string::npos) << point;
      EXPECT_NEAR(std::stod(point.substr(ele + 5)), f->alt + f->msl, 0.01);
    } else {
      EXPECT_EQ(point.find("<ele>"), std::string::npos) << "no height without a 3D fix";
    }
  }
  EXPECT_EQ(access("live.gpx.partial", F_OK), -1);
}

TEST(LiveMode, AUnitWithoutLiveFixesIsRefused) {
  scratch_directory dir("e2e-live-refused");
  const garmin_run run = run_against({"--profile", "gps12"}, {"-L"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            reminder + "\nThis receiver announces no live fixes (A800); -L cannot be used with it\n"
                       "\nProgram Terminated.\n\n");
  EXPECT_EQ(count_of(run.record, "command 49"), 0);
}

// A unit that streams live fixes from power-up: the download is the same,
// byte for byte, as from the unit without them, and the fixes are stopped
// before the first transfer.
TEST(LiveMode, ADownloadFromAUnitStreamingFixesIsTheSame) {
  const std::string records =
      "wpt \"HOME\" 614400000 -2982616\n"
      "wpt \"CAMP\" 599500000 -41756626\n"
      "trk \"DAY1\"\n"
      "trkpt 614400000 -2982616 time=1000000000\n"
      "trkpt 614500000 -2992616 time=1000000060\n"
      "trkpt 614600000 -3002616 time=1000000120\n";
  struct unit {
    const char* legend;
    const char* profile;
    std::vector<std::string> sim;
    bool streams;
    int stops;  // command 50 sent, before the first request
  };
  const std::vector<std::string> streaming = {"--pvt-on", "--pvt-from-track", "--pvt-interval", "5",
                                              "--pvt-repeat", "0"};
  std::vector<std::string> deaf = streaming;
  deaf.push_back("--pvt-deaf");
  const unit units[] = {
      // Its array, which follows the product record, announces A800: it is
      // told to stop before the first request, though it sends nothing.
      {"silent until asked", "etrex-vista", {}, false, 1},
      {"streaming from power-up, stopped by command 50", "etrex-vista", streaming, true, 1},
      // Fixes in the middle of every transfer: each acknowledged and
      // passed over, none taken as a record or an answer.
      {"streaming on through command 50", "etrex-vista", deaf, true, 1},
      {"silent GPS V (A800 in its array)", "gpsv", {}, false, 1},
      {"silent Forerunner 305 (A800 in its array)", "forerunner", {}, false, 1},
      // A unit of the table of units without the array: the product
      // request, then the first transfer's command at once, nothing else.
      {"GPS 12, no array", "gps12", {}, false, 0},
  };
  std::string plain_out;
  std::vector<std::string> plain_record;
  for (const unit& u : units) {
    SCOPED_TRACE(u.legend);
    scratch_directory dir(std::string("e2e-live-download-") + std::to_string(&u - units));
    write_file("unit.txt", records);
    std::vector<std::string> sim = {"--fixture", "unit.txt", "--profile", u.profile};
    sim.insert(sim.end(), u.sim.begin(), u.sim.end());
    const garmin_run run = run_against(sim, {"-W", "-T", "out.wpt"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    const std::string out = read_file("out.wpt");
    EXPECT_NE(out.find("HOME"), std::string::npos);
    EXPECT_EQ(count_of(run.record, "command 50"), u.stops);
    ASSERT_GE(run.record.size(), 2u);
    EXPECT_EQ(run.record[0], "product_request");
    if (u.stops == 0) {
      EXPECT_EQ(run.record[1], "command 6");
      EXPECT_EQ(count_of(run.record, "ack 0xfd"), 0);
      continue;
    }
    // Command 50 goes before the first transfer's request.
    std::size_t stop = run.record.size(), first = run.record.size();
    for (std::size_t i = 0; i < run.record.size(); ++i) {
      if (run.record[i] == "command 50" && stop == run.record.size()) stop = i;
      if ((run.record[i] == "command 7" || run.record[i] == "command 6") && first == run.record.size()) first = i;
    }
    EXPECT_LT(stop, first);
    if (std::string(u.profile) != "etrex-vista") continue;
    // What the host sent, but for the acknowledgements of the fixes and
    // the command that stops them (the array is acknowledged as it comes).
    std::vector<std::string> asked;
    for (const std::string& line : run.record) {
      if (line != "ack 0x33" && line != "ack 0xfd" && line != "command 50" && line.rfind("pvt_sent", 0) != 0)
        asked.push_back(line);
    }
    if (!u.streams) {
      plain_out = out;
      plain_record = asked;
      continue;
    }
    EXPECT_EQ(out, plain_out);
    EXPECT_EQ(asked, plain_record) << "no request sent twice, no record refused";
    EXPECT_GT(count_of(run.record, "ack 0x33"), 0);
  }
}

}  // namespace
}  // namespace zentrek::testing

namespace zentrek::testing {
namespace {

// -K: the computer's UTC time sent as the unit's clock, and read back; on
// the serial line and on USB, where a packet is delivered or the unit is
// gone: no NAK, and no acknowledgement to wait for (the unit that does not
// answer on USB is the next test's).
TEST(SetClock, TheUnitTakesTheComputersTimeOrTheRunSaysWhyNot) {
  struct clock_case {
    const char* legend;
    const char* mode;  // what the simulated unit does with the packet
    int status;
    const char* error;  // after the reminder
    const char* ending;
    bool on_usb;  // the case exists on USB too (it has no NAK and no unanswered packet)
    const char* protocols = nullptr;  // the unit's array, when not the eTrex Vista's
  };
  // What came before the failure (the product line) is kept aside.
  const std::string kept = "\nThe records received are kept in clock.txt.partial; clock.txt is as it was\n";
  const std::string cut = kept + "\nProgram Terminated.\n\n";
  const clock_case cases[] = {
      {"taken and read back", "accept", 0, "", all_done.c_str(), true},
      {"refused", "refuse", 1, "\nThe receiver refused the date and time sent; its clock is as it was\n", cut.c_str(),
       false},
      {"not answered", "ignore", 1, "\nThe receiver did not answer the date and time sent\n", cut.c_str(), false},
      // The same ending as the other failures: no "All done".
      {"acknowledged but not taken", "keep", 1,
       "\nThe receiver's clock reads 1/1/2000 00:00:00, more than 2 s from the time sent\n", cut.c_str(), true},
      // Refused before the date and time is sent: the array, which comes
      // after the product record, names no A600.
      {"a unit whose array names no clock", "accept", 1,
       "\nThis receiver announces no date and time (A600); -K cannot be used with it\n", cut.c_str(), true,
       "P000 L001 A010 A100 D108 A800 D800"},
  };
  for (const clock_case& c : cases) {
    for (const bool usb : {false, true}) {
  #ifndef USBSIM_BINARY
      if (usb) continue;
  #endif
      if (usb && !c.on_usb) continue;
      SCOPED_TRACE(std::string(c.legend) + (usb ? ", on USB" : ", on the serial line"));
      scratch_directory dir(std::string("e2e-set-clock-") + c.mode + (usb ? "-usb" : ""));
      const std::time_t before = std::time(nullptr);
      std::vector<std::string> unit = {"--profile", "etrex-vista", "--clock-set", c.mode};
      if (c.protocols != nullptr) {
        write_file("unit.txt", std::string("protocols ") + c.protocols + "\n");
        unit = {"--fixture", "unit.txt", "--clock-set", c.mode};
      }
  #ifdef USBSIM_BINARY
      const garmin_run run = usb ? run_over_usb(unit, {"-K", "clock.txt"}) : run_against(unit, {"-K", "clock.txt"});
  #else
      const garmin_run run = run_against(unit, {"-K", "clock.txt"});
  #endif
      const std::time_t after = std::time(nullptr);
      EXPECT_EQ(run.result.status, c.status) << run.result.err;
      EXPECT_EQ(after_banner(run.result.err), reminder + c.error + c.ending);
      // The time the unit was sent, as its record line shows it.
      std::string sent;
      for (const std::string& line : run.record)
        if (line.find("date_time ") != std::string::npos) sent = line;
      if (c.protocols != nullptr) {
        EXPECT_EQ(sent, "") << "no date and time sent";
        EXPECT_EQ(count_of(run.record, "command 5"), 0);
        continue;
      }
      ASSERT_FALSE(sent.empty()) << "no date and time packet sent";
      int month, day, year, hour, minute, second;
      ASSERT_EQ(std::sscanf(sent.c_str() + sent.find("date_time "),
                            "date_time month=%d day=%d year=%d hour=%d minute=%d second=%d", &month, &day, &year, &hour,
                            &minute, &second),
                6);
      std::tm parts{};
      parts.tm_year = year - 1900;
      parts.tm_mon = month - 1;
      parts.tm_mday = day;
      parts.tm_hour = hour;
      parts.tm_min = minute;
      parts.tm_sec = second;
      const std::time_t stored = timegm(&parts);
      EXPECT_GE(stored, before - 2);
      EXPECT_LE(stored, after + 2);
      if (std::string(c.mode) == "accept") {
        // The clock line of -C, read back from the unit: the time it stored.
        char line[64];
        std::snprintf(line, sizeof line, "GPS Clock %d/%d/%d %02d:%02d:%02d\n", day, month, year, hour, minute, second);
        EXPECT_NE(read_file("clock.txt").find(line), std::string::npos) << read_file("clock.txt");
        EXPECT_EQ(count_of(run.record, "command 5"), 1);
      }
    }
  }
}

#ifdef USBSIM_BINARY
// On USB a packet is delivered or the unit is gone: no unit refuses the
// date and time, and one that does not answer is one that falls silent
// (the --wait rule) or goes away (the vanished-receiver rule).  Either way
// the date and time went out and what came before is kept aside.
TEST(SetClock, AUnitOnUsbThatDoesNotAnswerEndsByTheWaitOrVanishedRule) {
  struct row {
    const char* legend;
    std::vector<std::string> unit;  // after the profile; the unit sends product data and its array first
    const char* error;              // after the reminder
  };
  const row rows[] = {
      {"falls silent after its array", {"--stall-after", "2"}, "\nNo receiver answered on usb:0 in 1 second\n"},
      {"goes away after its array", {"--vanish-after", "3"}, "\nThe receiver on usb:0 went away\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir(std::string("e2e-set-clock-usb-") + r.unit[0].substr(2));
    std::vector<std::string> unit = {"--profile", "etrex-vista", "--clock-set", "accept"};
    unit.insert(unit.end(), r.unit.begin(), r.unit.end());
    const garmin_run run = run_over_usb(unit, {"--wait=1", "-K", "clock.txt"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(after_banner(run.result.err),
              reminder + r.error + "\nThe records received are kept in clock.txt.partial; clock.txt is as it was\n" +
                  "\nProgram Terminated.\n\n");
    bool sent = false;
    for (const std::string& line : run.record) sent = sent || line.rfind("date_time ", 0) == 0;
    EXPECT_TRUE(sent) << "the date and time went out";
    EXPECT_EQ(count_of(run.record, "command 5"), 1) << "and the request to read it back";
    EXPECT_EQ(access("clock.txt", F_OK), -1);
  }
}
#endif

}  // namespace
}  // namespace zentrek::testing

namespace zentrek::testing {
namespace {

// A free loopback port for gpsd (the port of a socket bound to port 0).
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

pid_t start(const std::vector<std::string>& command, const char* err_file) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 1);
    dup2(err, 2);
    std::vector<std::string> text = command;
    std::vector<char*> argv;
    for (std::string& t : text) argv.push_back(t.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::string json_text(const std::string& record, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const std::size_t at = record.find(quoted);
  if (at == std::string::npos) return {};
  std::size_t from = at + quoted.size();
  if (record[from] == '"') return record.substr(from + 1, record.find('"', from + 1) - from - 1);
  std::size_t end = from;
  while (end < record.size() && record[end] != ',' && record[end] != '}') ++end;
  return record.substr(from, end - from);
}

// A real client, not ours: gpsd opens the --pty path as a serial GPS, and
// gpspipe reports what gpsd made of the sentences.
TEST(LiveMode, GpsdReadsTheFixesFromThePseudoTerminal) {
  const char* const gpsd = "/usr/sbin/gpsd";
  const char* const gpspipe = "/usr/bin/gpspipe";
  if (access(gpsd, X_OK) != 0 || access(gpspipe, X_OK) != 0)
    GTEST_SKIP() << "gpsd and gpspipe (Debian gpsd, gpsd-clients) are not installed";
  scratch_directory dir("e2e-live-gpsd");
  char here[4096];
  const std::string directory = getcwd(here, sizeof here) ? here : ".";
  const std::string feed = directory + "/gps";
  write_file("live.txt", live_fixture(true));
  simulator sim({"--fixture", "live.txt", "--pvt-interval", "100", "--pvt-repeat", "0", "--record", "record.txt"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  keyed_zentrek program({"-L", "--pty=" + feed, sim.port_option()}, keys[0]);
  close(keys[0]);
  ASSERT_TRUE(wait_for("stderr.txt", "a key ends them", 5)) << read_file("stderr.txt");
  const int port = free_port();
  ASSERT_GT(port, 0);
  const pid_t daemon = start({gpsd, "-N", "-n", "-b", "-S", std::to_string(port), "-F", directory + "/gpsd.sock", feed},
                             "gpsd.txt");
  // gpspipe gives up after 10 s at most; 60 reports are some 2 s of fixes.
  const std::string pipe_command = "timeout 10 " + std::string(gpspipe) + " -w -n 60 localhost:" +
                                   std::to_string(port) + " > pipe.txt 2>&1";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(std::system(pipe_command.c_str()), 0) << read_file("pipe.txt") << read_file("gpsd.txt");
  kill(daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
  ASSERT_EQ(write(keys[1], "q", 1), 1);
  EXPECT_EQ(program.wait_for_end(10), 0);
  close(keys[1]);
  sim.stop();
  EXPECT_NE(access(feed.c_str(), F_OK), 0) << "the link is removed at the end";

  const std::vector<std::string> reports = lines_of(read_file("pipe.txt"));
  for (const sent_fix& f : fixes()) {
    if (f.fix < 2) continue;
    SCOPED_TRACE(f.legend);
    const double since_1970 = 631065600.0 + f.days * 86400.0 + f.tow - f.leap;
    const std::time_t whole = static_cast<std::time_t>(std::floor(since_1970));
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char time[64];
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &parts);
    char with_ms[80];
    std::snprintf(with_ms, sizeof with_ms, "%s.%03dZ", time,
                  static_cast<int>(std::lround((since_1970 - whole) * 100)) * 10);
    bool seen = false;
    for (const std::string& r : reports) {
      if (json_text(r, "class") != "TPV" || json_text(r, "time") != with_ms || json_text(r, "lat").empty()) continue;
      seen = true;
      EXPECT_EQ(json_text(r, "mode"), f.fix == 3 || f.fix == 5 ? "3" : "2") << r;
      EXPECT_NEAR(std::stod(json_text(r, "lat")), f.lat, 1e-6) << r;
      EXPECT_NEAR(std::stod(json_text(r, "lon")), f.lon, 1e-6) << r;
      if (f.fix == 3 || f.fix == 5) {
        EXPECT_NEAR(std::stod(json_text(r, "altMSL")), f.alt + f.msl, 0.011) << r;
      }
    }
    EXPECT_TRUE(seen) << "no TPV of " << with_ms << " in\n" << read_file("pipe.txt");
  }
  // The satellites, as gpsd's SKY report has them.
  bool sky = false;
  for (const std::string& r : reports) {
    if (json_text(r, "class") != "SKY" || r.find("\"satellites\"") == std::string::npos) continue;
    sky = true;
    for (const sent_satellite& s : satellites) {
      const std::string entry = "{\"PRN\":" + std::to_string(s.prn) + ",";
      const std::size_t at = r.find(entry);
      ASSERT_NE(at, std::string::npos) << r;
      const std::string one = r.substr(at, r.find('}', at) - at + 1);
      EXPECT_EQ(std::stod(json_text(one, "el")), s.elevation) << one;
      EXPECT_EQ(std::stod(json_text(one, "az")), s.azimuth) << one;
      EXPECT_EQ(json_text(one, "used"), s.used ? "true" : "false") << one;
    }
  }
  EXPECT_TRUE(sky) << read_file("pipe.txt");
}

}  // namespace
}  // namespace zentrek::testing

namespace zentrek::testing {
namespace {

// The receiver vanishes in the middle of the live session (the simulator
// ends, its terminal closes): the run ends as a download's does, status 1.
TEST(LiveMode, AReceiverThatGoesAwayEndsTheRun) {
  scratch_directory dir("e2e-live-gone");
  write_file("live.txt", live_fixture(false));
  simulator sim({"--fixture", "live.txt", "--pvt-interval", "50", "--pvt-repeat", "0"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  keyed_zentrek program({"-L", sim.port_option()}, keys[0]);
  close(keys[0]);
  ASSERT_TRUE(wait_for("stdout.txt", "$GPVTG", 5));
  sim.stop();
  EXPECT_EQ(program.wait_for_end(10), 1);
  close(keys[1]);
  const std::string err = read_file("stderr.txt");
  EXPECT_NE(err.find("\nThe receiver on " + sim.pty() + " went away\n"), std::string::npos) << err;
}

// The reader of standard output goes away (`zentrek -L | head -c 1`): the
// session ends as after a key, the unit told to stop, but the output could
// not be written: the run says so and ends 1.
TEST(LiveMode, AReaderThatGoesAwayEndsTheSessionWithTheUnitStopped) {
  scratch_directory dir("e2e-live-reader-gone");
  write_file("live.txt", live_fixture(false));
  simulator sim({"--fixture", "live.txt", "--pvt-interval", "20", "--pvt-repeat", "0", "--record", "record.txt"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const std::string command = std::string("(timeout 20 '") + ZENTREK_BINARY + "' -L " + sim.port_option() +
                              " </dev/null 2>stderr.txt; echo $? >status.txt) | head -c 1 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(wait_for("record.txt", "command 50", 5));
  sim.stop();
  EXPECT_EQ(read_file("status.txt"), "1\n");
  EXPECT_EQ(after_banner(read_file("stderr.txt")),
            reminder + "\nLive fixes to standard output; a key ends them\n"
                       "\nCould not write standard output: Broken pipe\n"
                       "\nProgram Terminated.\n\n");
  const std::vector<std::string> record = lines_of(read_file("record.txt"));
  EXPECT_EQ(count_of(record, "command 49"), 1);
  EXPECT_EQ(count_of(record, "command 50"), 1);
}

}  // namespace
}  // namespace zentrek::testing

namespace zentrek::testing {
namespace {

// A second reader of the simulator's D800 records, not ours: GPSBabel's
// realtime mode reads the same fixes from the simulated unit, on the serial
// line and on USB (the emulated USB unit, gpsbabel -f usb:).  Only the
// fields it reads soundly are compared: position (three decimals of a
// minute) and fix quality.  (Its times add the fraction of the time of
// week as thousands of seconds, and its altitude is the ellipsoid's, so
// neither is compared.)
TEST(LiveMode, GpsbabelReadsTheSimulatorsFixesAsSent) {
  if (access("/usr/bin/gpsbabel", X_OK) != 0) GTEST_SKIP() << "gpsbabel is not installed";
  struct unit {
    const char* legend;
    std::string program;  // the simulated unit, which runs gpsbabel
    const char* port;     // gpsbabel's name of it
  };
  std::vector<unit> units = {{"on the serial line", gpssim_binary(), "{pty}"}};
#ifdef USBSIM_BINARY
  units.push_back({"on USB", USBSIM_BINARY, "usb:"});
#endif
  for (const unit& u : units) {
    SCOPED_TRACE(u.legend);
    scratch_directory dir(std::string("e2e-live-gpsbabel-") + (u.port[0] == 'u' ? "usb" : "serial"));
    write_file("live.txt", live_fixture(false));
    const std::string command = u.program +
                                " --fixture live.txt --pvt-interval 50 -- timeout 3 gpsbabel -T -i garmin -f " +
                                u.port + " -o nmea -F gpsbabel.nmea 2> gpssim.txt";
    // gpsbabel streams until timeout ends it.
    if (std::system(command.c_str()) < 0) FAIL() << "could not run the simulator";
    std::vector<std::vector<std::string>> ggas;
    for (const std::string& line : lines_of(read_file("gpsbabel.nmea"))) {
      if (line.rfind("$GPGGA,", 0) == 0) ggas.push_back(fields_of(line.substr(1, line.find('*') - 1)));
    }
    ASSERT_GE(ggas.size(), fixes().size()) << read_file("gpsbabel.nmea") << read_file("gpssim.txt");
    for (std::size_t i = 0; i < fixes().size(); ++i) {
      const sent_fix& f = fixes()[i];
      SCOPED_TRACE(f.legend);
      const std::vector<std::string>& gga = ggas[i];
      ASSERT_GE(gga.size(), 7u);
      if (f.fix < 2) continue;
      const double minute = 1.0 / 60.0;
      EXPECT_NEAR(degrees_of(gga[2], gga[3], 2), f.lat, 0.0006 * minute);
      EXPECT_NEAR(degrees_of(gga[4], gga[5], 3), f.lon, 0.0006 * minute);
      EXPECT_EQ(gga[6], std::to_string(f.quality));
    }
  }
}

}  // namespace
}  // namespace zentrek::testing

// Times through every path of the real program: GPX to GPX keeps every time
// GPX holds; into an exchange file or to a receiver only the times of the
// receiver's 32-bit seconds (1989-12-31 00:00:00 to 2126-02-06 06:28:15
// UTC) go, and any other is refused with its place before anything is
// written or sent; downloads of the classic layouts leave out the time that
// those units leave 0 (or 0xFFFFFFFF).
//
// Expected values are worked out by hand: receiver seconds = seconds since
// 1970 - 631065600; 2038-01-19T03:14:08Z is 2^31 since 1970, 2106-02-07
// 06:28:16 is 2^32, and 0xFFFFFFFF receiver seconds is 2126-02-06 06:28:15.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "support/shell_run.h"

namespace zentrek::testing {
namespace {

struct time_row {
  const char* legend;
  std::string gpx;       // the GPX time
  std::string date;      // the exchange file's date field of the same moment
  bool receiver;         // within the receiver's seconds
  long long seconds;     // the receiver seconds when it is
};

const std::vector<time_row>& rows() {
  static const std::vector<time_row> table = {
      {"the day before the receiver's epoch", "1989-12-30T12:00:00Z", "Sat Dec 30 12:00:00 1989", false, 0},
      {"the receiver's epoch", "1989-12-31T00:00:00Z", "Sun Dec 31 00:00:00 1989", true, 0},
      {"2^31 seconds since 1970", "2038-01-19T03:14:08Z", "Tue Jan 19 03:14:08 2038", true, 1516418048},
      {"2^32 seconds since 1970", "2106-02-07T06:28:16Z", "Sun Feb 07 06:28:16 2106", true, 3663901696},
      {"the last receiver second", "2126-02-06T06:28:15Z", "Wed Feb 06 06:28:15 2126", true, 4294967295},
      {"one second later", "2126-02-06T06:28:16Z", "Wed Feb 06 06:28:16 2126", false, 0},
      {"the year 9999", "9999-12-31T23:59:59Z", "Fri Dec 31 23:59:59 9999", false, 0},
  };
  return table;
}

const std::string gpx_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
const std::string wpt_open = "<wpt lat=\"51.5\" lon=\"-0.1\">";

// A GPX file of one waypoint A with the time on line 3.
std::string gpx_with(const std::string& time) {
  return gpx_head + wpt_open + "<time>" + time + "</time><name>A</name></wpt>\n</gpx>\n";
}

// An exchange file of one W line (line 1) with the date.
std::string w_line(const std::string& date) { return "W  A      N51 30.0000 W000 06.0000 " + date + " COMMENT"; }
std::string exchange_with(const std::string& date) { return w_line(date) + "\n"; }

// The refusal of a GPX time: the file, line 3 and the column of <time>.
std::string gpx_refusal(const time_row& r) {
  return "\nin.gpx:3:" + std::to_string(wpt_open.size() + 1) + ": time \"" + r.gpx +
         "\" is outside the receiver's times, 1989-12-31T00:00:00Z to 2126-02-06T06:28:15Z\n";
}

// The refusal of an exchange date: the line as read from column 3, a line
// end, and the marker under the year (columns 55 to 58 of a W line).
std::string exchange_refusal(const time_row& r) {
  return w_line(r.date).substr(3) + "\n\n" + std::string(55 - 3, ' ') +
         "| Error date should be Dec 31 1989 to Feb 06 2126 at LINE 1\n\nError please correct\n";
}

std::string time_element(const std::string& time) { return "<time>" + time + "</time>"; }

TEST(Times, GpxToGpxKeepsEveryTime) {
  scratch_directory dir("e2e-times-gpx-gpx");
  std::string file = gpx_head;
  for (const time_row& r : rows()) file += wpt_open + time_element(r.gpx) + "<name>A</name></wpt>\n";
  write_file("in.gpx", file + "</gpx>\n");
  ASSERT_EQ(run_zentrek_here("-X100 in.gpx out.gpx"), 0) << read_file("stderr.txt");
  const std::string out = read_file("out.gpx");
  for (const time_row& r : rows()) EXPECT_NE(out.find(time_element(r.gpx)), std::string::npos) << r.legend;
}

TEST(Times, IntoAnExchangeFileOnlyTheReceiversTimesGo) {
  int n = 0;
  for (const time_row& r : rows()) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir("e2e-times-to-exchange-" + std::to_string(n++));
    write_file("in.gpx", gpx_with(r.gpx));
    const int status = run_zentrek_here("-X100 in.gpx out.wpt");
    const std::string err = read_file("stderr.txt");
    if (r.receiver) {
      ASSERT_EQ(status, 0) << err;
      const std::vector<std::string> lines = lines_of(read_file("out.wpt"));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back().substr(35, 24), r.date);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find(gpx_refusal(r)), std::string::npos) << err;
      EXPECT_EQ(access("out.wpt", F_OK), -1) << "nothing is written";
    }
  }
}

TEST(Times, AnExchangeFilesDatesOutsideTheReceiversAreRefusedWithTheirMarker) {
  int n = 0;
  for (const time_row& r : rows()) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir("e2e-times-from-exchange-" + std::to_string(n++));
    write_file("in.wpt", exchange_with(r.date));
    for (const char* output : {"out.gpx", "out.wpt"}) {
      SCOPED_TRACE(output);
      const int status = run_zentrek_here(std::string("-X100 in.wpt ") + output);
      const std::string err = read_file("stderr.txt");
      if (r.receiver) {
        ASSERT_EQ(status, 0) << err;
        if (std::string(output) == "out.gpx") {
          EXPECT_NE(read_file(output).find(time_element(r.gpx)), std::string::npos);
        } else {
          EXPECT_EQ(lines_of(read_file(output)).back().substr(35, 24), r.date);
        }
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(exchange_refusal(r)), std::string::npos) << err;
        EXPECT_EQ(access(output, F_OK), -1);
        EXPECT_EQ(access((std::string(output) + ".partial").c_str(), F_OK), -1) << "no record was written";
      }
    }
  }
}

// The time field of the one waypoint the host sent, from the simulator's
// record: "time=N" of the classic record, or of the decoded D110 line.
std::string sent_time(const std::vector<std::string>& record) {
  for (const std::string& line : record) {
    if (line.rfind("waypoint ", 0) != 0 && line.rfind("decoded waypoint ", 0) != 0) continue;
    const std::size_t at = line.find(" time=");
    if (at == std::string::npos) continue;
    const std::size_t end = line.find(' ', at + 6);
    return line.substr(at + 6, end - at - 6);
  }
  return "<none sent>";
}

TEST(Times, UploadsSendTheReceiversSecondsAndRefuseTheRestBeforeSending) {
  struct unit {
    const char* legend;
    std::vector<std::string> sim;
  };
  const std::vector<unit> units = {
      {"a classic unit (D100)", {"--fixture", e2e_data("receiver_empty.txt")}},
      {"a D110 unit", {"--profile", "etrex-venture-hc"}},
  };
  int n = 0;
  for (const unit& u : units) {
    for (const time_row& r : rows()) {
      for (const char* file : {"in.gpx", "in.wpt"}) {
        SCOPED_TRACE(std::string(u.legend) + ", " + file + ", " + r.legend);
        scratch_directory dir("e2e-times-upload-" + std::to_string(n++));
        write_file("in.gpx", gpx_with(r.gpx));
        write_file("in.wpt", exchange_with(r.date));
        const garmin_run run = run_against(u.sim, {"-U", file});
        if (r.receiver) {
          EXPECT_EQ(run.result.status, 0) << run.result.err;
          // The D110's 0xFFFFFFFF is its "unknown" marker: the last second
          // of the range goes as that same value.
          const bool d110 = u.sim[0] == "--profile";
          const std::string expected = d110 && r.seconds == 4294967295 ? "unknown" : std::to_string(r.seconds);
          EXPECT_EQ(sent_time(run.record), expected);
        } else {
          EXPECT_EQ(run.result.status, 1);
          const std::string refusal = std::string(file) == "in.gpx" ? gpx_refusal(r) : exchange_refusal(r);
          EXPECT_NE(run.result.err.find(refusal), std::string::npos) << run.result.err;
          EXPECT_EQ(run.record, std::vector<std::string>{}) << "nothing is sent";
        }
      }
    }
  }
}

// The wpt element of the waypoint named name in a GPX document.
std::string wpt_named(const std::string& gpx, const std::string& name) {
  const std::size_t at = gpx.find("<name>" + name + "</name>");
  if (at == std::string::npos) return "<no wpt " + name + ">";
  const std::size_t start = gpx.rfind("<wpt", at);
  return gpx.substr(start, gpx.find("</wpt>", at) - start);
}

TEST(Times, DownloadsOfTheClassicLayoutsLeaveOutTheirZeroTime) {
  struct download_row {
    const char* legend;
    std::string name;
    std::string fixture_time;  // the fixture line's fields after the position
    std::string gpx_time;      // empty: no <time>
    std::string date;          // the W line's date field
  };
  struct unit {
    const char* directory;
    std::string fixture_head;  // the simulator's fixture before the waypoints
    std::string record;        // the fixture's word for a waypoint
    std::vector<download_row> table;
    bool exchange_dates;  // the table's dates are checked in an exchange file too
  };
  const std::vector<unit> units = {
      {"e2e-times-download-d100",
       "product 999 250 \"GPS 38 Software Version 2.50\\x00\"\n",
       "waypoint",
       {
           {"D100 time 0: no time", "ZERO", "0 \"C\"", "", "Sun Dec 31 00:00:00 1989"},
           {"D100 time 0xFFFFFFFF: no time, written as 0", "ONES", "0xFFFFFFFF \"C\"", "", "Sun Dec 31 00:00:00 1989"},
           {"D100 time 0xFFFFFFFE: 2126 in both files", "FFFE", "0xFFFFFFFE \"C\"", "2126-02-06T06:28:14Z",
            "Wed Feb 06 06:28:14 2126"},
           {"D100 past 2038", "Y2038", "1516418048 \"C\"", "2038-01-19T03:14:08Z", "Tue Jan 19 03:14:08 2038"},
       },
       true},
      {"e2e-times-download-d110",
       "profile etrex-venture-hc\n",
       "wpt",
       {
           {"D110 time 0 is a time", "ZERO", "time=0", "1989-12-31T00:00:00Z", ""},
           {"D110 time unknown", "NONE", "", "", ""},
           {"D110 time 0xFFFFFFFE", "FFFE", "time=0xFFFFFFFE", "2126-02-06T06:28:14Z", ""},
       },
       false},
  };
  for (const unit& u : units) {
    scratch_directory dir(u.directory);
    std::string receiver = u.fixture_head;
    for (const download_row& r : u.table)
      receiver += u.record + " \"" + r.name + "\" 614157084 -67033 " + r.fixture_time + "\n";
    write_file("receiver.txt", receiver);
    const garmin_run gpx = run_against({"--fixture", "receiver.txt"}, {"-W", "out.gpx"});
    ASSERT_EQ(gpx.result.status, 0) << gpx.result.err;
    const std::string gpx_text = read_file("out.gpx");
    std::string wpt_text;
    if (u.exchange_dates) {
      const garmin_run exchange = run_against({"--fixture", "receiver.txt"}, {"-W", "out.wpt"});
      ASSERT_EQ(exchange.result.status, 0) << exchange.result.err;
      wpt_text = read_file("out.wpt");
    }
    for (const download_row& r : u.table) {
      SCOPED_TRACE(r.legend);
      const std::string wpt = wpt_named(gpx_text, r.name);
      if (r.gpx_time.empty()) {
        EXPECT_EQ(wpt.find("<time>"), std::string::npos) << wpt;
      } else {
        EXPECT_NE(wpt.find(time_element(r.gpx_time)), std::string::npos) << wpt;
      }
      if (!u.exchange_dates) continue;
      const std::string id = "W  " + r.name + std::string(6 - r.name.size(), ' ');
      const std::size_t line = wpt_text.find(id);
      ASSERT_NE(line, std::string::npos);
      EXPECT_EQ(wpt_text.substr(line + 35, 24), r.date);
    }
  }
}

}  // namespace
}  // namespace zentrek::testing

// What a user pastes into a report and what a script relies on: -I on every
// simulated unit, --trace of a small download, --wait against a silent and
// an answering receiver; each on USB too where the emulated USB unit was
// built.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

// ---- -I ----

struct identify_case {
  const char* profile;              // gpssim's --profile; "" for none
  std::vector<std::string> report;  // the lines on standard output
};

void PrintTo(const identify_case& c, std::ostream* os) { *os << c.profile; }

// The classic layouts of a product the table does not hold.
const std::vector<std::string> classic_kinds = {
    "Waypoints: A100 D100",          "Routes: A200 D200 or D201 (by the header's size) D100", "Track log: A300 D300",
    "Proximity waypoints: A400 D400", "Clock: A600 D600",            "Position: A700 D700"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The products, versions, descriptions and arrays of the simulator's
// profiles (tools/gpssim/fixtures/README.md); for the units without an
// array, the rows of the Garmin document's table of units that send none.
std::vector<identify_case> identify_cases() {
  return {
      {"", with({"Product ID: 99", "Software version: 1.00", "Description: GPSSIM Software Version 1.00",
                 "Protocols: none: product 99 is not in the product table, so the classic layouts"},
                classic_kinds)},
      {"gps12",
       {"Product ID: 77", "Software version: 2.60", "Description: GPS 12 Software Version 2.60",
        "Protocols: none: the product table gives L001 A010 A100 D100 A200 D201 D100 A300 D300 A400 D400 A500 D501",
        "Waypoints: A100 D100", "Routes: A200 D201 D100", "Track log: A300 D300", "Proximity waypoints: A400 D400",
        "Clock: A600 D600", "Position: A700 D700"}},
      {"gps12xl",
       {"Product ID: 77", "Software version: 4.60", "Description: GPS 12XL Software Version 4.60",
        "Protocols: none: the product table gives L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
        "Waypoints: A100 D103", "Routes: A200 D201 D103", "Track log: A300 D300", "Proximity waypoints: A400 D403",
        "Clock: A600 D600", "Position: A700 D700"}},
      {"gps3",
       {"Product ID: 72", "Software version: 2.50", "Description: GPS III Software Version 2.50",
        "Protocols: none: the product table gives L001 A010 A100 D104 A200 D201 D104 A300 D300 A500 D501",
        "Waypoints: A100 D104", "Routes: A200 D201 D104", "Track log: A300 D300", "Proximity waypoints: none",
        "Clock: A600 D600", "Position: A700 D700"}},
      {"gpsmap220",
       {"Product ID: 29", "Software version: 4.00", "Description: GPSMAP 220 Software Version 4.00",
        "Protocols: none: the product table gives L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500",
        "Waypoints: A100 D102", "Routes: A200 D201 D102", "Track log: A300 D300", "Proximity waypoints: A400 D102",
        "Clock: A600 D600", "Position: A700 D700"}},
      {"etrex-vista",
       {"Product ID: 169", "Software version: 3.60", "Description: eTrex Vista Software Version 3.60",
        "Protocols: P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A500 D501 A600 D600 A700 D700 A800 "
        "D800",
        "Waypoints: A100 D108", "Routes: A201 D202 D108 D210", "Track log: A301 D310 D301",
        "Proximity waypoints: none", "Clock: A600 D600", "Position: A700 D700"}},
      {"gpsv",
       {"Product ID: 155", "Software version: 2.70", "Description: GPS V Software Version 2.70",
        "Protocols: P000 L001 A010 A100 D109 A201 D202 D109 D210 A301 D310 D301 A400 D109 A500 D501 A600 D600 A700 "
        "D700 A800 D800",
        "Waypoints: A100 D109", "Routes: A201 D202 D109 D210", "Track log: A301 D310 D301",
        "Proximity waypoints: A400 D109", "Clock: A600 D600", "Position: A700 D700"}},
      {"etrex-venture-hc",
       {"Product ID: 694", "Software version: 2.80", "Description: eTrex Venture HC Software Version 2.80",
        "Protocols: P000 L001 A010 A100 D110 A201 D202 D110 D210 A301 D312 D302 A500 D501 A600 D600 A700 D700 A800 "
        "D800",
        "Waypoints: A100 D110", "Routes: A201 D202 D110 D210", "Track log: A301 D312 D302",
        "Proximity waypoints: none", "Clock: A600 D600", "Position: A700 D700"}},
      {"forerunner",
       {"Product ID: 484", "Software version: 2.50", "Description: Forerunner 305 Software Version 2.50",
        "Protocols: P000 L001 A010 A100 D110 A201 D202 D110 D210 A302 D311 D304 A500 D501 A600 D600 A700 D700 A800 "
        "D800",
        "Waypoints: A100 D110", "Routes: A201 D202 D110 D210", "Track log: A302 D311 D304",
        "Proximity waypoints: none", "Clock: A600 D600", "Position: A700 D700"}},
  };
}

class identify : public ::testing::TestWithParam<identify_case> {};

// On the serial line, and on USB where the emulated USB unit was built.
TEST_P(identify, NamesTheUnitItsProtocolsAndLayoutsAndMovesNoRecord) {
  const identify_case& c = GetParam();
  for (const bool usb : {false, true}) {
#ifndef USBSIM_BINARY
    if (usb) continue;
#endif
    SCOPED_TRACE(usb ? "on USB" : "on the serial line");
    scratch_directory dir(std::string("e2e-identify-") + (*c.profile ? c.profile : "none") + (usb ? "-usb" : ""));
    std::vector<std::string> sim = {"--fixture", e2e_data("receiver.txt")};
    if (*c.profile) sim = {"--profile", c.profile};
#ifdef USBSIM_BINARY
    const garmin_run run = usb ? run_over_usb(sim, {"-I"}) : run_against(sim, {"-I"});
#else
    const garmin_run run = run_against(sim, {"-I"});
#endif
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(lines_of(run.result.out), c.profile[0] ? c.report : with({"Product ID: 999", "Software version: 2.50",
                                                                        "Description: GPS 38 Software Version 2.50",
                                                                        "Protocols: none: product 999 is not in the "
                                                                        "product table, so the classic layouts"},
                                                                       classic_kinds));
    EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
    // The product request and nothing else.
    EXPECT_EQ(application_lines(run.record), std::vector<std::string>{});
    EXPECT_EQ(count_of(run.record, "product_request"), 1);
    for (const std::string& line : run.record) EXPECT_EQ(line.rfind("command ", 0), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, identify, ::testing::ValuesIn(identify_cases()),
                         [](const ::testing::TestParamInfo<identify_case>& info) {
                           std::string name = *info.param.profile ? info.param.profile : "receiver_fixture";
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

TEST(Identify, TheDefaultSimulatorIsTheClassicUnit) {
  scratch_directory dir("e2e-identify-default");
  const garmin_run run = run_against({}, {"-I"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(lines_of(run.result.out), identify_cases()[0].report);
}

// ---- --trace ----

// The data of a D100 waypoint as the fixture gives it: ident padded to 6,
// latitude, longitude, time (little-endian), comment padded to 40.
std::string d100_hex(const std::string& ident, int32_t lat, int32_t lon, uint32_t time, const std::string& comment) {
  std::string bytes = ident + std::string(6 - ident.size(), ' ');
  for (uint32_t v : {static_cast<uint32_t>(lat), static_cast<uint32_t>(lon), time})
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i) & 0xFF);
  bytes += comment + std::string(40 - comment.size(), ' ');
  std::string hex;
  for (char b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, " %02X", static_cast<unsigned char>(b));
    hex += two;
  }
  return hex;
}

// The trace lines with their times taken out: "send T ms ...".
std::vector<std::string> untimed(const std::string& err) {
  static const std::regex timed("^(send|recv) +[0-9]+ ms ");
  std::vector<std::string> out;
  for (const std::string& line : lines_of(err)) {
    if (std::regex_search(line, timed)) out.push_back(std::regex_replace(line, timed, "$1 T ms "));
  }
  return out;
}

// The traced conversation of a waypoint download (-W) from the unit of
// tests/data/e2e/receiver.txt.  acknowledged: the line has the link
// layer's acknowledgements (serial); over USB none is sent or received:
// the Garmin document's USB packets carry no ACK or NAK.
std::vector<std::string> waypoint_download_trace(bool acknowledged) {
  // The positions are in degrees on WGS 84, cut (not rounded) to six
  // decimals; the waypoints those of tests/data/e2e/receiver.txt.
  struct wpt {
    const char* ident;
    int32_t lat, lon;
    uint32_t time;
    const char* comment;
    const char* degrees;
  };
  const wpt waypoints[] = {
      {"LIGHT", 606300894, -13211632, 0, "LIGHTHOUSE", "50.819553 -1.107386"},
      {"BUOY", -143877851, -919117555, 224067787, "BUOY OFF THE REEF", "-12.059702 -77.039543"},
      {"HOME", 614157084, -67033, 224067787, "HOUSE BY THE PARK", "51.478052 -0.005618"},
      {"PORT05", 61049206, 84191772, 300000000, "HARBOUR", "5.117085 7.056872"},
      {"WEST", 485440900, -883393713, 100000, "BATTERY PARK", "40.689186 -74.045205"},
      {"SOUTH", -403895068, 1804008041, 1000000000, "OPERA HOUSE", "-33.854093 151.210207"},
  };
  std::vector<std::string> expected;
  const auto ack = [&](const std::string& line) {
    if (acknowledged) expected.push_back(line);
  };
  expected.push_back("send T ms 0xFE product request, 0 bytes:");
  ack("recv T ms 0x06 ack, 2 bytes (of 0xFE product request): FE 00");
  expected.push_back(
      "recv T ms 0xFF product data, 33 bytes (product 999, version 2.50, GPS 38 Software Version 2.50): E7 03 FA 00 "
      "47 50 53 20 33 38 20 53 6F 66 74 77 61 72 65 20 56 65 72 73 69 6F 6E 20 32 2E 35 30 00");
  expected.push_back("send T ms 0x0A command, 2 bytes (transfer waypoints): 07 00");
  ack("recv T ms 0x06 ack, 2 bytes (of 0x0A command): 0A 00");
  expected.push_back("recv T ms 0x1B records, 2 bytes (6 records): 06 00");
  ack("send T ms 0x06 ack, 2 bytes (of 0x1B records): 1B 00");
  for (const wpt& w : waypoints) {
    expected.push_back(std::string("recv T ms 0x23 waypoint, 58 bytes (") + w.ident + " " + w.degrees +
                       "):" + d100_hex(w.ident, w.lat, w.lon, w.time, w.comment));
    ack("send T ms 0x06 ack, 2 bytes (of 0x23 waypoint): 23 00");
  }
  expected.push_back("recv T ms 0x0C transfer complete, 2 bytes (transfer waypoints): 07 00");
  return expected;
}

TEST(Trace, ShowsEveryPacketInOrderAndLeavesTheFileAsItWas) {
  scratch_directory dir("e2e-trace");
  const std::vector<std::string> sim = {"--fixture", e2e_data("receiver.txt")};
  const garmin_run traced = run_against(sim, {"--trace", "-W", "traced.txt"});
  const garmin_run plain = run_against(sim, {"-W", "plain.txt"});
  EXPECT_EQ(traced.result.status, 0) << traced.result.err;
  EXPECT_EQ(read_file("traced.txt"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(read_file("traced.txt"), read_file("plain.txt"));
  EXPECT_EQ(untimed(traced.result.err), waypoint_download_trace(true));
  // Nothing else changed on the error stream.
  std::vector<std::string> rest;
  for (const std::string& line : lines_of(after_banner(traced.result.err)))
    if (line.rfind("send ", 0) != 0 && line.rfind("recv ", 0) != 0) rest.push_back(line);
  EXPECT_EQ(rest, lines_of(after_banner(plain.result.err)));
}

#ifdef USBSIM_BINARY
// Over USB the trace shows the packets that cross the cable: the same
// requests and records, and no acknowledgement either way.
TEST(Trace, OverUsbShowsThePacketsOnTheCableWithoutAcknowledgements) {
  scratch_directory dir("e2e-trace-usb");
  const std::vector<std::string> unit = {"--fixture", e2e_data("receiver.txt")};
  const garmin_run usb = run_over_usb(unit, {"--trace", "-W", "usb.txt"});
  const garmin_run plain = run_over_usb(unit, {"-W", "plain.txt"});
  EXPECT_EQ(usb.result.status, 0) << usb.result.err;
  EXPECT_EQ(read_file("usb.txt"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(untimed(usb.result.err), waypoint_download_trace(false));
  std::vector<std::string> rest;
  for (const std::string& line : lines_of(after_banner(usb.result.err)))
    if (line.rfind("send ", 0) != 0 && line.rfind("recv ", 0) != 0) rest.push_back(line);
  EXPECT_EQ(rest, lines_of(after_banner(plain.result.err)));
}
#endif

// ---- --wait ----

TEST(Wait, ASilentReceiverEndsTheRunInItsSeconds) {
  scratch_directory dir("e2e-wait-silent");
  write_file("keep.wpt", "what was here before\n");
  // The simulator as a plotter answers nothing.
  simulator sim({"--plotter-record", "sent.bin"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const auto start = std::chrono::steady_clock::now();
  const program_result r = run_zentrek({"--wait=2", "-W", "keep.wpt", sim.port_option()}, ".", std::nullopt, 20);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.err), reminder + "\nNo receiver answered on " + sim.pty() + " in 2 seconds\n" +
                                     "\nProgram Terminated.\n\n");
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(read_file("keep.wpt"), "what was here before\n");
  EXPECT_EQ(access("keep.wpt.partial", F_OK), -1) << "nothing came, so nothing is kept";
}

TEST(Wait, AReceiverThatFallsSilentKeepsWhatCameBesideTheFile) {
  // The track comes, the waypoint command goes unanswered: the run ends a
  // second after the last byte, the file as it was, the track points kept
  // beside it.
  scratch_directory dir("e2e-wait-falls-silent");
  write_file("keep.wpt", "what was here before\n");
  simulator sim({"--fixture", e2e_data("receiver.txt"), "--fault", "ignore@3"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const program_result r =
      run_zentrek({"--wait=1", "-T", "-W", "keep.wpt", sim.port_option()}, ".", std::nullopt, 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.err), reminder + "\nNo receiver answered on " + sim.pty() + " in 1 second\n" +
                                     "\nThe records received are kept in keep.wpt.partial; keep.wpt is as it was\n" +
                                     "\nProgram Terminated.\n\n");
  EXPECT_EQ(read_file("keep.wpt"), "what was here before\n");
  EXPECT_EQ(read_file("keep.wpt.partial"), read_file(e2e_data("download_T.txt")));
}

// The NMEA logger waits for sentences, the plotter upload for a line that
// takes its bytes: a line silent (or taking nothing) for SECONDS ends either
// with the same message and status 1.
TEST(Wait, ALineSilentForItsSecondsEndsTheLoggerAndThePlotter) {
  scratch_directory dir("e2e-wait-nmea-plotter");
  write_file("one.txt", "D  75\tOrd Srvy Grt Britn\n"
                        "W  LIGHT  N50 49.1732 W001 06.4432 Sun Dec 31 00:00:00 1989 LIGHTHOUSE\n");
  // A line that takes nothing: a pseudo-terminal whose output is suspended
  // (as by a plotter's XOFF), held open here so that the suspension stays.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string unread_line = ptsname(master);
  const int held = open(unread_line.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(tcflow(held, TCOOFF), 0);
  simulator silent({"--plotter-record", "sent.bin"});  // sends nothing
  ASSERT_FALSE(silent.pty().empty()) << silent.error_text();
  const std::string nmea_reminder = "\nPlease make sure the garmin interface is set to\nNMEA/NMEA or NONE/NMEA\n";
  struct row {
    const char* legend;
    std::vector<std::string> args;
    std::string err;  // after the banner
  };
  const std::vector<row> rows = {
      {"the logger on a line that sends nothing", {"--wait=2", "-N", "log.txt", silent.port_option()},
       nmea_reminder + "\nNo receiver answered on " + silent.pty() + " in 2 seconds\n\nProgram Terminated.\n\n"},
      {"the plotter upload on a line that takes nothing", {"--wait=2", "-Y", "one.txt", "-S" + unread_line},
       nmea_reminder + "\n Total number of waypoint to upload is 1\n\nNo receiver answered on " + unread_line +
           " in 2 seconds\n\nProgram Terminated.\n\n"},
  };
  for (const row& c : rows) {
    const auto start = std::chrono::steady_clock::now();
    const program_result r = run_zentrek(c.args, ".", std::nullopt, 20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << c.legend;
    EXPECT_EQ(after_banner(r.err), c.err) << c.legend;
    EXPECT_GE(seconds, 2.0) << c.legend;
    EXPECT_LT(seconds, 3.0) << c.legend;
  }
  close(held);
  close(master);
}

#ifdef USBSIM_BINARY
// The same on USB: the track comes (product data, records, three points,
// transfer complete), then the unit sends nothing more.
TEST(Wait, AUnitOnUsbThatFallsSilentKeepsWhatCameBesideTheFile) {
  scratch_directory dir("e2e-wait-falls-silent-usb");
  write_file("keep.wpt", "what was here before\n");
  const garmin_run run =
      run_over_usb({"--fixture", e2e_data("receiver.txt"), "--stall-after", "6"}, {"--wait=1", "-T", "-W", "keep.wpt"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err), reminder + "\nNo receiver answered on usb:0 in 1 second\n" +
                                              "\nThe records received are kept in keep.wpt.partial; keep.wpt is as it "
                                              "was\n" +
                                              "\nProgram Terminated.\n\n");
  EXPECT_EQ(read_file("keep.wpt"), "what was here before\n");
  EXPECT_EQ(read_file("keep.wpt.partial"), read_file(e2e_data("download_T.txt")));
}
#endif

TEST(Wait, AnAnsweringReceiverIsUnaffected) {
  scratch_directory dir("e2e-wait-answering");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"--wait=1", "-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
}

}  // namespace
}  // namespace zentrek::testing

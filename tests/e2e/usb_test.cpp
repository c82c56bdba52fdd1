// Garmin units on USB end to end: the real zentrek with -Susb: against the
// emulated USB unit (tools/usbsim), which the real libusb talks to under
// umockdev's preload library.  The unit holds the same fixtures and plays the
// same profiles as the serial simulator; what zentrek writes must be what it
// writes for the same unit over the serial line (tests/data/e2e and the
// serial simulator's runs), and what it uploads the same records.  The USB
// layer's own faults and set-up (a unit missing, gone, silent, held by the
// kernel's driver, closed to the user, slow to start its session, switching
// endpoints, losing a byte)
// are shown here as far as the emulation reaches.  Skipped where usbsim was
// not built (no libusb-1.0 or umockdev).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

#ifdef USBSIM_BINARY

// ---------------------------------------------------------------------------
// Downloads to the exchange file, byte for byte as over the serial line.

struct usb_download_case {
  const char* name;                 // legend and scratch directory
  std::vector<std::string> unit;    // usbsim options beyond the fixture
  std::vector<std::string> letters;
  const char* expected;
};

void PrintTo(const usb_download_case& c, std::ostream* os) { *os << c.name; }

class usb_download : public ::testing::TestWithParam<usb_download_case> {};

TEST_P(usb_download, WritesTheFileTheSerialLineGives) {
  const usb_download_case& c = GetParam();
  scratch_directory dir(std::string("e2e-usb-download-") + c.name);
  std::vector<std::string> unit = {"--fixture", e2e_data("receiver.txt")};
  unit.insert(unit.end(), c.unit.begin(), c.unit.end());
  std::vector<std::string> args = c.letters;
  args.push_back("out.txt");
  const garmin_run run = run_over_usb(unit, args);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data(c.expected)));
  EXPECT_EQ(after_banner(run.result.err), reminder + all_done);
  // The session comes first, and the interface is let go at the end.
  ASSERT_GE(run.record.size(), 3u);
  EXPECT_EQ(run.record.front(), "claim");
  EXPECT_EQ(run.record.back(), "release");
}

INSTANTIATE_TEST_SUITE_P(
    Usb, usb_download,
    ::testing::Values(
        usb_download_case{"all", {}, {"-W", "-T", "-C", "-R", "-V", "-P"}, "download_all.txt"},
        usb_download_case{"W", {}, {"-W"}, "download_W.txt"},
        usb_download_case{"T", {}, {"-T"}, "download_T.txt"},
        usb_download_case{"R", {}, {"-R"}, "download_R.txt"},
        usb_download_case{"C", {}, {"-C"}, "download_C.txt"},
        usb_download_case{"P", {}, {"-P"}, "download_P.txt"},
        usb_download_case{"V", {}, {"-V"}, "download_V.txt"},
        // A unit that answers only the third Start Session.
        usb_download_case{"late_session", {"--ignore-starts", "2"}, {"-W"}, "download_W.txt"},
        // A unit that switches between the interrupt and the bulk endpoint
        // for every packet (Data Available, one packet, the zero-length end).
        usb_download_case{"switch_each", {"--switch-each"}, {"-W", "-T", "-C", "-R", "-V", "-P"}, "download_all.txt"},
        // A unit that sends everything on the interrupt endpoint.
        usb_download_case{"interrupt_only", {"--interrupt-only"}, {"-W", "-T", "-C", "-R", "-V", "-P"},
                          "download_all.txt"}),
    [](const ::testing::TestParamInfo<usb_download_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The unit profiles of the newer layouts: the same GPX and exchange files as
// from the same unit over the serial line, and the same records uploaded.

struct usb_profile_case {
  const char* profile;
  const char* layouts;  // legend
};

void PrintTo(const usb_profile_case& c, std::ostream* os) { *os << c.profile << " (" << c.layouts << ")"; }

class usb_profile : public ::testing::TestWithParam<usb_profile_case> {};

std::string rich_fixture() { return std::string(ZENTREK_SOURCE_DIR "/tools/gpssim/fixtures/rich.txt"); }

TEST_P(usb_profile, DownloadsWhatTheSerialLineDownloads) {
  const usb_profile_case& c = GetParam();
  scratch_directory dir(std::string("e2e-usb-profile-down-") + c.profile);
  const std::vector<std::string> unit = {"--profile", c.profile, "--fixture", rich_fixture()};
  for (const char* name : {"x.gpx", "x.txt"}) {
    SCOPED_TRACE(name);
    const std::string serial_name = std::string("serial-") + name;
    const std::string usb_name = std::string("usb-") + name;
    const garmin_run serial = run_against(unit, {"-W", "-R", "-T", "-P", "-C", serial_name});
    ASSERT_EQ(serial.result.status, 0) << serial.result.err;
    const garmin_run usb = run_over_usb(unit, {"-W", "-R", "-T", "-P", "-C", usb_name});
    ASSERT_EQ(usb.result.status, 0) << usb.result.err;
    EXPECT_EQ(read_file(usb_name), read_file(serial_name));
    EXPECT_EQ(after_banner(usb.result.err), after_banner(serial.result.err));
    EXPECT_EQ(application_lines(usb.record), application_lines(serial.record));
  }
}

TEST_P(usb_profile, UploadsTheRecordsTheSerialLineUploads) {
  const usb_profile_case& c = GetParam();
  scratch_directory dir(std::string("e2e-usb-profile-up-") + c.profile);
  // The files: a download of the rich unit, in both formats, and the
  // exchange file of the upload tests (datum 75).
  const std::vector<std::string> rich = {"--profile", c.profile, "--fixture", rich_fixture()};
  ASSERT_EQ(run_against(rich, {"-W", "-R", "-T", "-P", "up.gpx"}).result.status, 0);
  ASSERT_EQ(run_against(rich, {"-W", "-R", "-T", "-P", "up.txt"}).result.status, 0);
  for (const std::string& file : {std::string("up.gpx"), std::string("up.txt"), e2e_data("upload_75.txt")}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> fresh = {"--profile", c.profile};
    // (A unit without proximity waypoints makes the upload of a file with
    // some end with status 1 either way.)
    const garmin_run serial = run_against(fresh, {"-U", file});
    const garmin_run usb = run_over_usb(fresh, {"-U", file});
    EXPECT_EQ(usb.result.status, serial.result.status) << usb.result.err;
    const std::vector<std::string> sent = application_lines(usb.record);
    EXPECT_GT(sent.size(), 4u) << "records reached the unit";
    EXPECT_EQ(sent, application_lines(serial.record));
    EXPECT_EQ(after_banner(usb.result.err), after_banner(serial.result.err));
  }
}

INSTANTIATE_TEST_SUITE_P(Usb, usb_profile,
                         ::testing::Values(usb_profile_case{"etrex-vista", "D108 A201 A301 D310 D301"},
                                           usb_profile_case{"etrex-venture-hc", "D110 A201 A301 D312 D302"},
                                           usb_profile_case{"forerunner", "D110 A201 A302 D311 D304"}),
                         profile_test_name<usb_profile_case>);

// A Forerunner 305 that drops the first byte of a track point packet: the
// packet is mended (its lost byte is always the layer, 20) and the track is
// the one the serial line gives.
TEST(UsbQuirks, AForerunnerPacketThatLostItsFirstByteIsMended) {
  scratch_directory dir("e2e-usb-lost-byte");
  const std::vector<std::string> unit = {"--profile", "forerunner", "--fixture", rich_fixture()};
  const garmin_run serial = run_against(unit, {"-T", "serial.gpx"});
  ASSERT_EQ(serial.result.status, 0) << serial.result.err;
  // Packets: product data, array, records, track header, points...
  std::vector<std::string> lossy = unit;
  lossy.insert(lossy.end(), {"--lose-first-byte", "6"});
  const garmin_run usb = run_over_usb(lossy, {"-T", "usb.gpx"});
  ASSERT_EQ(usb.result.status, 0) << usb.result.err;
  EXPECT_EQ(count_of(usb.record, "lost first byte of packet 6"), 1);
  EXPECT_EQ(read_file("usb.gpx"), read_file("serial.gpx"));
}

// ---------------------------------------------------------------------------
// Set-up and faults.

const std::string terminated = "\nProgram Terminated.\n\n";

// The emulated unit and the serial simulator read the options they share
// in one place, with the same bounds: a value out of range is refused, not
// cut to fit.
TEST(UsbSetup, TheSimulatorsRefuseTheSameValuesOutOfRange) {
  struct row {
    const char* legend;
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<row> rows = {
      {"usbsim: a pause beyond an int", USBSIM_BINARY, {"--pvt-interval", "99999999999", "--", "true"},
       "usbsim: --pvt-interval takes milliseconds\n"},
      {"gpssim: the same pause", GPSSIM_BINARY, {"--pvt-interval", "99999999999", "--", "true"},
       "gpssim: --pvt-interval takes milliseconds\n"},
      {"usbsim: a count of its own beyond its bound", USBSIM_BINARY, {"--stall-after", "99999999999", "--", "true"},
       "usbsim: --stall-after takes a count\n"},
      {"usbsim: a clock mode it does not know", USBSIM_BINARY, {"--clock-set", "never", "--", "true"},
       "usbsim: --clock-set takes accept, refuse, ignore or keep\n"},
  };
  for (const row& c : rows) {
    const program_result r = run_program(c.program, c.args, ".", std::nullopt, 10);
    EXPECT_EQ(r.status, 2) << c.legend;
    EXPECT_EQ(r.err, c.err) << c.legend;
  }
}

TEST(UsbSetup, NoUnitIsOneLineAndStatusOneAtOnce) {
  scratch_directory dir("e2e-usb-no-unit");
  // Two seconds at most: the limit of the run, not a measurement.
  const garmin_run run = run_over_usb({"--no-unit"}, {"-W", "out.txt"}, "-Susb:", 2);
  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            "\nNo Garmin USB unit (091e:0003) is connected: is it switched on and plugged in?\n" + terminated);
  EXPECT_EQ(access("out.txt", F_OK), -1) << "no output file for a run that could not start";
}

TEST(UsbSetup, AUnitNumberBeyondTheUnitsConnectedIsNamed) {
  scratch_directory dir("e2e-usb-second-unit");
  const garmin_run run = run_over_usb({"--fixture", e2e_data("receiver.txt")}, {"-W", "out.txt"}, "-Susb:1");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            "\nThere is no Garmin USB unit usb:1: the one unit connected is usb:0\n" + terminated);
  EXPECT_TRUE(run.record.empty()) << "the unit was not opened";
}

// Start Session is sent until the unit answers, for about two seconds.
TEST(UsbSetup, AUnitThatNeverStartsItsSessionIsNamed) {
  scratch_directory dir("e2e-usb-no-session");
  const garmin_run run = run_over_usb({"--ignore-starts", "1000", "--fixture", e2e_data("receiver.txt")},
                                      {"-W", "out.txt"}, "-Susb:", 10);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            "\nThe Garmin USB unit at /dev/bus/usb/001/002 does not answer Start Session: is it switched on?\n" +
                terminated);
  EXPECT_GT(count_of(run.record, "start_session ignored"), 1);
  EXPECT_EQ(count_of(run.record, "product_request"), 0) << "nothing of the application before the session";
}

TEST(UsbSetup, TheFirstUnitIsUsbZero) {
  scratch_directory dir("e2e-usb-unit-zero");
  const garmin_run run = run_over_usb({"--fixture", e2e_data("receiver.txt")}, {"-W", "out.txt"}, "-SUSB:0");
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
}

// The kernel's garmin_gps driver holds the interface: it is detached for
// the run, once said, and bound again at the end.
TEST(UsbSetup, TheKernelDriverIsDetachedForTheRunAndSaidOnce) {
  scratch_directory dir("e2e-usb-kernel-driver");
  const garmin_run run = run_over_usb({"--kernel-driver", "--fixture", e2e_data("receiver.txt")}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
  const std::string said =
      "The kernel's driver (garmin_gps) holds the Garmin USB unit at /dev/bus/usb/001/002; zentrek detaches it for "
      "this run and gives it back at the end\n";
  EXPECT_EQ(after_banner(run.result.err), said + reminder + all_done);
  ASSERT_GE(run.record.size(), 4u);
  EXPECT_EQ(run.record.front(), "kernel_driver_detached");
  EXPECT_EQ(run.record.back(), "kernel_driver_attached");
}

// A device node the user may not open (no udev rule): the node and the fix
// named.  The emulation makes the node root's alone and runs zentrek as
// nobody, which needs root here.
TEST(UsbSetup, APermissionFailureNamesTheNodeAndTheUdevRule) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run zentrek as another user";
  scratch_directory dir("e2e-usb-permission");
  ASSERT_EQ(chmod(".", 0777), 0);
  const garmin_run run = run_over_usb({"--deny-access", "--fixture", e2e_data("receiver.txt")}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            "\nCannot open the Garmin USB unit at /dev/bus/usb/001/002: permission denied\n"
            "Your user may not use the device: install zentrek's udev rule (cmake --install puts\n"
            "60-zentrek-garmin.rules in /usr/lib/udev/rules.d), then unplug the unit and plug it in again;\n"
            "or let the kernel's garmin_gps driver have it and use -S/dev/ttyUSB0.\n" +
                terminated);
}

// Options that belong to a serial line are refused before the unit is
// opened.
struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  const char* text;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class usb_refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(usb_refusal, IsOneLineBeforeTheUnitIsOpened) {
  const refusal_case& c = GetParam();
  scratch_directory dir(std::string("e2e-usb-refusal-") + c.name);
  const garmin_run run = run_over_usb({"--fixture", e2e_data("receiver.txt")}, c.args);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err), std::string(c.text) + terminated);
  EXPECT_TRUE(run.record.empty()) << "the unit was not opened";
}

INSTANTIATE_TEST_SUITE_P(
    Usb, usb_refusal,
    ::testing::Values(refusal_case{"line_speed",
                                   {"-W", "-B115200", "out.txt"},
                                   "-B sets the speed of a serial line; a unit on USB (-Susb:) has none\n"},
                      refusal_case{"nmea",
                                   {"-N", "out.txt"},
                                   "-N and -Y need a serial line; a unit on USB (-Susb:) speaks only the Garmin "
                                   "protocol\n"}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// A unit that is gone in the middle of its waypoints: the vanished
// receiver's ending, the records that came kept in NAME.partial.
TEST(UsbFaults, AUnitThatGoesAwayMidTransferKeepsWhatCame) {
  scratch_directory dir("e2e-usb-gone");
  const garmin_run run = run_over_usb({"--generate", "big", "--vanish-after", "60"}, {"-W", "out.txt"});
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  const std::string ending = "\nThe receiver on usb:0 went away\n"
                             "\nThe records received are kept in out.txt.partial; out.txt is as it was\n" +
                             terminated;
  ASSERT_GE(run.result.err.size(), ending.size()) << run.result.err;
  EXPECT_EQ(run.result.err.substr(run.result.err.size() - ending.size()), ending);
  EXPECT_NE(read_file("out.txt.partial").find("\nW  WP0001 "), std::string::npos) << "the first waypoint came";
  EXPECT_EQ(access("out.txt", F_OK), -1);
  EXPECT_EQ(count_of(run.record, "vanished"), 1);
}

// A unit that stops answering in the middle of its waypoints: the wait for
// it watches the keyboard as over the serial line, and a key cuts the
// transfer short with what came kept.
TEST(UsbFaults, AKeyEndsTheWaitForAUnitThatStoppedAnswering) {
  scratch_directory dir("e2e-usb-stall");
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const std::string zentrek = zentrek_binary();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(keys[0], 0);
    close(keys[1]);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 1);
    dup2(err, 2);
    execl(USBSIM_BINARY, "usbsim", "--generate", "big", "--stall-after", "40", "--record", "record.txt", "--",
          zentrek.c_str(), "-W", "out.txt", "-Susb:", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  ASSERT_TRUE(record_shows("stalled"));
  ASSERT_EQ(write(keys[1], "x", 1), 1);
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the key did not end the run";
  }
  close(keys[1]);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = read_file("stderr.txt");
  const std::string ending = "key pressed"
                             "\nThe records received are kept in out.txt.partial; out.txt is as it was\n" +
                             terminated;
  ASSERT_GE(err.size(), ending.size()) << err;
  EXPECT_EQ(err.substr(err.size() - ending.size()), ending);
  EXPECT_NE(read_file("out.txt.partial").find("\nW  WP0001 "), std::string::npos) << "the first waypoint came";
}

#else

TEST(Usb, NeedsTheEmulatedUnit) { GTEST_SKIP() << "usbsim was not built (libusb-1.0 and umockdev are needed)"; }

#endif

}  // namespace
}  // namespace zentrek::testing

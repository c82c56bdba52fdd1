// What the program refuses before it speaks to the receiver, and how a run
// that fails leaves its files: the real program against the simulator,
// whose record file shows every byte the host sent.  Unknown options,
// options without their values, missing, empty and faulty input files and
// an output that is the input all end before the port is opened, so the
// simulator sees nothing; an existing output file survives every failing
// run byte for byte, and what a failed download received is kept beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"
#include "support/usage_text.h"

namespace zentrek::testing {
namespace {

const std::string banner_start = "\nWelcome to zentrek. This version will download & Upload all the Waypoints\n";
// The usage's last line, its closing blank and the lines after it of the
// options it does not list.
const std::string usage_end = "Garmin (sm) is a trademark of GARMIN Interational " + usage_addendum;
const std::string terminated = "\nProgram Terminated.\n\n";

// A good W line of the writer's layout and one whose latitude cannot exist.
const std::string good_w = "\nW  HOME   N51 28.6687 W000 00.0885 Sun Dec 31 00:00:00 1989 GREENWICH";
const std::string bad_w = "W  FAR    N91 30.0000 W000 00.0885 Sun Dec 31 00:00:00 1989 FAR AWAY\n";

// A hand-typed W line run onto the line before it: onto a download's last W
// line, which has no line end after it, and onto a clock line whose line end
// a hand edit took away (a download writes the clock line with its own).
const std::string appended = "W  MYHOME N51 30.0000 W000 05.0000 Wed Feb 05 09:03:07 1997 MY HOUSE";
const std::string joined_clock = "GPS Clock 5/2/1997 09:03:07" + appended;

const std::string rates = "-B takes 9600, 19200, 38400, 57600, 115200\n";

// The files every case finds in its directory.
void make_files() {
  mkdir("folder", 0777);
  write_file("random.bin", std::string("\x01\xfe\x80 random\x7f bytes\n\x02", 19));
  write_file("bad.wpt", good_w + "\n" + bad_w);
  write_file("datum.wpt", "D  AB\n" + good_w + "\n");
  write_file("good.wpt", good_w + "\n");
  write_file("keep.wpt", "what was here before\n");
  write_file("f.wpt", good_w + "\n");
  write_file("route.kml", "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>\n");
  write_file("track.xml", " \n\t<gpx version=\"1.1\"/>\n");
  write_file("bom.kml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<kml></kml>\n");  // a UTF-8 byte-order mark first
  write_file("clock.wpt", "\nD  100\tWGS 84\n" + joined_clock + "\n");
  write_file("joined.wpt", good_w + appended + "\n");
}

struct refusal {
  const char* legend;
  std::vector<std::string> args;  // the simulator's -S is added at the end
  std::string error;
  int status;
};

const std::string no_such = "errno=2 in file nosuch.wpt\nNo such file or directory\nCant open Input file ";

std::vector<refusal> refusals() {
  return {
      {"an unknown letter", {"-Z"}, "Unknown option -Z; zentrek -H shows the options\n", 1},
      {"an unknown letter after a good one", {"-W", "-g", "out.wpt"},
       "Unknown option -g; zentrek -H shows the options\n", 1},
      {"a word after a double hyphen", {"--verbose"}, "Unknown option --verbose; zentrek -H shows the options\n", 1},
      {"a hyphen alone", {"-"}, "Unknown option -; zentrek -H shows the options\n", 1},
      {"-D with its number after a space", {"-W", "-D", "75"},
       "Option -D needs a datum number right after the letter, e.g. -D75\n", 1},
      {"-d with letters", {"-W", "-dab"}, "Option -d needs a datum number right after the letter, e.g. -D75\n", 1},
      {"-X without a number", {"-X", "good.wpt", "out.wpt"},
       "Option -X needs a datum number right after the letter, e.g. -X75\n", 1},
      {"-Xab is no datum 0", {"-Xab", "good.wpt"},
       "Option -X needs a datum number right after the letter, e.g. -X75\n", 1},
      {"-S with its device after a space", {"-S", "/dev/ttyUSB0", "-W", "x.wpt"},
       "Option -S needs a port right after the letter, e.g. -S2 or -S/dev/ttyUSB0\n", 1},
      {"-S with a port that is not 1 to 4", {"-S7", "-W"},
       "There is no serial port -S7; -S takes 1 to 4 or a device, e.g. -S/dev/ttyUSB0\n", 1},
      {"-B without a speed", {"-B", "-W"},
       "Option -B needs a line speed right after the letter, e.g. -B115200; " + rates, 1},
      {"-B with letters", {"-Bfast", "-W"},
       "Option -B needs a line speed right after the letter, e.g. -B115200; " + rates, 1},
      {"-J with letters", {"-Jab", "good.wpt"}, "Option -Jab: -J takes a datum number or nothing, e.g. -J or -J75\n",
       1},
      {"two letters run together", {"-WT", "x.wpt"}, "-WT: write each option on its own, e.g. -W -T\n", 1},
      {"three in lower case", {"-wtr", "x.wpt"}, "-wtr: write each option on its own, e.g. -w -t -r\n", 1},
      {"a letter and a digit", {"-U5", "good.wpt"}, "-U5: -U takes nothing after its letter, e.g. -U\n", 1},
      {"-Q with letters after it", {"-Qx"}, "-Qx: write each option on its own, e.g. -Q -x\n", 1},
      {"-K run together with -W", {"-KW"}, "-KW: write each option on its own, e.g. -K -W\n", 1},
      {"-K with a letter after it", {"-Kx"}, "-Kx: write each option on its own, e.g. -K -x\n", 1},
      {"-L with a letter after it", {"-Lx"}, "-Lx: write each option on its own, e.g. -L -x\n", 1},
      {"-I run together with -W", {"-IW"}, "-IW: write each option on its own, e.g. -I -W\n", 1},
      {"-B above any rate", {"-B99999999999", "-W"}, "There is no line speed -B99999999999; " + rates, 1},
      {"-B with a letter after the rate", {"-B57600x", "-W"}, "There is no line speed -B57600x; " + rates, 1},
      {"-B0", {"-B0", "-W"}, "There is no line speed -B0; " + rates, 1},
      {"-B300, which the host's line does not take", {"-B300", "-W"}, "There is no line speed -B300; " + rates, 1},
      {"-B4800, which the unit's rate request is not for", {"-B4800", "-W"},
       "There is no line speed -B4800; " + rates, 1},
      {"an upload of a file with a line appended to its clock line", {"-U", "clock.wpt"},
       joined_clock + "\n\n" + std::string(27, ' ') +
           "| Error a line end is missing before this column at LINE 3\n\nError please correct\n",
       1},
      {"an upload of a file with a line appended to its last W line", {"-U", "joined.wpt"},
       good_w.substr(1) + appended + "\n\n" + std::string(good_w.size() - 1, ' ') +
           "| Error a line end is missing before this column at LINE 2\n\nError please correct\n",
       1},
      {"a conversion of a file with a line appended to its clock line", {"-X75", "clock.wpt", "keep.wpt"},
       joined_clock + "\n\n" + std::string(27, ' ') +
           "| Error a line end is missing before this column at LINE 3\n\nError please correct\n",
       1},
      {"an export of a file with a line appended to its clock line", {"-J", "clock.wpt", "keep.wpt"},
       joined_clock + "\n\n" + std::string(27, ' ') +
           "| Error a line end is missing before this column at LINE 3\n\nError please correct\n",
       1},
      {"a plotter upload of a file with no record line", {"-Y", "random.bin"},
       "\nrandom.bin holds no waypoints, routes, tracks or proximity waypoints\n", 1},
      {"an upload of a missing file", {"-U", "nosuch.wpt"}, no_such, 1},
      {"an upload of a directory", {"-U", "folder"}, "errno=21 in file folder\nIs a directory\nCant open Input file ",
       1},
      {"an upload of a KML file", {"-U", "route.kml"},
       "\nroute.kml looks like XML; zentrek reads GPX files named .gpx and its own exchange file\n", 1},
      {"a conversion of GPX not named .gpx, blanks before its first tag", {"-X75", "track.xml", "keep.wpt"},
       "\ntrack.xml looks like XML; zentrek reads GPX files named .gpx and its own exchange file\n", 1},
      {"a conversion of KML that begins with a UTF-8 byte-order mark", {"-X75", "bom.kml", "out.txt"},
       "\nbom.kml looks like XML; zentrek reads GPX files named .gpx and its own exchange file\n", 1},
      {"--wait without its seconds", {"--wait", "-W"},
       "Option --wait needs a number of seconds after =, e.g. --wait=5\n", 1},
      {"--wait of no seconds", {"--wait=0", "-W"}, "Option --wait=0 needs a number of seconds after =, e.g. --wait=5\n",
       1},
      {"--wait with a unit after the number", {"--WAIT=5s", "-W"},
       "Option --WAIT=5s needs a number of seconds after =, e.g. --wait=5\n", 1},
      {"a long option the program does not know", {"--versions"},
       "Unknown option --versions; zentrek -H shows the options\n", 1},
      {"an upload of random bytes", {"-U", "random.bin"},
       "\nrandom.bin holds no waypoints, routes, tracks or proximity waypoints\n", 1},
      {"an upload with a latitude of 91 degrees on line 3", {"-U", "bad.wpt"},
       bad_w.substr(3) + "\n" + std::string(8, ' ') + "| Error position out of range at LINE 3\n" +
           "\nError please correct\n",
       1},
      {"an upload whose datum line has no number", {"-U", "datum.wpt"},
       "\nD  AB\nError datum at line 1 is not a datum number 0 to 101\n", 1},
      {"a plotter upload of a missing file", {"-Y", "nosuch.wpt"}, no_such, 1},
      {"a conversion of a missing file", {"-X75", "nosuch.wpt", "keep.wpt"}, no_such, 1},
      {"a conversion of a directory", {"-X75", "folder", "keep.wpt"},
       "errno=21 in file folder\nIs a directory\nCant open Input file ", 1},
      {"a conversion onto its own input", {"-X75", "f.wpt", "f.wpt"},
       "\nThe output file f.wpt is the input file; name another file to write to\n", 1},
      {"a conversion onto its input by another name", {"-X75", "f.wpt", "./f.wpt"},
       "\nThe output file ./f.wpt is the input file; name another file to write to\n", 1},
      {"an export of a directory", {"-J75", "folder"}, "errno=21 in file folder\nIs a directory\nCant open Input file ",
       1},
  };
}

TEST(Refusals, EndBeforeThePortOpensWithTheirMessages) {
  int row = 0;
  for (const refusal& c : refusals()) {
    SCOPED_TRACE(c.legend);
    scratch_directory dir("e2e-refusal-" + std::to_string(row++));
    make_files();
    const garmin_run run = run_against({}, c.args);
    EXPECT_EQ(run.result.err, c.error);
    EXPECT_EQ(run.result.status, c.status);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.record, std::vector<std::string>{}) << "the simulator saw a byte";
    // Nothing was written: the files stand as they were, and no capture
    // file was made.
    EXPECT_EQ(read_file("keep.wpt"), "what was here before\n");
    EXPECT_EQ(read_file("f.wpt"), good_w + "\n");
    EXPECT_EQ(access("deg.cap", F_OK), -1);
    EXPECT_EQ(access("keep.wpt.partial", F_OK), -1);
  }
}

TEST(Refusals, HelpShowsTheUsage) {
  scratch_directory dir("e2e-refusal-help");
  // --help, a new user's first try, is read as "?": the usage, and the port
  // is never opened.
  const garmin_run help = run_against({}, {"--help"});
  EXPECT_EQ(help.result.status, 0);
  EXPECT_EQ(help.result.err.substr(0, banner_start.size()), banner_start);
  ASSERT_GE(help.result.err.size(), usage_end.size());
  EXPECT_EQ(help.result.err.substr(help.result.err.size() - usage_end.size()), usage_end);
  EXPECT_EQ(help.record, std::vector<std::string>{});
  // -h is -H: after the banner, the usage and the port's closing text.
  const garmin_run h = run_against({}, {"-h"});
  EXPECT_EQ(h.result.status, 0);
  ASSERT_GE(h.result.err.size(), usage_end.size() + terminated.size());
  EXPECT_EQ(h.result.err.substr(h.result.err.size() - usage_end.size() - terminated.size()), usage_end + terminated);
  EXPECT_EQ(h.record, std::vector<std::string>{});
}

// An endless input is the user's choice, as with any filter; a key or a
// signal ends the reading of it, and the run fails.
TEST(EndlessInput, EndsOnAKeyOrASignal) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "a key" : "a signal");
    scratch_directory dir(std::string("e2e-endless-") + (by_key ? "key" : "signal"));
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    keyed_zentrek z({"-S/nonexistent/tty", "-X75", "/dev/zero", "out.wpt"}, keys[0]);
    ASSERT_TRUE(z.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (by_key) {
      ASSERT_EQ(write(keys[1], "q", 1), 1);
    } else {
      z.send(SIGTERM);
    }
    EXPECT_EQ(z.wait_for_end(20), 1);
    close(keys[0]);
    close(keys[1]);
    EXPECT_EQ(read_file("stderr.txt"), by_key ? "key pressed" : "Stopped by signal TERM");
    EXPECT_EQ(access("out.wpt", F_OK), -1) << "nothing is put in place";
  }
}

// A GPX document through a pipe is read to its end in one pass: a writer
// that never ends it is waited for until a signal comes (the pipe is the
// standard input, so no key can come).
TEST(EndlessInput, AGpxPipeWaitedForEndsOnASignal) {
  for (const char* sent : {"", "<gpx version=\"1.1\">"}) {
    SCOPED_TRACE(*sent ? "after its first tag" : "before its first byte");
    scratch_directory dir(std::string("e2e-endless-gpx-") + (*sent ? "tag" : "empty"));
    int gpx[2];
    ASSERT_EQ(pipe(gpx), 0);
    ASSERT_EQ(write(gpx[1], sent, std::strlen(sent)), static_cast<ssize_t>(std::strlen(sent)));
    keyed_zentrek z({"-S/nonexistent/tty", "-X100", "/dev/stdin", "out.wpt"}, gpx[0]);
    ASSERT_TRUE(z.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    z.send(SIGTERM);
    EXPECT_EQ(z.wait_for_end(20), 1);
    close(gpx[0]);
    close(gpx[1]);
    EXPECT_EQ(read_file("stderr.txt"), "Stopped by signal TERM");
    EXPECT_EQ(access("out.wpt", F_OK), -1) << "nothing is put in place";
  }
}

struct signal_case {
  const char* name;
  int number;
};

class stopped_download : public ::testing::TestWithParam<signal_case> {};

// The track is down and the waypoint command goes unanswered when the
// signal comes: it is named, the file asked for keeps what it held, and
// the track points received are kept beside it.
TEST_P(stopped_download, NamesTheSignalAndKeepsWhatCame) {
  const signal_case& c = GetParam();
  scratch_directory dir(std::string("e2e-signal-") + c.name);
  write_file("keep.wpt", "what was here before\n");
  simulator sim({"--fixture", e2e_data("receiver.txt"), "--record", "record.txt", "--fault", "ignore@3"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  // Standard input from /dev/null: no key comes, only the signal ends it.
  const int no_keys = open("/dev/null", O_RDONLY);
  keyed_zentrek z({"-T", "-W", "keep.wpt", sim.port_option()}, no_keys);
  close(no_keys);  // the program holds its own copy
  ASSERT_TRUE(record_shows("ignored command 7")) << read_file("record.txt");
  z.send(c.number);
  EXPECT_EQ(z.wait_for_end(10), 1);
  EXPECT_EQ(after_banner(read_file("stderr.txt")),
            reminder + "Stopped by signal " + c.name +
                "\nThe records received are kept in keep.wpt.partial; keep.wpt is as it was\n" + terminated);
  EXPECT_EQ(read_file("keep.wpt"), "what was here before\n");
  EXPECT_EQ(read_file("keep.wpt.partial"), read_file(e2e_data("download_T.txt")));
}

INSTANTIATE_TEST_SUITE_P(Signals, stopped_download,
                         ::testing::Values(signal_case{"TERM", SIGTERM}, signal_case{"INT", SIGINT},
                                           signal_case{"HUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });

TEST(FailedRuns, LeaveAnExistingFileAsItWas) {
  scratch_directory dir("e2e-failed-runs-keep");
  const std::string before = "what was here before\n";
  write_file("keep.wpt", before);
  // A port that is not there: the file is never opened.
  {
    const program_result r = run_zentrek({"-S/nonexistent/tty", "-W", "keep.wpt"}, ".");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "\nCannot open serial port /nonexistent/tty: No such file or directory\n" + terminated);
    EXPECT_EQ(read_file("keep.wpt"), before);
    EXPECT_EQ(access("keep.wpt.partial", F_OK), -1);
  }
  // A faulty line on line 3 of a conversion: the two lines before it were
  // written (after the new datum line) and are kept beside the file.
  {
    write_file("in.wpt", "R  01 PARK WALK\nE  01\n" + bad_w);
    const program_result r = run_zentrek({"-S/nonexistent/tty", "-X100", "in.wpt", "keep.wpt"}, ".");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "\nConverting from WGS 84 to WGS 84\n" + bad_w.substr(3) + "\n" +
                                       std::string(8, ' ') + "| Error position out of range at LINE 3\n" +
                                       "\nError please correct\n" +
                                       "\nThe records received are kept in keep.wpt.partial; keep.wpt is as it was\n" +
                                       terminated);
    EXPECT_EQ(read_file("keep.wpt"), before);
    EXPECT_EQ(read_file("keep.wpt.partial"), "\nD  100\tWGS 84\nR  01 PARK WALK\nE  01\n");
  }
}

TEST(FailedRuns, AWriteFailureIsTheRunsEnding) {
  scratch_directory dir("e2e-dev-full");
  const garmin_run run = run_against({"--fixture", e2e_data("receiver.txt")}, {"-W", "/dev/full"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(after_banner(run.result.err),
            reminder + "\nCould not write /dev/full: No space left on device\n" + terminated);
}

TEST(FailedRuns, TheLoggerEndsAtItsFirstFailedWrite) {
  scratch_directory dir("e2e-nmea-full");
  simulator sim({"--nmea", ZENTREK_TEST_DATA "/nmea/gpsd-garmin38.log", "--pace-ms", "50"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const program_result r = run_zentrek({"-N", "-W", "/dev/full", sim.port_option()}, ".", std::nullopt, 30);
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\nCould not write /dev/full: No space left on device\n" + terminated;
  ASSERT_GE(r.err.size(), tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

TEST(Database, TheListingNamesItsDatumAndListsTheFileGiven) {
  scratch_directory dir("e2e-database-listing");
  write_file("in.wpt", good_w + "\n");
  const program_result exported = run_zentrek({"-S/nonexistent/tty", "-J75", "in.wpt", "mine.odb"}, ".");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "") << "the sort's progress goes nowhere near the standard output";
  EXPECT_EQ(exported.err.find("number="), std::string::npos) << "the error stream is not a terminal";

  const program_result listed = run_zentrek({"-Q", "mine.odb"}, ".");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err, "Done");
  // The datum line of datum 75, then the one W line (positions on datum
  // 75, the date of the listing), without a line end after it.
  const std::string datum_75 = "\nD  75\tOrd Srvy Grt Britn\n";
  ASSERT_EQ(listed.out.size(), datum_75.size() + 101) << listed.out;
  EXPECT_EQ(listed.out.substr(0, datum_75.size()), datum_75);
  EXPECT_EQ(listed.out.substr(datum_75.size(), 11), "\nW  HOME   ");
  EXPECT_EQ(listed.out.substr(datum_75.size() + 61), "GREENWICH                               ");

  // Without a name, wypts.odb, which is not there.
  const program_result absent = run_zentrek({"-Q"}, ".");
  EXPECT_EQ(absent.err, "\n\nCannot open file: wypts.odb\nDone");
  EXPECT_EQ(absent.out, "");
}

}  // namespace
}  // namespace zentrek::testing

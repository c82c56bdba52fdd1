// The command line as the operator meets it: the built program run with a
// table of argument lists, its error stream compared byte for byte, its
// standard output and its exit status checked.
#include <gtest/gtest.h>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "support/fakes.h"
#include "support/usage_text.h"

namespace zentrek::testing {
namespace {

const std::string banner =
    "\nWelcome to zentrek. This version will download & Upload all the Waypoints\n"
    "Track, Routes & Proximity WP held in the garmin using port COM1 or COM2.\n"
    "Please See readme\n"
    "Pressing any key will return to DOS.\n\n"
    "zentrek 1.0.0\n"
    "Documentation: README.md and the manual page zentrek.1\n"
    "On Linux -S also takes a device path, e.g. -S/dev/ttyUSB0\n";

const std::string usage =
    "\n\nZentrek {opt} filename\n"
    "-U\t\t\tUpload file\n"
    "-T\t\t\tDownload Track\n"
    "-W\t\t\tDownload Waypoints\n"
    "-R\t\t\tDownload Routes\n"
    "-Q\t\t\tDownload Current Position\n"
    "-P\t\t\tDownload Proximity Waypoints\n"
    "-C\t\t\tDownload Garmin time\n"
    "-O\t\t\tTurn off Garmin\n"
    "-Y\t\t\tUpload Waypoints to Yemon Ploter\n"
    "-N\t\t\tLog NMEA 183\n"
    "-X{num} {infile} {outfile}\tChange files datum\n"
    "-J{num} {infile} {outfile}\tConvert zentrek to odb default datum 75\n"
    "-S{num}\t\t\tSet serial port 1 or 2\n"
    "-D{num}\t\t\tSet Datum number D? for list\n"
    "ie Zentrek  -T -S2 [ download track using COM2 ]\n"
    "   Zentrek  -W -D75 my.way [ download waypoints display using datum\n"
    "                           Ord Srvy Grt Britn & output to file my.way]\n"
    "Garmin (sm) is a trademark of GARMIN Interational";

// After the usage and its closing blank: the options it does not list.
const std::string addendum = usage_addendum;

const std::string terminated = "\nProgram Terminated.\n\n";
const std::string garmin_text = "\nPlease make sure the garmin interface is set to\nGARMIN/GARMIN\n";
const std::string nmea_text = "\nPlease make sure the garmin interface is set to\nNMEA/NMEA or NONE/NMEA\n";
const std::string both_ways = "Sorry cant do upload & download at the same time/n";
const std::string too_big = "\nError datum is greater than 101\n";
const std::string no_upload_name = "\nYou must have a filename to upload from\n";
const std::string no_read_name = "\nYou must have a filename to read from\n";

const std::string identify_alone =
    "\n-I identifies the unit and transfers nothing; give it without download letters, -U, -Y, -N, -X, -J, -L, "
    "-K or -O\n";

const std::string name_127(127, 'n');
const std::string name_128(128, 'n');

// "{pty}" stands for the pseudo-terminal's path, "{dir}" for the case's
// scratch directory.
std::string expand(std::string text, const std::string& pty, const std::string& dir) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{pty}", pty}, {"{dir}", dir}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

std::vector<std::string> expand_all(const std::vector<std::string>& args, const std::string& pty,
                                    const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(expand(a, pty, dir));
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The path of the temporary file an output is written to beside path
// (path followed by a dot and six characters), or "" when there is none.
std::string written_beside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  const std::string base = path.substr(slash + 1) + ".";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == base.size() + 6 && name.compare(0, base.size(), base) == 0) found = dir + "/" + name;
  }
  closedir(d);
  return found;
}

// The descriptor, as /proc/PID/fd/N, through which the running program pid
// writes the output named path: one open on path itself (a file written in
// place), on path and six characters (a named temporary file beside it), or
// on an unnamed file in path's directory (O_TMPFILE, which the system shows
// as "DIR/#INODE (deleted)"); "" when there is none.  What was written is
// read through it.
std::string written_through(pid_t pid, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX] = {};
    const std::string fd = fds + "/" + e->d_name;
    const ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string t(target, static_cast<std::size_t>(n));
    const bool in_place = t == path;
    const bool beside = t.size() == path.size() + 7 && t.compare(0, path.size() + 1, path + ".") == 0;
    const bool unnamed = t.compare(0, dir.size() + 2, dir + "/#") == 0 && t.find('/', dir.size() + 1) == std::string::npos &&
                         t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0;
    if (in_place || beside || unnamed) found = fd;
  }
  closedir(d);
  return found;
}

// Runs that end before any run mode does its work: the whole error stream
// is known.
struct ending_case {
  const char* legend;
  std::vector<std::string> args;
  std::string error;
  int status;
};

const std::vector<ending_case>& ending_cases() {
  static const std::vector<ending_case> cases = {
      {"no arguments: banner and usage, the port never opened", {}, banner + usage + " " + addendum, 0},
      {"? in the first pass: banner and usage, the port never opened", {"?"}, banner + usage + " " + addendum, 0},
      {"?anything counts as ?", {"-S{pty}", "?xyz"}, banner + usage + " " + addendum, 0},
      {"-H: banner after the port opens, usage, then the port's closing text",
       {"-S{pty}", "-H"}, banner + usage + " " + addendum + terminated, 0},
      {"-h is -H", {"-S{pty}", "-h"}, banner + usage + " " + addendum + terminated, 0},
      {"/H is -H", {"-S{pty}", "/H"}, banner + usage + " " + addendum + terminated, 0},
      {"-? in the second pass", {"-S{pty}", "-?"}, banner + usage + " " + addendum + terminated, 0},
      {"/? in the second pass", {"-S{pty}", "/?"}, banner + usage + " " + addendum + terminated, 0},
      {"datum 101 accepted for -D, -X and -J", {"-S{pty}", "-H", "-D101", "-X101", "-J101"},
       banner + usage + " " + addendum + terminated, 0},
      {"-D102 ends before the port opens", {"-S{pty}", "-D102"}, too_big, 1},
      {"-X102 ends before the port opens", {"-S{pty}", "-X102", "in.txt"}, too_big, 1},
      {"-J102 ends before the port opens", {"-S{pty}", "-J102", "in.txt"}, too_big, 1},
      {"-d102 is -D102", {"-S{pty}", "-d102"}, too_big, 1},
      {"/D102 is -D102", {"-S{pty}", "/D102"}, too_big, 1},
      {"a datum number too long for any integer is still above 101",
       {"-S{pty}", "-D99999999999999999999999"}, too_big, 1},
      {"-D-5 refused, naming the argument", {"-S{pty}", "-D-5"},
       "\nError datum number can not be negative: -D-5\n", 1},
      {"-X-1 refused, naming the argument as typed", {"-S{pty}", "-x-1", "in.txt"},
       "\nError datum number can not be negative: -x-1\n", 1},
      {"-J-1 refused", {"-S{pty}", "-J-1", "in.txt"}, "\nError datum number can not be negative: -J-1\n", 1},
      {"-X5 without a file name", {"-S{pty}", "-X5"}, banner + no_read_name + terminated, 1},
      {"-j5 without a file name", {"-S{pty}", "-j5"}, banner + no_read_name + terminated, 1},
      {"-U without a file name", {"-S{pty}", "-U"}, banner + no_upload_name + terminated, 1},
      {"-U with two file names", {"-S{pty}", "-U", "A", "B"}, banner + no_upload_name + terminated, 1},
      {"-Y without a file name", {"-S{pty}", "-Y"}, banner + no_upload_name + terminated, 1},
      {"-U -W A", {"-S{pty}", "-U", "-W", "A"}, banner + both_ways + terminated, 1},
      {"-W -U A", {"-S{pty}", "-W", "-U", "A"}, banner + both_ways + terminated, 1},
      {"/W is a download letter as -W is", {"-S{pty}", "-U", "/W", "A"}, banner + both_ways + terminated, 1},
      {"-t after -u", {"-S{pty}", "-u", "-t", "A"}, banner + both_ways + terminated, 1},
      {"-Y after a download letter", {"-S{pty}", "-P", "-Y", "A"}, banner + both_ways + terminated, 1},
      {"an option before -Q that ends the program wins", {"-S{pty}", "-D102", "-Q"}, too_big, 1},
      {"a file name of 128 characters is refused before the port opens", {"-S{pty}", name_128},
       "\nFile name is longer than 127 characters: " + name_128 + "\n", 1},
      {"a file name of 127 characters is taken", {"-S{pty}", name_127, "-H"},
       banner + usage + " " + addendum + terminated, 0},
      {"--help after another option, the port never opened", {"-S{pty}", "--help"},
       banner + usage + " " + addendum, 0},
      {"--trace is taken with the others", {"-S{pty}", "--trace", "-H"}, banner + usage + " " + addendum + terminated,
       0},
      {"--wait=SECONDS is taken with the others", {"-S{pty}", "--wait=5", "-H"},
       banner + usage + " " + addendum + terminated, 0},
      {"--wait without seconds ends before the port opens", {"-S{pty}", "--wait=", "-W"},
       "Option --wait= needs a number of seconds after =, e.g. --wait=5\n", 1},
      {"-I with a download letter", {"-S{pty}", "-I", "-W"}, banner + identify_alone + terminated, 1},
      {"-i with an upload", {"-S{pty}", "-i", "-U", "A"}, banner + identify_alone + terminated, 1},
      {"-I with a conversion", {"-S{pty}", "-I", "-X75", "A"}, banner + identify_alone + terminated, 1},
      {"-I with the NMEA logger", {"-S{pty}", "-N", "-I"}, banner + identify_alone + terminated, 1},
      {"-I with live fixes", {"-S{pty}", "-L", "-I"}, banner + identify_alone + terminated, 1},
      {"-I with the clock set", {"-S{pty}", "-I", "-K"}, banner + identify_alone + terminated, 1},
      {"-I with the power turned off", {"-S{pty}", "-I", "-O"}, banner + identify_alone + terminated, 1},
      {"a device that is not there is named, with the reason", {"-S{dir}/NoSuch/TtyUSB9", "-W"},
       banner + "\nCannot open serial port {dir}/NoSuch/TtyUSB9: No such file or directory\n" + terminated, 1},
      {"a device that is not a terminal", {"-S{dir}/plain-file", "-W"},
       banner + "\nCannot open serial port {dir}/plain-file: Inappropriate ioctl for device\n" + terminated, 1},
  };
  return cases;
}

TEST(CommandLine, EndingsAreWrittenByteForByte) {
  pseudo_terminal pty;
  int row = 0;
  for (const ending_case& c : ending_cases()) {
    const std::string dir = fresh_directory("ending-" + std::to_string(row++));
    write_file(dir + "/plain-file", "not a terminal\n");
    const program_result r = run_program_in(dir, expand_all(c.args, pty.slave_path(), dir));
    EXPECT_EQ(r.error, expand(c.error, pty.slave_path(), dir)) << c.legend;
    EXPECT_EQ(r.status, c.status) << c.legend;
    EXPECT_EQ(r.output, "") << c.legend;
  }
}

TEST(CommandLine, VersionIsTheOnlyOutput) {
  // Wherever it stands, --version ends the first pass: the version on
  // standard output, nothing on the error stream, no port, no capture file.
  pseudo_terminal pty;
  const std::vector<std::vector<std::string>> cases = {
      {"--version"}, {"--VERSION"}, {"-S{pty}", "-W", "--version", "-D102"}};
  int row = 0;
  for (const auto& args : cases) {
    const std::string dir = fresh_directory("version-" + std::to_string(row++));
    const program_result r = run_program_in(dir, expand_all(args, pty.slave_path(), dir));
    EXPECT_EQ(r.output, "zentrek 1.0.0\n") << args.back();
    EXPECT_EQ(r.error, "") << args.back();
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_FALSE(exists(dir + "/deg.cap")) << args.back();
  }
}

TEST(CommandLine, AnUploadRefusedLeavesItsFileUntouched) {
  pseudo_terminal pty;
  const std::vector<std::vector<std::string>> orders = {{"-U", "-W", "A"}, {"-W", "-U", "A"}};
  int row = 0;
  for (const auto& order : orders) {
    const std::string dir = fresh_directory("untouched-" + std::to_string(row++));
    write_file(dir + "/A", "W  keep me\n");
    std::vector<std::string> args = {"-S" + pty.slave_path()};
    args.insert(args.end(), order.begin(), order.end());
    const program_result r = run_program_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/A"), "W  keep me\n");
  }
}

TEST(CommandLine, CaptureFileThatCannotBeCreatedEndsAtOnce) {
  // Made when the port is: a run that talks to the receiver ends at once,
  // naming the file and the reason.
  pseudo_terminal pty;
  const std::string dir = fresh_directory("capture-directory");
  mkdir((dir + "/deg.cap").c_str(), 0777);  // a directory cannot be opened for writing
  const program_result r = run_program_in(dir, {"-S" + pty.slave_path(), "-W"});
  EXPECT_EQ(r.error, banner + "errno=21 in file deg.cap\nIs a directory\nfile error" + terminated);  // EISDIR
  EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, ModesWithoutTheReceiverNeverTouchTheCaptureFile) {
  pseudo_terminal pty;
  const std::string dir = fresh_directory("capture-not-needed");
  mkdir((dir + "/deg.cap").c_str(), 0777);
  const program_result usage_run = run_program_in(dir, {"-S" + pty.slave_path(), "-H"});
  EXPECT_EQ(usage_run.error, banner + usage + " " + addendum + terminated);
  EXPECT_EQ(usage_run.status, 0);
  const program_result list_run = run_program_in(dir, {"-D?"});
  EXPECT_EQ(list_run.status, 0);
  EXPECT_EQ(list_run.error.substr(list_run.error.size() - 4), "Done");
}

TEST(CommandLine, EveryRunOfTheReceiverEmptiesTheCaptureFile) {
  pseudo_terminal pty;
  const std::string dir = fresh_directory("capture-emptied");
  write_file(dir + "/deg.cap", "old bytes");
  run_program_in(dir, {"-S" + pty.slave_path(), "-H"});
  EXPECT_EQ(read_file(dir + "/deg.cap"), "old bytes") << "-H never opens it";
  const program_result r = run_program_in(dir, {"-S" + pty.slave_path(), "-W"}, garmin_text);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(exists(dir + "/deg.cap"));
  EXPECT_EQ(read_file(dir + "/deg.cap"), "");
}

TEST(CommandLine, QuestionMarkEndsTheFirstPassWhereItStands) {
  // Options after "?" are never looked at: -D102 after it would end with
  // its own message.
  const std::string dir = fresh_directory("question-first");
  const program_result r = run_program_in(dir, {"?", "-D102"});
  EXPECT_EQ(r.error, banner + usage + " " + addendum);
  EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, QEndsTheFirstPassWhereItStands) {
  // -Q lists the database; -D102 after it is never looked at and the port
  // is never opened.  With no database there is nothing listed.
  const std::string dir = fresh_directory("q-first");
  const program_result r = run_program_in(dir, {"-Q", "-D102"});
  EXPECT_EQ(r.error.find(too_big), std::string::npos);
  EXPECT_EQ(r.error.find("Welcome to zentrek"), std::string::npos);
  EXPECT_EQ(r.error.find(terminated), std::string::npos);
  ASSERT_GE(r.error.size(), 4u);
  EXPECT_EQ(r.error.substr(r.error.size() - 4), "Done");
}

// Runs that get to a run mode: the banner and the mode's opening text are
// ours; the mode then waits on the silent line until the operator (here a
// SIGTERM) ends it.  What the options chose shows in the files opened.
struct mode_case {
  const char* legend;
  std::vector<std::string> args;
  std::string error_start;         // the error stream begins with this
  std::vector<std::string> made;   // files that the run opened for output
  std::vector<std::string> absent; // files it must not have created
  std::string also_shown = "";     // text the error stream holds further on
};

TEST(CommandLine, OptionsChooseTheOutputFile) {
  pseudo_terminal pty;
  const std::vector<mode_case> cases = {
      {"-W -W asks for waypoints once, so one name is the output file",
       {"-S{pty}", "-W", "-W", "way.txt"}, banner + garmin_text, {"way.txt"}, {}},
      {"three bare words: the third replaces the first, the count is one",
       {"-S{pty}", "-W", "A", "B", "C"}, banner + garmin_text, {"C"}, {"A", "B"}},
      {"a file name keeps its case", {"-S{pty}", "-w", "MixedCase.Way"}, banner + garmin_text,
       {"MixedCase.Way"}, {"MIXEDCASE.WAY"}},
      {"an argument with a leading and a second slash is a file name",
       {"-S{pty}", "-W", "{dir}/sub/Out.txt"}, banner + garmin_text, {"sub/Out.txt"}, {}},
      {"two names with a download: the second is the output", {"-S{pty}", "-T", "first", "second"},
       banner + garmin_text, {"second"}, {"first"}},
      {"-N -W LOG: the log goes to LOG", {"-S{pty}", "-N", "-W", "LOG"}, banner + nmea_text, {"LOG"}, {}},
  };
  int row = 0;
  for (const mode_case& c : cases) {
    const std::string dir = fresh_directory("mode-" + std::to_string(row++));
    mkdir((dir + "/sub").c_str(), 0777);
    // An output file is written beside its name until the run is done: the
    // file a run opened is open while it waits, unnamed in the name's
    // directory or as NAME.XXXXXX (the logger's as NAME itself).
    std::vector<std::string> seen;
    run_options options;
    options.stop_after = c.error_start;
    options.at_stop = [&](pid_t pid) {
      for (const std::string& f : c.made) seen.push_back(written_through(pid, dir + "/" + f));
    };
    const program_result r = run_program_in(dir, expand_all(c.args, pty.slave_path(), dir), options);
    EXPECT_EQ(r.error.substr(0, c.error_start.size()), c.error_start) << c.legend;
    ASSERT_GE(r.error.size(), terminated.size()) << c.legend;
    EXPECT_EQ(r.error.substr(r.error.size() - terminated.size()), terminated) << c.legend;
    ASSERT_EQ(seen.size(), c.made.size()) << c.legend;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(!seen[i].empty() || exists(dir + "/" + c.made[i])) << c.legend << ": " << c.made[i];
    }
    for (const std::string& f : c.absent) EXPECT_FALSE(exists(dir + "/" + f)) << c.legend << ": " << f;
    for (const std::string& f : c.absent) EXPECT_EQ(written_beside(dir + "/" + f), "") << c.legend << ": " << f;
    EXPECT_NE(r.error.find(c.also_shown), std::string::npos) << c.legend;
  }
}

TEST(CommandLine, AConversionOptionOverridesTheDownloadLetters) {
  // -W -X5 A B: the conversion wins, reads A and writes B.
  pseudo_terminal pty;
  const std::string dir = fresh_directory("conversion-wins");
  const std::string a = "W  HOME   N51 28.6687 W000 00.0885 Sun Dec 31 00:00:00 1989 GREENWICH\n";
  write_file(dir + "/A", a);
  const program_result r = run_program_in(dir, {"-S" + pty.slave_path(), "-W", "-X5", "A", "B"});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.error.substr(0, banner.size()), banner);
  EXPECT_NE(r.error.find("Conversion done\n"), std::string::npos);
  EXPECT_EQ(read_file(dir + "/B").substr(0, 5), "\nD  5");
  EXPECT_EQ(read_file(dir + "/A"), a);
}

TEST(CommandLine, PortNeverTakesTheNumberOfAClosedStandardInput) {
  pseudo_terminal pty;
  const std::string dir = fresh_directory("stdin-closed");
  std::string standard_input;
  run_options options;
  options.stdin_closed = true;
  options.stop_after = garmin_text;
  options.at_stop = [&](pid_t pid) {
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) standard_input.assign(target, static_cast<std::size_t>(n));
  };
  const program_result r = run_program_in(dir, {"-S" + pty.slave_path(), "-W", "out.txt"}, options);
  EXPECT_EQ(standard_input, "/dev/null");
  EXPECT_EQ(r.error.substr(0, banner.size() + garmin_text.size()), banner + garmin_text);
}

TEST(CommandLine, LowerCaseDatumOptionIsTheUpperCaseOne) {
  // The output file begins with the datum line of the datum chosen, "D  5".
  // The run is stopped before it is done, so the file is read where it is
  // written, through the program's descriptor.
  pseudo_terminal pty;
  std::string files[2];
  const char* const options[2] = {"-D5", "-d5"};
  for (int i = 0; i < 2; ++i) {
    const std::string dir = fresh_directory(std::string("datum-case-") + std::to_string(i));
    run_options stop;
    stop.stop_after = garmin_text;
    stop.at_stop = [&](pid_t pid) {
      // The datum line follows the reminder on the error stream closely.
      for (int wait = 0; wait < 500 && files[i].size() < 5; ++wait) {
        usleep(10000);
        files[i] = read_file(written_through(pid, dir + "/out.txt"));
      }
    };
    const program_result r = run_program_in(dir, {"-S" + pty.slave_path(), options[i], "-W", "out.txt"}, stop);
    EXPECT_EQ(r.error.substr(0, banner.size() + garmin_text.size()), banner + garmin_text) << options[i];
    EXPECT_FALSE(exists(dir + "/out.txt")) << "a run stopped before any record leaves no file";
  }
  EXPECT_EQ(files[0].substr(0, 5), "\nD  5");
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
}  // namespace zentrek::testing

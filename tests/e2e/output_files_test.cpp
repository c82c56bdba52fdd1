// How every output file is written, seen from the shell: a name that stands
// for an open descriptor is written through it (an appended log survives),
// an exchange or GPX file refuses a read-only file, keeps a symbolic link and
// the replaced file's permissions, the NMEA log is readable under its name
// while the logger runs and keeps its lines when the logger is killed, and
// a download killed half way leaves the directory as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"
#include "support/shell_run.h"

namespace zentrek::testing {
namespace {

const std::string good_w = "\nW  HOME   N51 28.6687 W000 00.0885 Sun Dec 31 00:00:00 1989 GREENWICH\n";
const std::string terminated = "\nProgram Terminated.\n\n";

std::vector<std::string> directory_listing() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The conversion's output to a file, to compare what another name got.
std::string converted(const std::string& output) {
  write_file("in.wpt", good_w);
  EXPECT_EQ(run_zentrek_here("-X75 in.wpt " + output), 0) << read_file("stderr.txt");
  return read_file(output);
}

TEST(OutputFiles, ADescriptorsNameIsWrittenThroughItInItsOwnMode) {
  struct row {
    const char* legend;
    std::string command;  // after the program's name; the shell's redirection included
  };
  const std::vector<row> rows = {
      {"/dev/stdout appended by the shell", "-X75 in.wpt /dev/stdout >>log.txt"},
      {"/dev/fd/1 appended by the shell", "-X75 in.wpt /dev/fd/1 >>log.txt"},
      {"/proc/self/fd/1 appended by the shell", "-X75 in.wpt /proc/self/fd/1 >>log.txt"},
      {"/dev/stderr appended by the shell", "-X75 in.wpt /dev/stderr 2>>log.txt"},
      {"/dev/fd/5 opened for appending by the shell", "-X75 in.wpt /dev/fd/5 5>>log.txt"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir("e2e-output-descriptor-" + std::to_string(n++));
    const std::string expected = converted("reference.wpt");
    const std::string before = "a line the log held before\n";
    write_file("log.txt", before);
    // The row's redirection is the shell's; the harness's come around it.
    const bool to_stderr = r.command.find("2>>") != std::string::npos;
    const std::string inner = std::string("'") + ZENTREK_BINARY + "' " + r.command;
    const std::string full =
        to_stderr ? "(" + inner + ") </dev/null >stdout.txt" : "(" + inner + ") </dev/null 2>stderr.txt";
    ASSERT_EQ(std::system(full.c_str()), 0) << read_file("stderr.txt");
    const std::string log = read_file("log.txt");
    ASSERT_GE(log.size(), before.size());
    EXPECT_EQ(log.substr(0, before.size()), before) << "the appended log was replaced";
    if (to_stderr) {
      // The messages go to the same descriptor; each line of the records
      // stands among them whole.
      for (const std::string& line : lines_of(expected)) EXPECT_NE(log.find(line), std::string::npos) << line;
    } else {
      EXPECT_EQ(log, before + expected);
    }
    EXPECT_EQ(directory_listing(),
              (std::vector<std::string>{"in.wpt", "log.txt", "reference.wpt", "stderr.txt", "stdout.txt"}))
        << "no temporary file stays";
  }
}

// Runs the program as the user nobody where the tests run as root, who may
// write every file: a read-only file is refused only for a user it is
// read-only for.
int run_as_plain_user(const std::string& arguments) {
  if (geteuid() != 0) return run_zentrek_here(arguments);
  const std::string command = std::string("setpriv --reuid=65534 --regid=65534 --clear-groups '") + ZENTREK_BINARY +
                              "' " + arguments + " </dev/null >stdout.txt 2>stderr.txt";
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class output_format : public ::testing::TestWithParam<const char*> {};

// The same checks for the exchange file and for GPX: the one opener of
// every output file makes them.
TEST_P(output_format, RefusesAReadOnlyFileKeepsALinkAndTheMode) {
  const std::string out = std::string("out.") + GetParam();
  scratch_directory dir(std::string("e2e-output-checks-") + GetParam());
  chmod(".", 0777);  // the plain user may make files here
  write_file("in.wpt", good_w);
  const std::string held = "what the file held\n";

  // A read-only file of the user's own, and another user's file in a
  // directory the user may write: both refused, and they hold what they
  // held.
  struct refusal {
    const char* legend;
    mode_t mode;
    bool owned_by_the_user;  // where the tests run as root: the plain user's
  };
  for (const refusal& r : {refusal{"a read-only file of the user's own", 0444, true},
                           refusal{"another user's file (root's)", 0644, false}}) {
    SCOPED_TRACE(r.legend);
    if (!r.owned_by_the_user && geteuid() != 0) continue;  // no other user's file can be made
    write_file(out, held);
    chmod(out.c_str(), r.mode);
    if (r.owned_by_the_user && geteuid() == 0 && chown(out.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
    EXPECT_EQ(run_as_plain_user("-X100 in.wpt " + out), 1);
    EXPECT_EQ(read_file(out), held);
    EXPECT_TRUE(ends_with(read_file("stderr.txt"),
                          "errno=13 in file " + out + "\nPermission denied\nCant open output file " + terminated))
        << read_file("stderr.txt");
    unlink(out.c_str());
  }

  // A symbolic link stays a link, and the file it names is replaced, or
  // made when there is none yet; a relative target is taken from the
  // link's own directory.
  const std::string expected = converted(std::string("reference.") + GetParam());
  struct link_case {
    const char* legend;
    std::string link;
    std::string target;  // as the link holds it
    std::string target_here;  // the same from the current directory
    bool target_exists;
    bool kept_for_the_next;  // the link stays for the next case
  };
  mkdir("elsewhere", 0777);
  mkdir("sub", 0777);
  for (const link_case& l :
       {link_case{"a link to a file", out, "elsewhere/target", "elsewhere/target", true, false},
        link_case{"a dangling link", "sub/" + out, "nothere", "sub/nothere", false, true},
        link_case{"a link to a dangling link", out, "sub/" + out, "sub/nothere", false, false}}) {
    SCOPED_TRACE(l.legend);
    if (l.target_exists) write_file(l.target_here, held);
    ASSERT_EQ(symlink(l.target.c_str(), l.link.c_str()), 0);
    ASSERT_EQ(run_zentrek_here("-X75 in.wpt " + l.link), 0) << read_file("stderr.txt");
    struct stat st {};
    ASSERT_EQ(lstat(l.link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(read_file(l.target_here), expected);
    if (!l.target_exists) unlink(l.target_here.c_str());
    if (!l.kept_for_the_next) unlink(l.link.c_str());
  }
  unlink(("sub/" + out).c_str());

  // The replaced file's permissions stay; a new file gets the umask's.
  {
    write_file(out, held);
    chmod(out.c_str(), 0600);
    ASSERT_EQ(run_zentrek_here("-X75 in.wpt " + out), 0);
    EXPECT_EQ(mode_of(out), 0600);
    EXPECT_EQ(read_file(out), expected);
    unlink(out.c_str());
    ASSERT_EQ(std::system(("umask 027; '" + std::string(ZENTREK_BINARY) + "' -X75 in.wpt " + out +
                           " </dev/null >stdout.txt 2>stderr.txt")
                              .c_str()),
              0);
    EXPECT_EQ(mode_of(out), 0640);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, output_format, ::testing::Values("wpt", "gpx"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST(OutputFiles, TheNmeaLogIsReadableUnderItsNameAndSurvivesSigkill) {
  scratch_directory dir("e2e-output-nmea-log");
  simulator sim({"--nmea", ZENTREK_TEST_DATA "/nmea/gpsd-garmin38.log", "--pace-ms", "50"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const int no_keys = open("/dev/null", O_RDONLY);
  keyed_zentrek z({"-N", "-W", "log.txt", sim.port_option()}, no_keys, "screen.txt", "error.txt");
  close(no_keys);
  ASSERT_TRUE(z.started());
  // The first sentence is logged at once: a time line, the sentence with
  // its own CR LF, an empty line.  It must show under the log's own name
  // while the logger runs.
  std::string log;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    log = read_file("log.txt");
    if (log.size() > 30 && log.find("\r\n\n") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(log.find("\r\n\n"), std::string::npos) << "nothing under log.txt while the logger runs: " << log;
  z.send(SIGKILL);
  EXPECT_EQ(z.wait_for_end(10), 128 + SIGKILL);
  const std::string after = read_file("log.txt");
  EXPECT_EQ(after.substr(0, log.size()), log) << "the lines logged are kept";
  // Whole entries only: the log ends with an entry's empty line.
  EXPECT_EQ(after.substr(after.size() - 3), "\r\n\n");
  EXPECT_EQ(directory_listing(), (std::vector<std::string>{"deg.cap", "error.txt", "log.txt", "screen.txt"}));
}

class killed_download : public ::testing::TestWithParam<const char*> {};

// The track is down and the waypoint command goes unanswered when SIGKILL
// comes: the file asked for is as it was, and nothing else is left in the
// directory (the temporary file had no name).
TEST_P(killed_download, LeavesTheFileAndNoLitter) {
  const std::string out = std::string("keep.") + GetParam();
  scratch_directory dir(std::string("e2e-output-killed-") + GetParam());
  write_file(out, "what was here before\n");
  simulator sim({"--fixture", e2e_data("receiver.txt"), "--record", "record.txt", "--fault", "ignore@3"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const int no_keys = open("/dev/null", O_RDONLY);
  keyed_zentrek z({"-T", "-W", out, sim.port_option()}, no_keys);
  close(no_keys);
  ASSERT_TRUE(record_shows("ignored command 7")) << read_file("record.txt");
  z.send(SIGKILL);
  EXPECT_EQ(z.wait_for_end(10), 128 + SIGKILL);
  EXPECT_EQ(read_file(out), "what was here before\n");
  // Where the file system makes no unnamed file, the named one stays.
  const int probe = open(".", O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "no O_TMPFILE here: the temporary file is named";
  close(probe);
  EXPECT_EQ(directory_listing(), (std::vector<std::string>{"deg.cap", out, "record.txt", "stderr.txt",
                                                             "stdout.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, killed_download, ::testing::Values("wpt", "gpx"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zentrek::testing

// GPX files that cannot be read, and downloads to GPX cut short, end to
// end: the real zentrek against the receiver simulator.  A bad file ends
// the run with "\nFILE:LINE:COLUMN: message\n" (or "\nFILE: message\n" when
// the trouble is the file itself) and status 1 before anything is sent; a
// download cut short leaves nothing under the name asked for.  Lines and
// columns are counted from 1 in the test inputs below; an element's errors
// stand at its "<", a mismatched end tag's at the name after "</", a
// DOCTYPE's at the "[" of its internal subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"

namespace zentrek::testing {
namespace {

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string gpx_start = "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

enum class input { text, empty_file, directory, absent };

struct bad_file {
  const char* legend;
  const char* name;
  input kind;
  std::string text;
  std::string message;  // the whole line the reader writes
};

void PrintTo(const bad_file& c, std::ostream* os) { *os << c.legend; }

std::vector<bad_file> bad_files() {
  return {
      // Line 3: two blanks, <wpt lat="1" lon="2"> in columns 3 to 23, <name>
      // in 24 to 29, A in 30, "</" in 31 and 32, the name wpt from 33.
      {"malformed", "malformed.gpx", input::text,
       declaration + gpx_start + "  <wpt lat=\"1\" lon=\"2\"><name>A</wpt>\n</gpx>\n",
       "malformed.gpx:3:33: mismatched tag"},
      {"root_not_gpx", "kml.gpx", input::text,
       declaration + "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n</kml>\n",
       "kml.gpx:2:1: the root element is kml, not gpx"},
      {"missing_lat", "nolat.gpx", input::text, declaration + gpx_start + "  <wpt lon=\"2\"/>\n</gpx>\n",
       "nolat.gpx:3:3: wpt has no lat"},
      // Line 4: four blanks, then the rtept.
      {"lon_not_a_number", "lon.gpx", input::text,
       declaration + gpx_start + "  <rte>\n    <rtept lat=\"1\" lon=\"east\"/>\n  </rte>\n</gpx>\n",
       "lon.gpx:4:5: lon \"east\" is not a number"},
      {"lat_91", "lat91.gpx", input::text, declaration + gpx_start + "  <wpt lat=\"91\" lon=\"0\"/>\n</gpx>\n",
       "lat91.gpx:3:3: lat 91 is beyond 90 degrees"},
      // Line 3: two blanks, <trk> in 3 to 7, <trkseg> in 8 to 15, the trkpt at 16.
      {"lon_181", "lon181.gpx", input::text,
       declaration + gpx_start + "  <trk><trkseg><trkpt lat=\"0\" lon=\"181\"/></trkseg></trk>\n</gpx>\n",
       "lon181.gpx:3:16: lon 181 is beyond 180 degrees"},
      // The time element on line 4 after four blanks.
      {"bad_time", "time.gpx", input::text,
       declaration + gpx_start + "  <wpt lat=\"1\" lon=\"2\">\n    <time>yesterday</time>\n  </wpt>\n</gpx>\n",
       "time.gpx:4:5: time \"yesterday\" is not a time"},
      {"empty_file", "empty.gpx", input::empty_file, "", "empty.gpx: is empty"},
      {"directory", "folder.gpx", input::directory, "", "folder.gpx: is a directory"},
      {"absent", "absent.gpx", input::absent, "", "absent.gpx: cannot open: No such file or directory"},
      // Line 2: <!DOCTYPE in 1 to 9, a blank, gpx in 11 to 13, a blank, [ at 15.
      {"doctype_with_entity", "entity.gpx", input::text,
       declaration + "<!DOCTYPE gpx [<!ENTITY place \"Greenwich\">]>\n" + gpx_start +
           "  <wpt lat=\"1\" lon=\"2\"><name>&place;</name></wpt>\n</gpx>\n",
       "entity.gpx:2:15: a DOCTYPE is not accepted"},
  };
}

void make_input(const bad_file& c) {
  switch (c.kind) {
    case input::text: write_file(c.name, c.text); break;
    case input::empty_file: write_file(c.name, ""); break;
    case input::directory: mkdir(c.name, 0777); break;
    case input::absent: break;
  }
}

// The names in the current directory that begin with prefix.
std::vector<std::string> entries_starting(const std::string& prefix) {
  std::vector<std::string> out;
  if (DIR* d = opendir(".")) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

class gpx_reader_error : public ::testing::TestWithParam<bad_file> {};

// An upload: the file is read before the port is opened, so the message
// comes alone, with status 1, and not even the product request is sent.
TEST_P(gpx_reader_error, EndsAnUploadBeforeTheFirstPacket) {
  const bad_file& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-error-upload-") + c.legend);
  make_input(c);
  const garmin_run run = run_against({}, {"-U", c.name});
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_EQ(run.result.err, "\n" + c.message + "\n");
  EXPECT_EQ(run.record, std::vector<std::string>{}) << "nothing sent";
}

// A conversion to GPX: the same message and status, and no file written.
TEST_P(gpx_reader_error, EndsAConversionWithoutAFile) {
  const bad_file& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-error-convert-") + c.legend);
  make_input(c);
  char here[4096];
  const program_result r =
      run_zentrek({"-Sno-such-line", "-X100", c.name, "out.gpx"}, getcwd(here, sizeof here) ? here : ".");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "\n" + c.message + "\n");
  EXPECT_EQ(entries_starting("out.gpx"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(GpxReader, gpx_reader_error, ::testing::ValuesIn(bad_files()),
                         [](const ::testing::TestParamInfo<bad_file>& info) { return std::string(info.param.legend); });

struct cut_case {
  const char* legend;
  bool by_signal;  // SIGTERM, else a key on standard input
  bool old_file;   // a file of that name was there before
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.legend; }

class gpx_download_cut : public ::testing::TestWithParam<cut_case> {};

// The track is down and the waypoint command (host packet 3) goes
// unanswered: the run is ended there.  No GPX file appears under the name
// asked for, nor a temporary one beside it: the track received is kept, as
// a whole GPX document, in NAME.partial, and a file that was there stays as
// it was.
TEST_P(gpx_download_cut, LeavesNoFileUnderTheNameAskedFor) {
  const cut_case& c = GetParam();
  scratch_directory dir(std::string("e2e-gpx-cut-") + c.legend);
  const std::string old_text = "an older file\n";
  if (c.old_file) write_file("out.gpx", old_text);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  {
    simulator sim({"--fixture", e2e_data("receiver.txt"), "--record", "record.txt", "--fault", "ignore@3"});
    ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
    keyed_zentrek z({"-T", "-W", "out.gpx", sim.port_option()}, keys[0]);
    ASSERT_TRUE(record_shows("ignored command 7")) << read_file("record.txt");
    if (c.by_signal) {
      z.send(SIGTERM);
    } else {
      signal(SIGPIPE, SIG_IGN);
      ASSERT_EQ(write(keys[1], "k", 1), 1);
    }
    EXPECT_EQ(z.wait_for_end(10), 1);
  }
  close(keys[0]);
  close(keys[1]);
  EXPECT_EQ(after_banner(read_file("stderr.txt")),
            reminder + (c.by_signal ? "Stopped by signal TERM" : "key pressed") +
                "\nThe records received are kept in out.gpx.partial; out.gpx is as it was\n"
                "\nProgram Terminated.\n\n");
  std::vector<std::string> left = entries_starting("out.gpx");
  std::sort(left.begin(), left.end());
  if (c.old_file) {
    EXPECT_EQ(left, (std::vector<std::string>{"out.gpx", "out.gpx.partial"}));
    EXPECT_EQ(read_file("out.gpx"), old_text);
  } else {
    EXPECT_EQ(left, std::vector<std::string>{"out.gpx.partial"});
  }
  EXPECT_NE(read_file("out.gpx.partial").find("<trkpt"), std::string::npos) << "the track received";
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system("xmllint --noout out.gpx.partial"), 0) << "a well-formed document";
  }
}

INSTANTIATE_TEST_SUITE_P(GpxDownload, gpx_download_cut,
                         ::testing::Values(cut_case{"key", false, false}, cut_case{"sigterm", true, false},
                                           cut_case{"key_over_an_older_file", false, true}),
                         [](const ::testing::TestParamInfo<cut_case>& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace zentrek::testing

// Text from a receiver or a file that holds control characters: a line end
// in a comment cannot forge a line of the exchange file (no datum line
// injected), an escape sequence never reaches the user's terminal or error
// stream raw, and GPX keeps what XML allows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/garmin_run.h"
#include "e2e/keyed_zentrek.h"
#include "support/shell_run.h"

namespace zentrek::testing {
namespace {

const std::string title = "\x1b]0;OWNED\x07";  // sets the window title
const std::string clear = "\x1b[2J";          // clears the screen
const std::string injected = "\nD  0\tAdindan";

// A classic receiver whose names, comments and version text hold them (the
// identifiers only line ends, which -X must take back).
void write_receiver(const std::string& more = "") {
  write_file("receiver.txt",
             "product 999 250 \"GPS 38 Software Version 2.50\\x00\"\n"
             "version \"2.5\\x1b[2J\"\n"
             "waypoint \"A\" 614157084 -67033 224067787 \"HI\\nD  0\\tAdindan\\x1b[2J\\x07\"\n"
             "waypoint \"B\\r\\n\" 485440900 -883393713 224067787 \"\\x1b]0;OWNED\\x07\"\n"
             "route 1 \"R\\nD  0\\tAdindan\"\n"
             "route_waypoint \"A\" 614157084 -67033 224067787 \"HI\\x1b[2J\"\n" +
                 more);
}

bool holds_raw_escape(const std::string& text) {
  return text.find(title) != std::string::npos || text.find(clear) != std::string::npos ||
         text.find("\x1b]0;") != std::string::npos || text.find('\x07') != std::string::npos ||
         text.find('\x9b') != std::string::npos;  // the C1 CSI, alone or as UTF-8's second byte
}

TEST(TextFields, NoLineIsForgedInTheExchangeFile) {
  scratch_directory dir("e2e-text-exchange");
  write_receiver();
  const garmin_run run = run_against({"--fixture", "receiver.txt"}, {"-V", "-R", "-W", "out.wpt"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> lines = lines_of(read_file("out.wpt"));
  int datum_lines = 0;
  int w_lines = 0;
  for (const std::string& line : lines) {
    if (line.rfind("D  ", 0) == 0) ++datum_lines;
    if (line.rfind("W  ", 0) == 0) {
      ++w_lines;
      EXPECT_EQ(line.size(), 100u) << line;
    }
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  EXPECT_EQ(datum_lines, 1) << "only the download's own datum line";
  EXPECT_EQ(w_lines, 3);
  // The line ends became blanks; the rest of the bytes are the receiver's.
  const std::string out = read_file("out.wpt");
  EXPECT_NE(out.find("HI D  0\tAdindan" + clear + "\x07"), std::string::npos);
  EXPECT_NE(out.find("W  B      "), std::string::npos) << "CR LF in the identifier: two blanks";
  EXPECT_NE(out.find("R  01 R D  0\tAdindan"), std::string::npos);

  // -X reads it back whole: every position stays on the datum the file
  // names (no Adindan line moves them).
  ASSERT_EQ(run_zentrek_here("-X100 out.wpt again.wpt"), 0) << read_file("stderr.txt");
  const std::vector<std::string> again = lines_of(read_file("again.wpt"));
  for (std::size_t i = 0, j = 0; i < lines.size() && j < again.size(); ++i) {
    if (lines[i].rfind("W  ", 0) != 0) continue;
    while (j < again.size() && again[j].rfind("W  ", 0) != 0) ++j;
    ASSERT_LT(j, again.size());
    EXPECT_EQ(again[j].substr(10, 24), lines[i].substr(10, 24)) << "the position moved";
    ++j;
  }
}

// The program's standard output on a pseudo-terminal: a download without
// a file name shows its lines there.
TEST(TextFields, TheTerminalShowsNoRawEscape) {
  scratch_directory dir("e2e-text-terminal");
  // The C1 CSI (0x9B), which a terminal takes as ESC [, as a Latin-1 byte
  // and as UTF-8.
  write_receiver("waypoint \"C\" 614157084 -67033 224067787 \"\\x9b2J\\xc2\\x9b3J\"\n");
  simulator sim({"--fixture", "receiver.txt", "--record", "record.txt"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const int no_keys = open("/dev/null", O_RDONLY);
  keyed_zentrek z({"-V", "-R", "-W", sim.port_option()}, no_keys, slave.c_str(), "stderr.txt");
  close(no_keys);
  EXPECT_EQ(z.wait_for_end(20), 0) << read_file("stderr.txt");
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(n));
  close(master);
  ASSERT_NE(screen.find("HI"), std::string::npos) << screen;
  EXPECT_FALSE(holds_raw_escape(screen)) << screen;
  EXPECT_NE(screen.find("HI?D  0\tAdindan?[2J?"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ver. 2.5?[2J"), std::string::npos) << screen;
  EXPECT_NE(screen.find("?2J??3J      "), std::string::npos) << "each byte a mark: the columns stay\n" << screen;
}

TEST(TextFields, GpxKeepsWhatXmlAllowsThroughARoundTrip) {
  scratch_directory dir("e2e-text-gpx");
  write_receiver();
  const garmin_run run = run_against({"--fixture", "receiver.txt"}, {"-W", "out.gpx"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_EQ(std::system("xmllint --noout out.gpx 2>xmllint.txt"), 0) << read_file("xmllint.txt");
  const std::string gpx = read_file("out.gpx");
  // Line feed and tab pass; ESC and BEL, which XML 1.0 forbids, are left out.
  EXPECT_NE(gpx.find("<cmt>HI\nD  0\tAdindan[2J</cmt>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<cmt>]0;OWNED</cmt>"), std::string::npos) << gpx;
  // GPX to GPX keeps the same texts.
  ASSERT_EQ(run_zentrek_here("-X100 out.gpx back.gpx"), 0) << read_file("stderr.txt");
  const std::string back = read_file("back.gpx");
  EXPECT_NE(back.find("<cmt>HI\nD  0\tAdindan[2J</cmt>"), std::string::npos) << back;
  EXPECT_NE(back.find("<cmt>]0;OWNED</cmt>"), std::string::npos) << back;
}

TEST(TextFields, TheErrorStreamShowsNoRawEscape) {
  struct row {
    const char* legend;
    std::string file_name;
    std::string file;
    std::vector<std::string> args;
    std::string shown;  // what the error stream shows in its place
  };
  const std::vector<row> rows = {
      {"a faulty W line's comment echoed with its marker", "in.wpt",
       "W  A      N91 30.0000 W000 06.0000 Sun Dec 31 00:00:00 1989 " + clear + title + "\n",
       {"-X100", "in.wpt", "out.wpt"}, "?[2J?]0;OWNED?"},
      {"a faulty W line's comment with the C1 CSI as a Latin-1 byte", "in.wpt",
       "W  A      N91 30.0000 W000 06.0000 Sun Dec 31 00:00:00 1989 \x9b" "2J\n",
       {"-X100", "in.wpt", "out.wpt"}, "1989 ?2J"},
      {"a GPX value quoted in the reader's message", "in.gpx",
       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
       "<wpt lat=\"51.5\" lon=\"-0.1\"><ele>\xc2\x9b" "2J</ele></wpt>\n</gpx>\n",
       {"-X100", "in.gpx", "out.wpt"}, "\"?2J\""},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    scratch_directory dir("e2e-text-error-" + std::to_string(n++));
    write_file(r.file_name, r.file);
    std::string args;
    for (const std::string& a : r.args) args += " " + a;
    EXPECT_EQ(run_zentrek_here(args), 1);
    const std::string err = read_file("stderr.txt");
    EXPECT_FALSE(holds_raw_escape(err)) << err;
    EXPECT_EQ(err.find("\xc2\x9b"), std::string::npos) << err;
    EXPECT_NE(err.find(r.shown), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace zentrek::testing

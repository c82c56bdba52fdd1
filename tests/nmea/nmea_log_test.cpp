// The NMEA logger against the fake line and the fake clock: what the screen
// shows, what the log holds, the two time-outs, the key and the overflow.
//
// Lines are played onto the fake line at given times: whenever the logger
// waits, the fake clock moves and every line whose time has come is queued.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver/options.h"
#include "nmea/nmea.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;
using namespace std::string_literals;

constexpr const char* ending = "key pressed\nProgram Terminated.\n\n";
constexpr const char* no_data_prompt = "Make sure GPS is turned on & conected to COM1 port\n";
constexpr const char* broken_prompt =
    "Make sure GPS is turned on & conected to COM1 port\n"
    "and the Garmin interface is set to NMEA/NMEA or NONE/NMEA.\n"
    "Press a key to exit.\n";

struct timed_bytes {
  double at_s;  // seconds after the start of the run
  std::string bytes;
};

// The name the prompts give the port when the command line names none.
std::string default_port_name() { return port_name(run_options{}); }

// Runs the logger with the bytes played at their times and a key pressed at
// key_at_s; returns the exit status.  The prompts name the port as
// port_name.
int run_logger(program_fixture& f, const std::vector<timed_bytes>& script, long long key_at_s,
               const std::string& port = default_port_name()) {
  f.open_line();
  std::size_t next = 0;
  auto feed = [&f, &script, &next] {
    while (next < script.size() && f.keyboard.now_us >= static_cast<long long>(script[next].at_s * 1e6)) {
      for (char c : script[next].bytes) f.line.incoming.push_back(static_cast<uint8_t>(c));
      ++next;
    }
  };
  feed();
  f.keyboard.on_idle = feed;
  f.keyboard.key_at_time = key_at_s;
  return f.run([&] {
    nmea_receiver receiver(*f.context.port, f.keyboard, f.error(), port);
    nmea_log(receiver, f.screen(), f.output());
  });
}

// The time line of the log for a clock reading, laid out independently of
// the program's own date code.
std::string time_line(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &parts);
  return text;
}

// ---------------------------------------------------------------------------
// Small scripted cases: what reaches the screen, the log and the error stream.

struct logger_case {
  const char* legend;
  std::vector<timed_bytes> script;
  long long key_at_s;
  std::string screen;
  double logged_at_s;  // when the logged sentence came
  std::string log;     // "@" stands for its time line
  std::string error;   // without the ending, which every case shares
};

std::string expand_log(const std::string& log, std::time_t at) {
  std::string out;
  for (char c : log) {
    if (c == '@') out += time_line(at);
    else out += c;
  }
  return out;
}

const std::string long_body(1277, 'A');  // "$", 1277 bytes, LF: 1279 bytes and the NUL fill the buffer

const logger_case logger_cases[] = {
    {"the first sentence is shown, and logged after its time line",
     {{0, "$GPRMC,1*00\r\n"}}, 2,
     "$GPRMC,1*00\r\n", 0, "@$GPRMC,1*00\r\n\n", ""},
    {"bytes before a \"$\" and between sentences are dropped",
     {{0, "\r\nxx,1*2\r\n$GPA*01\r\nGARBAGE$GPB*02\r\n"}}, 2,
     "$GPA*01\r\n$GPB*02\r\n", 0, "@$GPA*01\r\n\n", ""},
    {"a sentence is stored as received: no test, a \"$\" inside stays, a NUL does not cut it",
     {{0, "$GPGGA,0301$GPGLL,*41\n$GP\0X,*7\r\n"s}}, 2,
     "$GPGGA,0301$GPGLL,*41\n$GP\0X,*7\r\n"s, 0, "@$GPGGA,0301$GPGLL,*41\n\n", ""},
    {"a sentence in pieces is whole when no gap is over 30 seconds (30 exactly is not)",
     {{0, "$GPR"}, {10, "MC,1"}, {40, "*00\r\n"}}, 42,
     "$GPRMC,1*00\r\n", 40, "@$GPRMC,1*00\r\n\n", ""},
    {"a sentence broken off by silence is dropped after 30 seconds; the next one comes",
     {{0, "$GPBROKEN,1,2"}, {32, "$GPOK*00\r\n"}}, 40,
     "$GPOK*00\r\n", 32, "@$GPOK*00\r\n\n", std::string(broken_prompt) + no_data_prompt},
    {"the longest sentence that fits the buffer is shown",
     {{0, "$" + long_body + "\n$GPB*02\r\n"}}, 2,
     "$" + long_body + "\n$GPB*02\r\n", 0, "@$" + long_body + "\n\n", ""},
    {"one byte more is dropped, with the rest up to the next \"$\"; the next sentence comes",
     {{0, "$" + long_body + "A\n$GPB*02\r\n"}}, 2,
     "$GPB*02\r\n", 0, "@$GPB*02\r\n\n", ""},
    {"a run far longer than the buffer is dropped; the next sentence comes",
     {{0, "$" + std::string(5000, 'Z') + "\r\n$GPB*02\r\n"}}, 2,
     "$GPB*02\r\n", 0, "@$GPB*02\r\n\n", ""},
};

TEST(NmeaLogger, ScriptedCases) {
  for (const logger_case& c : logger_cases) {
    SCOPED_TRACE(c.legend);
    testing::scratch_directory dir("nmea-scripted");
    program_fixture f;
    ASSERT_EQ(run_logger(f, c.script, c.key_at_s), 0);
    EXPECT_EQ(f.screen_text(), c.screen);
    EXPECT_EQ(f.output_text(), expand_log(c.log, f.keyboard.start + static_cast<std::time_t>(c.logged_at_s)));
    EXPECT_EQ(f.keyboard.screen_clears, 1);
    EXPECT_EQ(f.error_text(), c.error + ending);
  }
}

// ---------------------------------------------------------------------------
// The time-out of the wait for "$": 60000 empty polls, each standing for
// empty_poll_us of silence (six seconds in all), started again by any byte.

struct silence_case {
  const char* legend;
  std::vector<timed_bytes> script;
  long long key_at_s;
  int prompts;
};

const silence_case silence_cases[] = {
    {"nothing at all: a prompt every six seconds", {}, 20, 3},
    {"a key before six seconds: no prompt", {}, 5, 0},
    {"a stray byte at 5 s starts the count again", {{5, "x"}}, 20, 2},
    {"a byte every 5 s keeps the prompt away", {{5, "x"}, {10, "y"}, {15, "z"}}, 20, 0},
};

TEST(NmeaLogger, NoDataPrompt) {
  const double period_s = empty_poll_limit * (empty_poll_us / 1e6);
  ASSERT_DOUBLE_EQ(period_s, 6.0);  // the prompt comes after a few seconds of silence
  for (const silence_case& c : silence_cases) {
    SCOPED_TRACE(c.legend);
    testing::scratch_directory dir("nmea-silence");
    program_fixture f;
    ASSERT_EQ(run_logger(f, c.script, c.key_at_s), 0);
    std::string expected;
    for (int i = 0; i < c.prompts; ++i) expected += no_data_prompt;
    EXPECT_EQ(f.error_text(), expected + ending);
    EXPECT_EQ(f.screen_text(), "");
    EXPECT_EQ(f.output_text(), "");
  }
}

TEST(NmeaLogger, PromptsNameTheDevicePath) {
  testing::scratch_directory dir("nmea-path");
  program_fixture f;
  run_options options;
  options.port_path = "/dev/ttyUSB0";
  ASSERT_EQ(run_logger(f, {{0, "$GPBROKEN"}}, 40, port_name(options)), 0);
  EXPECT_EQ(f.error_text(),
            "Make sure GPS is turned on & conected to /dev/ttyUSB0 port\n"
            "and the Garmin interface is set to NMEA/NMEA or NONE/NMEA.\n"
            "Press a key to exit.\n"
            "Make sure GPS is turned on & conected to /dev/ttyUSB0 port\n" +
                std::string(ending));
}

// ---------------------------------------------------------------------------
// A key ends the logger at once, whatever it was doing, with status 0.

TEST(NmeaLogger, KeyEndsTheLogger) {
  struct row {
    const char* legend;
    std::vector<timed_bytes> script;
    long long key_at_s;
  };
  const row rows[] = {
      {"key already waiting at the start", {{0, "$GPRMC,1*00\r\n"}}, 0},
      {"key in the middle of a sentence", {{0, "$GPRMC,12"}}, 3},
      {"key while waiting for a \"$\"", {{0, "noise"}}, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    testing::scratch_directory dir("nmea-key");
    program_fixture f;
    EXPECT_EQ(run_logger(f, r.script, r.key_at_s), 0);
    EXPECT_EQ(f.error_text(), ending);
    EXPECT_EQ(f.screen_text(), "");
    EXPECT_EQ(f.output_text(), "");
  }
}

// ---------------------------------------------------------------------------
// Real receivers' output, one line a step apart: every run of bytes from a
// "$" to the next line feed is shown as it came (damaged ones too); the log
// holds the first and then one each time more than 30 seconds have passed.

struct capture_case {
  const char* legend;
  const char* file;
  int step_s;  // seconds between two lines
};

const capture_case capture_cases[] = {
    {"GPSmap 76S, CRLF, one line a second", "gpsd-GPSmap-76S.log", 1},
    {"Foretrex 201, a fragment without \"$\"", "gpsd-foretrex-201.log", 2},
    {"Geko 201, last sentence without checksum", "gpsd-garmin-geko201.log", 1},
    {"GPS 15x", "gpsd-garmin15x.log", 3},
    {"GPS 17N, short", "gpsd-garmin17n.log", 5},
    {"GPS 25LP", "gpsd-garmin25lp.log", 2},
    {"GPS 38, LF only", "gpsd-garmin38.log", 1},
    {"GPS 48, a checksum digit missing", "gpsd-garmin48.log", 4},
    {"Triton 400, a GGA cut off by a GLL", "gpsd-triton400.log", 5},
};

// The capture's lines without its "#" header, each with its line feed.
std::vector<std::string> capture_lines(const std::string& path) {
  const std::string text = testing::read_file(path);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line[0] != '#') lines.push_back(line);
    at = end;
  }
  return lines;
}

TEST(NmeaLogger, FirstTimeLineLayout) {
  // The fake clock starts at 852465789 seconds: a Sunday in January 1997.
  EXPECT_EQ(time_line(852465789), "Sun Jan 05 12:03:09 1997\n");
}

TEST(NmeaLogger, RealReceiversLogs) {
  for (const capture_case& c : capture_cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<std::string> lines = capture_lines(std::string(ZENTREK_TEST_DATA "/nmea/") + c.file);
    ASSERT_GT(lines.size(), 10u);

    std::vector<timed_bytes> script;
    std::string data;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      script.push_back({static_cast<double>(i) * c.step_s, lines[i]});
      data += lines[i];
    }

    // Expected: scan the bytes for "$" ... line feed; a run completes when
    // the line holding its line feed arrives.
    std::string screen, log;
    int logged = 0;
    long long last_logged = -40;
    std::size_t at = 0;
    while ((at = data.find('$', at)) != std::string::npos) {
      const std::size_t lf = data.find('\n', at);
      if (lf == std::string::npos) break;
      const std::string run = data.substr(at, lf + 1 - at);
      long long line_index = 0;
      for (std::size_t k = 0; k < lf; ++k) line_index += data[k] == '\n';
      const long long t = line_index * c.step_s;
      screen += run;
      if (t - last_logged > 30) {
        last_logged = t;
        log += time_line(852465789 + t) + run + "\n";
        ++logged;
      }
      at = lf + 1;
    }

    testing::scratch_directory dir("nmea-capture");
    program_fixture f;
    const long long last_s = static_cast<long long>(lines.size() - 1) * c.step_s;
    ASSERT_EQ(run_logger(f, script, last_s + 3), 0);
    EXPECT_EQ(f.screen_text(), screen);
    EXPECT_EQ(f.output_text(), log);
    EXPECT_EQ(f.keyboard.screen_clears, logged);
    EXPECT_GE(logged, 2);
    const std::string error = f.error_text();
    EXPECT_EQ(error.substr(error.size() - std::strlen(ending)), ending);
  }
}

// ---------------------------------------------------------------------------
// read_sentence on its own: the count it returns and the buffer's bounds.

TEST(NmeaLogger, ReadSentenceStaysInsideItsBuffer) {
  struct guarded {
    char sentence[sentence_buffer_size];
    char guard[64];
  };
  const std::string fits = "$" + long_body + "\n";
  struct row {
    const char* legend;
    std::string incoming;
    std::string expected;
  };
  const row rows[] = {
      {"short sentence, CR LF kept", "junk$GPGLL,1*2\r\nrest", "$GPGLL,1*2\r\n"},
      {"exactly the buffer", fits, fits},
      {"one byte too long: no room for the NUL", "$" + long_body + "A\n$GPB\n", "$GPB\n"},
      {"one byte too long, then a sentence", "$" + long_body + "AB\n$GPB\n", "$GPB\n"},
      {"many times the buffer, then a sentence", "$" + std::string(3000, 'Q') + "$$$\n", "$$$\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    testing::scratch_directory dir("nmea-read");
    program_fixture f;
    f.open_line();
    for (char c : r.incoming) f.line.incoming.push_back(static_cast<uint8_t>(c));
    guarded g;
    std::memset(&g, '#', sizeof g);
    int count = -2;
    nmea_receiver receiver(*f.context.port, f.keyboard, f.error(), default_port_name());
    EXPECT_EQ(f.run([&] { count = receiver.read_sentence(g.sentence); }), -1);
    ASSERT_EQ(count, static_cast<int>(r.expected.size() + 1));
    EXPECT_EQ(std::string(g.sentence, r.expected.size()), r.expected);
    EXPECT_EQ(g.sentence[r.expected.size()], '\0');
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, '#'));
  }
}

}  // namespace
}  // namespace zentrek

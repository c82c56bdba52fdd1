// The NMEA logger end to end: the real program on the simulator's terminal,
// which plays a receiver's log; once sentences have reached the screen a key
// arrives on standard input and ends the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"
#include "e2e/keyed_zentrek.h"

namespace zentrek::testing {
namespace {

// The sentences of a capture as the simulator sends them: comment lines
// left out, each line ended with CR LF.
std::vector<std::string> sentences_of(const std::string& path) {
  std::vector<std::string> out;
  const std::string text = read_file(path);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') out.push_back(line + "\r\n");
    at = end + 1;
  }
  return out;
}

TEST(NmeaEndToEnd, LogsFromTheSimulatorUntilAKeyIsPressed) {
  scratch_directory dir("nmea_e2e");
  const std::string capture = ZENTREK_TEST_DATA "/nmea/gpsd-garmin38.log";
  const std::vector<std::string> sentences = sentences_of(capture);
  ASSERT_GT(sentences.size(), 10u);

  simulator sim({"--nmea", capture, "--pace-ms", "50"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  // The key comes down a pipe that the test holds.
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  keyed_zentrek z({"-N", "-W", "LOG", sim.port_option()}, keys[0], "screen.txt", "error.txt");
  close(keys[0]);
  ASSERT_TRUE(z.started());

  // A short run on the real clock: wait until a few sentences are on the
  // screen, then press the key.
  std::string first_five;
  for (int i = 0; i < 5; ++i) first_five += sentences[static_cast<std::size_t>(i)];
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_file("screen.txt").size() < first_five.size() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(write(keys[1], "k", 1), 1);
  ASSERT_EQ(z.wait_for_end(30), 0);
  close(keys[1]);

  // The screen holds the sentences in the order sent, each whole.
  const std::string screen = read_file("screen.txt");
  ASSERT_GE(screen.size(), first_five.size());
  std::string expected_screen;
  for (const std::string& s : sentences) {
    if (expected_screen.size() >= screen.size()) break;
    expected_screen += s;
  }
  EXPECT_EQ(screen, expected_screen);

  // The log: the first sentence with its time line (the run is far shorter
  // than 30 seconds, so it holds no other).
  const std::string log = read_file("LOG");
  const std::regex time_line("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  ASSERT_GT(log.size(), 25u);
  EXPECT_TRUE(std::regex_match(log.substr(0, 25), time_line)) << log;
  EXPECT_EQ(log.substr(25), sentences[0] + "\n");

  const std::string error = read_file("error.txt");
  EXPECT_NE(error.find("\nPlease make sure the garmin interface is set to\nNMEA/NMEA or NONE/NMEA\n"),
            std::string::npos)
      << error;
  const std::string ending = "NMEA/NMEA or NONE/NMEA\nkey pressed\nProgram Terminated.\n\n";
  ASSERT_GE(error.size(), ending.size());
  EXPECT_EQ(error.substr(error.size() - ending.size()), ending) << error;
}

// -Y: the sentences reach the simulated plotter with CR LF, and show on the
// screen after the two datum lines (the command line's and the file's).
TEST(PlotterEndToEnd, WaypointsReachThePlotter) {
  scratch_directory dir("plotter_e2e");
  write_file("plot.txt",
             "\nD  75\tOrd Srvy Grt Britn\n"
             "W  HOME   N51 30.0000 W001 15.0000 Sun Jan 05 12:03:09 1997 FRONT DOOR\n"
             "W  BUOY42 S05 01.0500 E007 00.1000 Sun Jan 05 12:03:09 1997 \n");
  // The simulator runs zentrek on its terminal, so that it takes in every
  // byte written before the program ended.
  const program_result r = run_program(
      gpssim_binary(), {"--plotter-record", "plotter.bin", "--", zentrek_binary(), "-Y", "plot.txt", "-S{pty}"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string sent = "$YMWPL,5130.00,N,00115.00,W,HOME\r\n$YMWPL,0501.05,S,00700.10,E,BUOY\r\n";
  EXPECT_EQ(read_file("plotter.bin"), sent);

  EXPECT_EQ(r.out,
            "\nD  100\tWGS 84\n"
            "\nD  75\tOrd Srvy Grt Britn\n"
            "$YMWPL,5130.00,N,00115.00,W,HOME\n$YMWPL,0501.05,S,00700.10,E,BUOY\n");
  const std::string ending =
      "\nPlease make sure the garmin interface is set to\nNMEA/NMEA or NONE/NMEA\n"
      "\n Total number of waypoint to upload is 2\n"
      "Upload doneAll done please come again soon\nProgram Terminated.\n\n";
  ASSERT_GE(r.err.size(), ending.size());
  EXPECT_EQ(r.err.substr(r.err.size() - ending.size()), ending) << r.err;
}

}  // namespace
}  // namespace zentrek::testing

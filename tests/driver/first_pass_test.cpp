// The first pass over the arguments as a function: the line speed of -B and
// the refusals that end the run before any port or file is opened.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "driver/command_line.h"

namespace zentrek {
namespace {

// Feeds argument lists built in memory to first_pass and checks which alternative of its result
// comes back: run_options to go on with, a first_action to carry out instead, or an argument_fault
// with the text for the user. Each test reaches first_pass through pass_over, which turns a list
// of strings into the argc and argv a program's main would get. The tests share no state, so they
// can run in any order.
first_pass_result pass_over(std::vector<std::string> args) {
  // The name goes in before any pointer is taken: inserting moves the strings, and pointers from
  // data() taken earlier could be left dangling.
  args.insert(args.begin(), "zentrek");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted in argc: {"-W"} gives argc 2 and three pointers.
  argv.push_back(nullptr);
  return first_pass(static_cast<int>(args.size()), argv.data());
}

// A rate of 0 means that no speed was asked for. The slash and the small letter of /b9600 are
// taken like -B.
TEST(FirstPass, TakesTheLineSpeedOfB) {
  const first_pass_result none = pass_over({"-W"});
  // The alternative is asserted first because std::get throws when the variant holds another one.
  ASSERT_TRUE(std::holds_alternative<run_options>(none));
  EXPECT_EQ(std::get<run_options>(none).line_rate, 0u);
  const first_pass_result asked = pass_over({"-B115200", "-W"});
  ASSERT_TRUE(std::holds_alternative<run_options>(asked));
  EXPECT_EQ(std::get<run_options>(asked).line_rate, 115200u);
  const first_pass_result lower = pass_over({"/b9600"});
  ASSERT_TRUE(std::holds_alternative<run_options>(lower));
  EXPECT_EQ(std::get<run_options>(lower).line_rate, 9600u);
  for (const char* rate : {"-B19200", "-B38400", "-B57600"}) {
    const first_pass_result taken = pass_over({rate});
    ASSERT_TRUE(std::holds_alternative<run_options>(taken)) << rate;
    // rate + 2 steps over "-B", so "-B19200" is compared as the text "19200".
    EXPECT_EQ(std::to_string(std::get<run_options>(taken).line_rate), rate + 2);
  }
}

TEST(FirstPass, TakesJWithoutANumber) {
  // The database is on datum 75 whatever follows -J.
  for (const char* j : {"-J", "-j", "/J", "-J75", "-J0"}) {
    const first_pass_result result = pass_over({j, "in.wpt"});
    ASSERT_TRUE(std::holds_alternative<run_options>(result)) << j;
    EXPECT_EQ(std::get<run_options>(result).mode, run_mode::export_odb) << j;
  }
}

TEST(FirstPass, TakesTheLongOptionsAndI) {
  const first_pass_result none = pass_over({"-W"});
  ASSERT_TRUE(std::holds_alternative<run_options>(none));
  EXPECT_FALSE(std::get<run_options>(none).trace);
  EXPECT_EQ(std::get<run_options>(none).wait_seconds, 0u);
  EXPECT_FALSE(std::get<run_options>(none).identify);
  const first_pass_result all = pass_over({"--trace", "--wait=45", "-i"});
  ASSERT_TRUE(std::holds_alternative<run_options>(all));
  EXPECT_TRUE(std::get<run_options>(all).trace);
  EXPECT_EQ(std::get<run_options>(all).wait_seconds, 45u);
  EXPECT_TRUE(std::get<run_options>(all).identify);
  // The action is returned although ordinary options stand on both sides of it, and the capital V
  // does not matter.
  const first_pass_result version = pass_over({"-W", "--Version", "-D102"});
  ASSERT_TRUE(std::holds_alternative<first_action>(version));
  EXPECT_EQ(std::get<first_action>(version), first_action::version);
}

TEST(FirstPass, RefusesWhatItCannotRead) {
  // One refused command line and the whole message expected for it, line feed included. args must
  // not be empty, since a failure is reported with args[0].
  struct row {
    std::vector<std::string> args;
    std::string text;
  };
  // Messages repeat the option as it was typed, while the example after "e.g." may keep the
  // capital: -b is answered with -B115200. A value must be joined to its letter, so "-D" "75" is
  // refused, and even a trailing blank spoils "-B115200 ".
  const std::vector<row> rows = {
      {{"-B"}, "Option -B needs a line speed right after the letter, e.g. -B115200; -B takes 9600, 19200, 38400, "
               "57600, 115200\n"},
      {{"-b", "9600"}, "Option -b needs a line speed right after the letter, e.g. -B115200; -B takes 9600, 19200, "
                       "38400, 57600, 115200\n"},
      {{"-Z"}, "Unknown option -Z; zentrek -H shows the options\n"},
      {{"/z"}, "Unknown option /z; zentrek -H shows the options\n"},
      {{"-D", "75"}, "Option -D needs a datum number right after the letter, e.g. -D75\n"},
      {{"-S"}, "Option -S needs a port right after the letter, e.g. -S2 or -S/dev/ttyUSB0\n"},
      {{"--wait=x"}, "Option --wait=x needs a number of seconds after =, e.g. --wait=5\n"},
      {{"--wait=-3"}, "Option --wait=-3 needs a number of seconds after =, e.g. --wait=5\n"},
      {{"--waiting"}, "Unknown option --waiting; zentrek -H shows the options\n"},
      {{"-IW"}, "-IW: write each option on its own, e.g. -I -W\n"},
      {{"-S0"}, "There is no serial port -S0; -S takes 1 to 4 or a device, e.g. -S/dev/ttyUSB0\n"},
      {{"-X", "in.wpt"}, "Option -X needs a datum number right after the letter, e.g. -X75\n"},
      {{"-D"}, "Option -D needs a datum number right after the letter, e.g. -D75\n"},
      {{"-WT"}, "-WT: write each option on its own, e.g. -W -T\n"},
      {{"/WT"}, "/WT: write each option on its own, e.g. /W /T\n"},
      {{"-B1200"}, "There is no line speed -B1200; -B takes 9600, 19200, 38400, 57600, 115200\n"},
      {{"-B115200 "}, "There is no line speed -B115200 ; -B takes 9600, 19200, 38400, 57600, 115200\n"},
      {{"-KW"}, "-KW: write each option on its own, e.g. -K -W\n"},
      {{"-Lx", "track.gpx"}, "-Lx: write each option on its own, e.g. -L -x\n"},
      {{"-K1"}, "-K1: -K takes nothing after its letter, e.g. -K\n"},
      {{"--tracex"}, "Unknown option --tracex; zentrek -H shows the options\n"},
      {{"--version2"}, "Unknown option --version2; zentrek -H shows the options\n"},
      {{"--helpx"}, "Unknown option --helpx; zentrek -H shows the options\n"},
      {{"--ptyx"}, "Option --pty needs a path, e.g. --pty=/tmp/gps\n"},
  };
  for (const row& r : rows) {
    const first_pass_result result = pass_over(r.args);
    ASSERT_TRUE(std::holds_alternative<argument_fault>(result)) << r.args[0];
    EXPECT_EQ(std::get<argument_fault>(result).text, r.text);
  }
  // Ports 1 and 4 are the ends of the accepted range, against -S0 in the table.
  for (const char* port : {"-S1", "-S4", "-S/dev/ttyUSB0"})
    EXPECT_TRUE(std::holds_alternative<run_options>(pass_over({port}))) << port;
  EXPECT_TRUE(std::holds_alternative<first_action>(pass_over({"--help"})));
  // A question mark after the letter gives an action, where a bare -D is a fault.
  EXPECT_TRUE(std::holds_alternative<first_action>(pass_over({"-D?"})));
}

TEST(FirstPass, RefusesEveryLetterRunTogetherWithAnother) {
  // Whatever the letter, "-<letter>W" is never taken as that letter alone:
  // a letter that takes nothing is two options run together, one that takes
  // a value (a datum, a port, a line speed) has no such value in "W".  A
  // letter added to the program without its rule fails here.
  for (int c = 0x21; c < 0x7f; ++c) {
    // The loop covers the printable characters from ! to ~ without the blank; leaving out the
    // hyphen makes 93 cases.
    if (c == '-') continue;  // "--W" is a long option
    const std::string typed = std::string("-") + static_cast<char>(c) + "W";
    const first_pass_result result = pass_over({typed});
    // A fault or an action passes here. EXPECT lets the loop go on, so one run lists each
    // character that was wrongly taken.
    EXPECT_FALSE(std::holds_alternative<run_options>(result)) << typed << " was taken";
  }
}

}  // namespace
}  // namespace zentrek

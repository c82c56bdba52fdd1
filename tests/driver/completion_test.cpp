// The bash completion script (tools/completion/zentrek) loaded in bash as
// the completion of zentrek, and asked through its function for the words
// that complete what a user typed: option letters and their values, datum
// numbers, line speeds, ports and file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

const std::string script = ZENTREK_SOURCE_DIR "/tools/completion/zentrek";

// What bash prints for a script of commands run after the completion is
// loaded.
program_result in_bash(const std::string& commands) {
  return run_program("/bin/bash", {"--norc", "--noprofile", "-c", "source '" + script + "' && " + commands}, ".");
}

TEST(Completion, LoadsAsTheCompletionOfZentrek) {
  const program_result r = in_bash("complete -p zentrek");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "complete -F _zentrek zentrek\n");
  EXPECT_EQ(r.err, "");
}

TEST(Completion, CompletesTheWordTyped) {
  scratch_directory dir("completion-files");
  write_file("trip.gpx", "");
  write_file("trip.wpt", "");
  write_file("other.txt", "");
  struct row {
    const char* legend;
    std::string typed;
    std::string words;  // COMPREPLY, one word a line, in the C locale's order
  };
  const std::vector<row> rows = {
      {"a datum number after -D", "-D7", "-D7\n-D70\n-D71\n-D72\n-D73\n-D74\n-D75\n-D76\n-D77\n-D78\n-D79\n"},
      {"the last datum after -X", "-X10", "-X10\n-X100\n-X101\n"},
      {"-J in lower case", "-j10", "-j10\n-j100\n-j101\n"},
      {"the datum list", "-D?", "-D?\n"},
      {"line speeds after -B", "-B1", "-B115200\n-B19200\n"},
      {"the ports after -S", "-S", ""},  // checked below: the devices depend on the machine
      {"the long options", "--", "--help\n--pty=\n--trace\n--version\n--wait=\n"},
      {"--wait waits for its seconds", "--wa", "--wait=\n"},
      {"every option letter", "-",
       "--help\n--pty=\n--trace\n--version\n--wait=\n-B\n-C\n-D\n-H\n-I\n-J\n-K\n-L\n-N\n-O\n-P\n-Q\n-R\n-S\n-T\n"
       "-U\n-V\n-W\n-X\n-Y\n"},
      {"a GPX file and an exchange file by name", "trip", "trip.gpx\ntrip.wpt\n"},
      // A "/" and a second one make a file name, never an option.
      {"an absolute path that begins like /D", "/dev/nul", "/dev/null\n"},
      {"an absolute path that begins like /S", "/dev/std", "/dev/stderr\n/dev/stdin\n/dev/stdout\n"},
  };
  for (const row& c : rows) {
    // The words the function leaves, sorted (bash shows them sorted; file
    // names come in the directory's order).
    const program_result r = in_bash("COMP_WORDS=(zentrek '" + c.typed +
                                     "'); COMP_CWORD=1; _zentrek; printf '%s\\n' \"${COMPREPLY[@]}\" | "
                                     "LC_ALL=C sort -s -k1,1");
    EXPECT_EQ(r.status, 0) << c.legend << ": " << r.err;
    if (c.typed == "-S") {
      // -S1 to -S4, the first Garmin unit on USB, and the devices of this
      // machine by their paths.
      std::string ports;
      std::size_t at = 0;
      for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string word = r.out.substr(at, end - at);
        if (word.rfind("-S/dev/", 0) != 0) ports += word + "\n";
      }
      EXPECT_EQ(ports, "-S1\n-S2\n-S3\n-S4\n-Susb:\n") << c.legend;
      continue;
    }
    EXPECT_EQ(r.out, c.words) << c.legend;
  }
}

// "/d" may be the option /D or the start of a path: both are offered.
TEST(Completion, AWordOfASlashAndALetterOffersTheOptionAndThePaths) {
  const program_result r =
      in_bash("COMP_WORDS=(zentrek -X75 /d); COMP_CWORD=2; _zentrek; printf '%s\\n' \"${COMPREPLY[@]}\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(("\n" + r.out).find("\n/dev\n"), std::string::npos) << r.out;
  EXPECT_NE(("\n" + r.out).find("\n/d75\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zentrek::testing

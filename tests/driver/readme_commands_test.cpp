// The commands README.md gives a newcomer: the packages it installs are the
// ones .ci/run installs, the test command is the one .ci/run runs, word for
// word, and the main job's command builds only the program and the simulator
// it runs, configured without the tests (so without GoogleTest).  .ci/run
// stops at the first build step that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

// The line of text that starts with start, without its line feed; "" when
// there is none.
std::string line_starting(const std::string& text, const std::string& start) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return "";
}

// The words of text from the first "apt-get install " on, across lines
// continued by a backslash, without the options ("-y").
std::set<std::string> packages_installed(const std::string& text) {
  const std::string install = "apt-get install ";
  const std::size_t from = text.find(install);
  if (from == std::string::npos) return {};
  std::string command;
  for (std::size_t at = from + install.size();;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    const bool continued = !line.empty() && line.back() == '\\';
    if (continued) line.pop_back();
    command += line + " ";
    if (!continued || end == text.size()) break;
    at = end + 1;
  }
  std::set<std::string> packages;
  std::istringstream words(command);
  for (std::string word; words >> word;)
    if (word[0] != '-') packages.insert(word);
  return packages;
}

TEST(ReadmeCommands, TheReadmeInstallsWhatCiInstallsAfterAnUpdate) {
  const std::string readme = read_file(ZENTREK_SOURCE_DIR "/README.md");
  const std::string ci = read_file(ZENTREK_SOURCE_DIR "/.ci/run");
  // A fresh Debian machine has no package lists: install finds nothing
  // before an update.
  const std::string install_line = line_starting(readme, "sudo apt-get update && sudo apt-get install ");
  ASSERT_NE(install_line, "") << "README gives no apt-get update before its install";
  const std::set<std::string> from_readme = packages_installed(install_line);
  const std::set<std::string> from_ci = packages_installed(ci);
  EXPECT_FALSE(from_ci.empty());
  EXPECT_EQ(from_readme, from_ci);
}

// Under set -e, a failing command that is not the last of an && list does
// not end the script: every build line of .ci/run must stop it all the
// same.  Each line runs with a cmake that fails and a ctest that succeeds,
// once for each cmake of the line.
TEST(ReadmeCommands, CiStopsAtAFailedConfigureOrBuild) {
  const std::string ci = read_file(ZENTREK_SOURCE_DIR "/.ci/run");
  std::vector<std::string> build_lines;
  for (std::size_t at = 0; at < ci.size();) {
    const std::size_t end = std::min(ci.find('\n', at), ci.size());
    const std::string line = ci.substr(at, end - at);
    if (line.rfind("cmake ", 0) == 0 && line.find(" && ") != std::string::npos) build_lines.push_back(line);
    at = end + 1;
  }
  ASSERT_GE(build_lines.size(), 3u) << "the test build, the build without USB and the sanitizer build";
  for (const std::string& line : build_lines) {
    std::size_t cmakes = 0;
    for (std::size_t at = 0; (at = line.find("cmake ", at)) != std::string::npos; at += 6) ++cmakes;
    for (std::size_t failing = 1; failing <= cmakes; ++failing) {
      const std::string script = "set -euo pipefail\n"
                                 "calls=0\n"
                                 "cmake() { calls=$((calls + 1)); [ \"$calls\" -ne " +
                                 std::to_string(failing) +
                                 " ]; }\n"
                                 "ctest() { :; }\n" +
                                 line + "\necho carried on\n";
      const program_result r = run_program("/bin/bash", {"--norc", "--noprofile", "-c", script}, ".");
      EXPECT_NE(r.status, 0) << line << " with cmake call " << failing << " failing";
      EXPECT_EQ(r.out.find("carried on"), std::string::npos) << line << " with cmake call " << failing << " failing";
    }
  }
}

TEST(ReadmeCommands, TheTestCommandIsTheOneCiRuns) {
  const std::string readme = read_file(ZENTREK_SOURCE_DIR "/README.md");
  const std::string ci = read_file(ZENTREK_SOURCE_DIR "/.ci/run");
  const std::string test_command = line_starting(readme, "cmake -S . -B build -DBUILD_TESTING=ON ");
  ASSERT_NE(test_command, "");
  EXPECT_NE(test_command.find("ctest --test-dir build"), std::string::npos);
  // .ci/run runs it word for word and stops when it fails.
  EXPECT_EQ(line_starting(ci, "cmake -S . -B build "), test_command + " || exit");
}

// The text of README's section headed title, up to the next "## ".
std::string readme_section(const std::string& readme, const std::string& title) {
  const std::size_t from = readme.find("\n## " + title + "\n");
  if (from == std::string::npos) return "";
  const std::size_t to = readme.find("\n## ", from + 1);
  return readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// README's "Layout" names every floor of src/floors.txt as src/NAME, and
// names no folder under src/ that is not one of them.
TEST(ReadmeCommands, TheLayoutNamesEveryFolderOfTheProgram) {
  const std::string layout = readme_section(read_file(ZENTREK_SOURCE_DIR "/README.md"), "Layout");
  ASSERT_NE(layout, "");
  const std::string floors = read_file(ZENTREK_SOURCE_DIR "/src/floors.txt");
  std::set<std::string> folders;
  for (std::size_t at = 0; at < floors.size();) {
    const std::size_t end = std::min(floors.find('\n', at), floors.size());
    const std::string line = floors.substr(at, end - at);
    if (!line.empty() && line[0] != '#' && line.find(':') != std::string::npos) folders.insert(line.substr(0, line.find(':')));
    at = end + 1;
  }
  ASSERT_FALSE(folders.empty());
  for (const std::string& folder : folders)
    EXPECT_NE(layout.find("`src/" + folder + "`"), std::string::npos) << "Layout does not name src/" << folder;
  for (std::size_t at = 0; (at = layout.find("`src/", at)) != std::string::npos; ++at) {
    const std::size_t end = layout.find('`', at + 1);
    const std::string named = layout.substr(at + 5, end - at - 5);
    if (named.find('.') != std::string::npos) continue;  // a file (src/floors.txt), not a folder
    EXPECT_EQ(folders.count(named), 1u) << "Layout names src/" << named << ", which is no folder of the program";
  }
}

// The troubles of a unit on USB have their entries too.
TEST(ReadmeCommands, TroubleshootingCoversUnitsOnUsb) {
  const std::string trouble = readme_section(read_file(ZENTREK_SOURCE_DIR "/README.md"), "Troubleshooting");
  ASSERT_NE(trouble, "");
  for (const char* text : {"No Garmin USB unit", "Cannot open the Garmin USB unit", "garmin_gps", "Garmin units on USB"})
    EXPECT_NE(trouble.find(text), std::string::npos) << "Troubleshooting does not say " << text;
}

TEST(ReadmeCommands, TheMainJobBuildsOnlyWhatItRuns) {
  const std::string readme = read_file(ZENTREK_SOURCE_DIR "/README.md");
  const std::string main_job = line_starting(readme, "cmake -S . -B build -DBUILD_TESTING=OFF ");
  ASSERT_NE(main_job, "");
  EXPECT_NE(main_job.find("cmake --build build -j --target zentrek gpssim && "), std::string::npos);
  EXPECT_NE(main_job.find("tools/gpssim/fixtures/demo.txt"), std::string::npos);
}

}  // namespace
}  // namespace zentrek::testing

// The commands README.md gives a newcomer: the test command is the one
// .ci/run runs, word for word, and the main job's command builds only the
// program and the simulator it runs, configured without the tests (so
// without GoogleTest).
#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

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

TEST(ReadmeCommands, TheTestCommandIsTheOneCiRuns) {
  const std::string readme = read_file(ZENTREK_SOURCE_DIR "/README.md");
  const std::string ci = read_file(ZENTREK_SOURCE_DIR "/.ci/run");
  const std::string test_command = line_starting(readme, "cmake -S . -B build -DBUILD_TESTING=ON ");
  ASSERT_NE(test_command, "");
  EXPECT_NE(test_command.find("ctest --test-dir build"), std::string::npos);
  EXPECT_EQ(line_starting(ci, "cmake -S . -B build "), test_command);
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

// `cmake --install` with a prefix of the user's own puts every file under
// that prefix: the program, the manual page, the bash completion and (with
// USB support) the udev rule, each in its place under it.  The install is
// staged under DESTDIR in a scratch directory, so a file that would have
// gone elsewhere lands beside the prefix there, never on the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

TEST(Install, EveryFileGoesUnderThePrefixGiven) {
  scratch_directory dir("install-prefix");
  const std::string stage = std::filesystem::current_path().string() + "/stage";
  const std::string prefix = "/home/someone/.local";
  const program_result r = run_program(
      "/usr/bin/env", {"DESTDIR=" + stage, ZENTREK_CMAKE_COMMAND, "--install", ZENTREK_BUILD_DIR, "--prefix", prefix},
      ".", std::nullopt, 60);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::set<std::string> installed;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(stage))
    if (!entry.is_directory()) installed.insert(entry.path().string().substr(stage.size()));
  for (const std::string& path : installed) EXPECT_EQ(path.rfind(prefix + "/", 0), 0u) << path << " is outside the prefix";
  std::set<std::string> expected = {
      prefix + "/bin/zentrek",
      prefix + "/share/man/man1/zentrek.1",
      prefix + "/share/bash-completion/completions/zentrek",
  };
#ifdef USBSIM_BINARY
  expected.insert(prefix + "/lib/udev/rules.d/60-zentrek-garmin.rules");
#endif
  EXPECT_EQ(installed, expected);
}

}  // namespace
}  // namespace zentrek::testing

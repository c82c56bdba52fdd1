// Work spread over threads: every call made, under the caller's rounding
// mode, and a throw handed back only once all have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <stdexcept>
#include <vector>

#include "ground/processors.h"

namespace zentrek {
namespace {

TEST(RunAtOnce, EveryCallRunsUnderTheCallersRoundingMode) {
  const int saved = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  std::vector<int> modes(5, -1);
  run_at_once(modes.size(), [&](std::size_t i) { modes[i] = std::fegetround(); });
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(saved);
  EXPECT_EQ(modes, std::vector<int>(5, FE_TOWARDZERO));
}

TEST(RunAtOnce, AThrowComesBackAfterEveryCallHasEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(run_at_once(4,
                           [&](std::size_t i) {
                             ++ended;
                             if (i == 2) throw std::runtime_error("batch 2");
                           }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 4);
  EXPECT_GE(usable_processors(), 1u);
}

}  // namespace
}  // namespace zentrek

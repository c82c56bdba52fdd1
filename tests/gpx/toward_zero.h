// The program runs with rounding toward zero; every GPX test runs so too.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>

namespace zentrek::gpx::testing {

class toward_zero : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
  }
  void TearDown() override {
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO) << "a conversion left the rounding mode changed";
    std::fesetround(saved_);
  }

 private:
  int saved_ = FE_TONEAREST;
};

}  // namespace zentrek::gpx::testing

// Round-to-nearest for the span of one conversion.  The program runs with
// rounding toward zero; decimal text is read and degrees are converted with
// correct (nearest) rounding, so each such step sets the mode and puts the
// caller's back afterwards.
#pragma once

#include <cfenv>

namespace zentrek::gpx {

class nearest_rounding {
 public:
  nearest_rounding() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~nearest_rounding() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
  nearest_rounding(const nearest_rounding&) = delete;
  nearest_rounding& operator=(const nearest_rounding&) = delete;

 private:
  int saved_;
};

}  // namespace zentrek::gpx

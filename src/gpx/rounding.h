// Round-to-nearest for the span of one conversion.  The program runs with
// rounding toward zero; decimal text is read and degrees are converted with
// correct (nearest) rounding, so each such step sets the mode and puts the
// caller's back afterwards.  Nothing may change the mode while one is held.
#pragma once

#include <cfenv>

namespace zentrek::gpx {

class nearest_rounding {
 public:
  // Inside another one (the reader holds one for the whole file, and reads
  // each number through one) the mode is left alone and not even asked for.
  nearest_rounding() : outer_(!active_) {
    if (!outer_) return;
    saved_ = std::fegetround();
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    active_ = true;
  }
  ~nearest_rounding() {
    if (!outer_) return;
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
    active_ = false;
  }
  nearest_rounding(const nearest_rounding&) = delete;
  nearest_rounding& operator=(const nearest_rounding&) = delete;

 private:
  inline static bool active_ = false;
  bool outer_;
  int saved_ = FE_TONEAREST;
};

}  // namespace zentrek::gpx

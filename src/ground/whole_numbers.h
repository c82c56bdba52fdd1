// The whole part of a long double, for the conversions that must not touch
// the x87 control word.
#pragma once

#include <cstdint>

namespace zentrek {

// floor(x) for 0 <= x < 2^62, without touching the x87 control word (the
// cast of a long double to an integer sets and restores it each time).  x
// rounded to double in any mode is one of x's two neighbours among the
// doubles, so no integer lies strictly between the two: the double's floor
// is x's, unless the double is an integer above x.
inline int64_t floor_of_nonnegative(long double x) {
  const double near = static_cast<double>(x);
  int64_t whole = static_cast<int64_t>(near);  // truncation; near >= 0
  if (static_cast<long double>(whole) > x) --whole;
  return whole;
}

}  // namespace zentrek

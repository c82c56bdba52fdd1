// Whether the machine under the tests honours the rounding mode that the
// program sets.  An emulator such as valgrind runs floating point in its
// own rounding (and long double with a 64-bit mantissa), so the exact
// truncations that some tests check cannot be seen there: those tests skip.
#pragma once

#include <cstdint>
#include <cstring>

namespace zentrek::testing {

inline bool rounding_toward_zero_honoured() {
  volatile double one = 1.0;
  volatile double ten = 10.0;
  const double tenth = one / ten;
  uint64_t bits = 0;
  std::memcpy(&bits, &tenth, sizeof bits);
  return bits == 0x3FB9999999999999ULL;  // 0.1 cut toward zero; nearest would end ...9A
}

constexpr const char* rounding_not_honoured = "this machine ignores the rounding mode the program sets";

}  // namespace zentrek::testing

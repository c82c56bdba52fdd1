// Reading fixed-column fields out of one line of the exchange file.  Columns
// at or past the end of the text read as NUL, so a short line never exposes
// what an earlier, longer line left in the shared buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrek {

struct field_text {
  const char* text;    // the text, NUL-terminated
  std::size_t length;  // characters before the terminator

  char at(std::size_t position) const { return position < length ? text[position] : '\0'; }

  bool digit_at(std::size_t position) const {
    const char c = at(position);
    return c >= '0' && c <= '9';
  }

  // The decimal number that begins at position, read like atoi: digits up
  // to the first character that is not one (0 when there is none).  A run of
  // digits longer than any field is held at 999999999999 instead of
  // overflowing; every field that reaches such a value is refused or wraps.
  int64_t number_at(std::size_t position) const { return number_after(position, 0, 0); }

  // The same for a field whose first `known` characters (at most 12) are
  // digits inside the text, as a check of the line has found: those are
  // taken without a test.
  int64_t number_at(std::size_t position, int known) const {
    int64_t value = 0;
    for (int n = 0; n < known; ++n) value = value * 10 + (text[position + static_cast<std::size_t>(n)] - '0');
    return number_after(position + static_cast<std::size_t>(known), known, value);
  }

  // number_at going on at position with value, after `read` digits.
  int64_t number_after(std::size_t position, int read, int64_t value) const {
    constexpr int64_t cap = 999999999999;
    constexpr int digits_below_cap = 12;  // no run of 12 digits passes the cap
    std::size_t i = position;
    for (int n = read; n < digits_below_cap && digit_at(i); ++n, ++i) value = value * 10 + (text[i] - '0');
    for (; digit_at(i); ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > cap) value = cap;
    }
    return value;
  }
};

}  // namespace zentrek

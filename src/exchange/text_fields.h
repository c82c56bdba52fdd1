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
  int64_t number_at(std::size_t position) const {
    constexpr int64_t cap = 999999999999;
    int64_t value = 0;
    for (std::size_t i = position; digit_at(i); ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > cap) value = cap;
    }
    return value;
  }
};

}  // namespace zentrek

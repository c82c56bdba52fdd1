// UTF-8 as a text's bytes hold it.  Pure; no locale is used.
#pragma once

#include <cstddef>
#include <string_view>

namespace zentrek {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[i], or 0 when none starts there (an ASCII byte, a stray
// continuation byte, an overlong or surrogate form, a truncated sequence).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

}  // namespace zentrek

// Sharing a packet's 255 data bytes among a record's NUL-terminated texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zentrek::layouts {

// The most data bytes a packet carries (its size field is one byte).
constexpr std::size_t max_data_bytes = 255;

struct text_field {
  std::string_view text;
  std::size_t max_chars;  // the layout's most characters, without the NUL
};

// How many characters of each text to send when the texts and their NULs
// get `room` bytes in all: each text in turn takes what it needs up to its
// maximum, leaving one byte for the NUL of every text after it, so the
// earlier (more important) texts are cut last.
inline std::vector<std::size_t> text_budget(std::size_t room, std::initializer_list<text_field> fields) {
  std::vector<std::size_t> out;
  std::size_t left = fields.size();
  for (const text_field& f : fields) {
    std::size_t n = f.text.find('\0');
    if (n == std::string_view::npos) n = f.text.size();
    n = std::min(n, f.max_chars);
    std::size_t avail = room > left ? room - left : 0;  // `left` NULs still to place, this one's too
    n = std::min(n, avail);
    out.push_back(n);
    room -= std::min(room, n + 1);
    --left;
  }
  return out;
}

}  // namespace zentrek::layouts

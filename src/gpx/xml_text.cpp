#include "gpx/xml_text.h"

#include <cstdint>

#include "model/characters.h"

namespace zentrek::gpx {
namespace {

// A character that goes into the document as it is.
bool passes_unchanged(unsigned char c) {
  return (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') || c == '\t' ||
         c == '\n';
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Most texts are plain: a run of such characters is appended at once.
    std::size_t plain = i;
    while (plain < text.size() && passes_unchanged(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain != i) {
      out.append(text, i, plain - i);
      i = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\r': out += "&#13;"; break;
        case '\t':
        case '\n': out += static_cast<char>(c); break;
        default:
          if (c >= 0x20) out += static_cast<char>(c);
          break;  // other controls never reach the file
      }
      ++i;
      continue;
    }
    const std::size_t length = model::utf8_sequence_length(text, i);
    if (length == 0) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
      continue;
    }
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters.
    const bool non_character = length == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                               static_cast<unsigned char>(text[i + 2]) >= 0xBE;
    if (!non_character) out.append(text, i, length);
    i += length;
  }
}

}  // namespace zentrek::gpx

#include "ground/shown_text.h"

#include "ground/utf8.h"

namespace zentrek {

namespace {

// The text with each control character as "?": one for the whole
// character, or one for each of its bytes.
std::string shown(std::string_view text, bool same_length) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += is_terminal_control(c) ? '?' : static_cast<char>(c);
      continue;
    }
    const std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) {
      // A byte outside UTF-8, read as Latin-1: 0x80 to 0x9F are C1.
      out += c <= 0x9F ? '?' : static_cast<char>(c);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += same_length ? "??" : "?";  // U+0080 to U+009F
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n - 1;
    }
  }
  return out;
}

}  // namespace

bool is_terminal_control(unsigned char c) { return (c < 0x20 && c != 0 && c != '\t') || c == 0x7F; }

std::string shown_text(std::string_view text) { return shown(text, false); }

std::string shown_text_same_length(std::string_view text) { return shown(text, true); }

std::string shown_line(std::string_view line) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && end < line.size() && line[end - 1] == '\r') --end;
  return shown_text(line.substr(0, end)) + std::string(line.substr(end));
}

}  // namespace zentrek

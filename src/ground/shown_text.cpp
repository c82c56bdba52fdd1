#include "ground/shown_text.h"

namespace zentrek {

bool is_terminal_control(unsigned char c) { return (c < 0x20 && c != 0 && c != '\t') || c == 0x7F; }

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_terminal_control(c)) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string shown_line(std::string_view line) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && end < line.size() && line[end - 1] == '\r') --end;
  return shown_text(line.substr(0, end)) + std::string(line.substr(end));
}

}  // namespace zentrek

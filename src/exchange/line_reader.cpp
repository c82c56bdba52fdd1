#include "exchange/line_reader.h"

#include <cstring>

#include "ground/ending.h"

namespace zentrek {

bool read_line(std::FILE* in, text_line& line, console& keyboard) {
  check_interrupt(keyboard);
  std::size_t n = 0;
  int c = 0;
  bool ended = false;
  while (n < line_buffer_size - 1 && (c = getc_unlocked(in)) != EOF) {
    line.text[n++] = static_cast<char>(c);
    if (c == '\n') {
      ended = true;
      break;
    }
    if (c == '\r') {
      // A carriage return ends the line; a line feed after it belongs to it.
      const int next = getc_unlocked(in);
      if (next == '\n' && n < line_buffer_size - 1) {
        line.text[n++] = '\n';
      } else if (next != EOF) {
        ungetc(next, in);
      }
      ended = true;
      break;
    }
  }
  line.cut = false;
  if (!ended && n == line_buffer_size - 1) {
    const int next = getc_unlocked(in);
    if (next != EOF) {
      ungetc(next, in);
      line.cut = next != '\n' && next != '\r';
    }
  }
  line.text[n] = '\0';
  line.length = n;
  return n > 0;
}

bool line_has_prefix(const text_line& line, const char (&prefix)[4]) {
  return line.length >= 3 && std::memcmp(line.text.data(), prefix, 3) == 0;
}

}  // namespace zentrek

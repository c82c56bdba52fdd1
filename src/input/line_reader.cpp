/*
 * Reads the exchange file in bounded pieces and rewinds after each pass, so that passes can follow
 * one another.
 */
#include "input/line_reader.h"

#include <cstring>

#include "driver/finish.h"
#include "driver/settings.h"

namespace zentrek {

bool read_line(FILE* in, text_line& line) {
  check_interrupt();
  std::size_t n = 0;
  int c = 0;
  // The size test comes first, so a full buffer takes no further character: a 300-character line
  // gives 255, then 45 and its line end.
  while (n < line_buffer_size - 1 && (c = getc_unlocked(in)) != EOF) {
    line.text[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line.text[n] = '\0';
  line.length = n;
  return n > 0;
}

bool line_has_prefix(const text_line& line, const char (&prefix)[4]) {
  return line.length >= 3 && std::memcmp(line.text.data(), prefix, 3) == 0;
}

void read_input_pass(const std::function<void(const text_line& line, int line_number)>& each) {
  // The next line overwrites this buffer, so each must copy what it keeps.
  static text_line line;  // the one line buffer of every pass
  FILE* in = settings().input;
  std::fpos_t start;
  if (in == nullptr || std::fgetpos(in, &start) != 0) finish("\nSorry I have a file error\n");
  for (int line_number = 1; read_line(in, line); ++line_number) each(line, line_number);
  if (std::fsetpos(in, &start) != 0) finish("\nSorry I have a file error\n");
}

}  // namespace zentrek

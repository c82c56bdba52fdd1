// Every reading pass over the exchange file reads it with one 256-byte
// buffer: a line of more than 255 characters comes in pieces, each counted as
// a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>

namespace zentrek {

constexpr std::size_t line_buffer_size = 256;

struct text_line {
  std::array<char, line_buffer_size> text{};  // NUL-terminated, line end kept
  std::size_t length = 0;                     // bytes read (a NUL byte may lie inside)
};

// Reads the next line, or piece of at most 255 characters, into line; false
// at end of file.  Ends the program with "key pressed" when a signal asked
// it to stop.
bool read_line(FILE* in, text_line& line);

// True when the line begins with the three characters of prefix, exactly.
bool line_has_prefix(const text_line& line, const char (&prefix)[4]);

// One reading pass over the input stream: from where it stands to its end,
// each line (or piece) with its number, counting from 1.  The stream is then
// set back to where the pass began, so that the next pass reads the same
// lines; when it cannot be, the program ends with "\nSorry I have a file
// error\n".  Every pass shares one line buffer.
void read_input_pass(const std::function<void(const text_line& line, int line_number)>& each);

}  // namespace zentrek

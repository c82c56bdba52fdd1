// Every reading pass over the exchange file reads it with one 256-byte
// buffer.  A line ends at a line feed, a carriage return and line feed, or a
// carriage return alone.  No line of the file's layouts is longer than 255
// characters; a longer one is marked as cut, and the readers refuse it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

namespace zentrek {

class console;

constexpr std::size_t line_buffer_size = 256;

struct text_line {
  std::array<char, line_buffer_size> text{};  // NUL-terminated, line end kept
  std::size_t length = 0;                     // bytes read (a NUL byte may lie inside)
  bool cut = false;                           // the line goes on past the buffer
};

// Reads the next line, or piece of at most 255 characters, into line; false
// at end of file.  Ends the run when a signal asked it to stop.
bool read_line(std::FILE* in, text_line& line, console& keyboard);

// True when the line begins with the three characters of prefix, exactly.
bool line_has_prefix(const text_line& line, const char (&prefix)[4]);

}  // namespace zentrek

// Every reading pass over the exchange file gives its lines in one 256-byte
// buffer.  A line ends at a line feed, a carriage return and line feed, or a
// carriage return alone.  A line longer than 255 characters comes in pieces
// of at most 255, each counted as a line of its own; a piece that the line
// goes on past is marked as cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace zentrek {

class console;

constexpr std::size_t line_buffer_size = 256;

struct text_line {
  std::array<char, line_buffer_size> text{};  // NUL-terminated, line end kept
  std::size_t length = 0;                     // bytes read (a NUL byte may lie inside)
  bool cut = false;                           // the line goes on past the buffer
};

// A pass that reads a file from where it stands to its end (or stops early
// and sets the file back) takes it in blocks rather than a character at a
// time: the file stands past what the blocks took, not past the line last
// given out, so nothing else may read the file until the pass sets it back.
// The first block is the file's next line_block_size bytes.
constexpr std::size_t line_block_size = 64 * 1024;

struct line_blocks {
  std::FILE* in;
  std::vector<char> bytes;   // what was read and not yet given out, from begin
  std::size_t begin = 0;
  std::size_t end = 0;
  // The first carriage return at or after begin, or end when there is
  // none: most files hold none, and then one look serves a whole block.
  std::size_t carriage_return = 0;
  bool file_ended = false;   // a read came back short: nothing more follows
  std::size_t pieces = 0;    // given out so far: the keyboard is looked at now and then

  explicit line_blocks(std::FILE* file);
};

// One line as it lies in the block, before it is copied out: a pass that
// looks only at some lines copies only those.
struct line_piece {
  const char* text;    // not NUL-terminated
  std::size_t length;  // at most 255
  bool cut;            // as text_line.cut
};

// The next line, or piece of at most 255 characters; false at end of file
// (length 0).  The piece stays valid until the next call.  Ends the run
// when a signal asked it to stop, or (looked at every few thousand lines,
// so that an endless input can be ended) a key.
bool next_piece(line_blocks& blocks, line_piece& piece, console& keyboard);

// The piece into line, NUL-terminated.
void copy_piece(const line_piece& piece, text_line& line);

// next_piece and copy_piece: the one way every reader takes the file's lines.
bool read_line(line_blocks& blocks, text_line& line, console& keyboard);

// True when the line begins with the three characters of prefix, exactly.
inline bool line_has_prefix(const char* text, std::size_t length, const char (&prefix)[4]) {
  return length >= 3 && text[0] == prefix[0] && text[1] == prefix[1] && text[2] == prefix[2];
}
inline bool line_has_prefix(const text_line& line, const char (&prefix)[4]) {
  return line_has_prefix(line.text.data(), line.length, prefix);
}
inline bool line_has_prefix(const line_piece& piece, const char (&prefix)[4]) {
  return line_has_prefix(piece.text, piece.length, prefix);
}

}  // namespace zentrek

#include "exchange/line_reader.h"

#include <cstring>

#include "ground/console.h"
#include "ground/ending.h"

namespace zentrek {

namespace {

// What one line needs in memory: its 255 characters and the one after them,
// which tells a line feed after a carriage return, or a cut line, apart.
constexpr std::size_t line_window = line_buffer_size;

// How many lines a pass reads between two looks at the keyboard.
constexpr std::size_t keyboard_every_lines = 4096;

// The first carriage return at or after blocks.begin, or blocks.end.
std::size_t next_carriage_return(const line_blocks& blocks) {
  const char* from = blocks.bytes.data() + blocks.begin;
  const void* found = std::memchr(from, '\r', blocks.end - blocks.begin);
  return found != nullptr ? blocks.begin + static_cast<std::size_t>(static_cast<const char*>(found) - from)
                          : blocks.end;
}

// Moves what is left to the front and reads on, until the window of one line
// is there or the file has ended.
void refill(line_blocks& blocks) {
  const std::size_t left = blocks.end - blocks.begin;
  if (left != 0 && blocks.begin != 0) std::memmove(blocks.bytes.data(), blocks.bytes.data() + blocks.begin, left);
  blocks.begin = 0;
  blocks.end = left;
  while (!blocks.file_ended && blocks.end < line_window) {
    const std::size_t asked = blocks.bytes.size() - blocks.end;
    const std::size_t got = std::fread(blocks.bytes.data() + blocks.end, 1, asked, blocks.in);
    blocks.end += got;
    // fread comes back short only at the end of the file or on a read
    // error; either way the pass has read what it can.
    if (got < asked) blocks.file_ended = true;
  }
  blocks.carriage_return = next_carriage_return(blocks);
}

}  // namespace

// A block is many lines: the file is read a few times per pass, and the
// lines are found in memory.
line_blocks::line_blocks(std::FILE* file) : in(file), bytes(line_block_size) {}

bool next_piece(line_blocks& blocks, line_piece& piece, console& keyboard) {
  check_interrupt(keyboard);
  if (++blocks.pieces % keyboard_every_lines == 0 && keyboard.key_waiting()) finish(stop_text(keyboard));
  if (blocks.end - blocks.begin < line_window && !blocks.file_ended) refill(blocks);
  const char* text = blocks.bytes.data() + blocks.begin;
  const std::size_t held = blocks.end - blocks.begin;
  constexpr std::size_t most = line_buffer_size - 1;
  const std::size_t limit = held < most ? held : most;

  // The first line feed or carriage return within the line's 255 characters.
  const void* line_feed = std::memchr(text, '\n', limit);
  const std::size_t before_line_feed =
      line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - text) : limit;
  if (blocks.carriage_return < blocks.begin) blocks.carriage_return = next_carriage_return(blocks);
  const std::size_t carriage_return = blocks.carriage_return - blocks.begin;

  std::size_t n = limit;
  piece.cut = false;
  if (carriage_return < before_line_feed) {
    n = carriage_return + 1;
    // A line feed after it belongs to it, when the buffer has room for it.
    if (n < most && n < held && text[n] == '\n') ++n;
  } else if (line_feed != nullptr) {
    n = before_line_feed + 1;
  } else if (n == most && held > most) {
    piece.cut = text[most] != '\n' && text[most] != '\r';
  }
  piece.text = text;
  piece.length = n;
  blocks.begin += n;
  return n > 0;
}

void copy_piece(const line_piece& piece, text_line& line) {
  std::memcpy(line.text.data(), piece.text, piece.length);
  line.text[piece.length] = '\0';
  line.length = piece.length;
  line.cut = piece.cut;
}

bool read_line(line_blocks& blocks, text_line& line, console& keyboard) {
  line_piece piece{};
  const bool read = next_piece(blocks, piece, keyboard);
  copy_piece(piece, line);
  return read;
}

}  // namespace zentrek

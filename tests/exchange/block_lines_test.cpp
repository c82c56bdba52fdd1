// The exchange file read a block at a time: the lines come out as the file's
// layout cuts them wherever a block ends (a line end split over two blocks,
// a line of 255 characters, a NUL byte inside a line), and every pass begins
// where the file stands and leaves it standing there.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/line_reader.h"
#include "exchange/reader.h"
#include "ground/ending.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

struct piece {
  std::string text;  // line end included
  bool cut;
  friend bool operator==(const piece& a, const piece& b) { return a.text == b.text && a.cut == b.cut; }
};

std::ostream& operator<<(std::ostream& out, const piece& p) {
  return out << p.text.size() << " characters ending " << static_cast<int>(p.text.empty() ? 0 : p.text.back())
             << (p.cut ? ", cut" : "");
}

// A file holding bytes, standing at its start.
std::FILE* file_of(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::vector<piece> read_in_blocks(std::FILE* in) {
  testing::fake_console keyboard;
  line_blocks blocks(in);
  text_line line;
  std::vector<piece> pieces;
  while (read_line(blocks, line, keyboard)) pieces.push_back({std::string(line.text.data(), line.length), line.cut});
  return pieces;
}

// The lines that one line of the layout gives: text (1 to 255 characters,
// none a line end) with its end, or, where the two pass the 255 characters a
// line holds, the text with what of its end fits and the rest of the end as
// a line of its own.
std::vector<piece> lines_of(const std::string& text, const std::string& end) {
  const std::string whole = text + end;
  if (whole.size() <= 255) return {{whole, false}};
  const std::size_t first = end == "\r\n" && text.size() == 254 ? 255 : text.size();
  return {{whole.substr(0, first), false}, {whole.substr(first), false}};
}

// Lines of every length with every end, over several blocks.
struct layout {
  std::string bytes;
  std::vector<piece> lines;
};

layout lines_over_blocks() {
  const char* const ends[] = {"\n", "\r\n", "\r"};
  layout l;
  for (std::size_t i = 0; l.bytes.size() < 3 * line_block_size + 1000; ++i) {
    const std::string text(1 + i % 255, static_cast<char>('a' + i % 26));
    const std::string end = ends[(i + i / 255) % 3];  // each length with each end in turn
    l.bytes += text + end;
    for (const piece& p : lines_of(text, end)) l.lines.push_back(p);
  }
  return l;
}

TEST(block_lines, every_length_and_line_end_comes_out_as_laid_out_across_blocks) {
  const layout l = lines_over_blocks();
  std::FILE* in = file_of(l.bytes);
  EXPECT_EQ(read_in_blocks(in), l.lines);
  std::fclose(in);
}

// Lines of 100 characters up to `at`, then a line of the rest up to `at`.
std::string filled_to(std::size_t at) {
  std::string bytes;
  while (bytes.size() + 100 <= at) bytes += std::string(99, 'f') + "\n";
  return bytes + std::string(at - bytes.size(), 'g');
}

TEST(block_lines, a_line_end_split_over_the_first_block_end_stays_one) {
  struct row {
    const char* legend;
    std::string at_end;  // the last characters of the first block
    std::string next;    // what follows it
    std::vector<piece> lines;  // the line laid over the end and those after it
  };
  const std::vector<row> rows = {
      {"a carriage return at the end, its line feed after it", "\r", "\nT\n", {{"\r\n", false}, {"T\n", false}}},
      {"a line feed just after the end", "", "\nT\n", {{"\n", false}, {"T\n", false}}},
      {"a carriage return alone at the end", "\r", "T\n", {{"\r", false}, {"T\n", false}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Lines of 100 characters, then the last line's characters up to
    // at_end, which fills the block.
    const std::size_t text_end = line_block_size - r.at_end.size();
    std::FILE* in = file_of(filled_to(text_end) + r.at_end + r.next);
    const std::vector<piece> pieces = read_in_blocks(in);
    std::fclose(in);
    const std::size_t before = text_end / 100;
    ASSERT_EQ(pieces.size(), before + r.lines.size());
    std::vector<piece> expected = r.lines;
    expected.front().text = std::string(text_end % 100, 'g') + expected.front().text;
    EXPECT_EQ(std::vector<piece>(pieces.begin() + static_cast<long>(before), pieces.end()), expected);
  }
}

TEST(block_lines, lines_of_255_characters_and_longer_over_the_block_end) {
  const std::string x255(255, 'x');
  struct row {
    const char* legend;
    std::string line;
    std::vector<piece> lines;
  };
  const std::vector<row> rows = {
      {"255 characters and a line feed: the line feed is a line", x255 + "\n", {{x255, false}, {"\n", false}}},
      {"255 characters at the file's end", x255, {{x255, false}}},
      {"256 characters: cut after 255", x255 + "yz\n", {{x255, true}, {"yz\n", false}}},
      {"254 characters, carriage return, line feed", x255.substr(1) + "\r\n",
       {{x255.substr(1) + "\r", false}, {"\n", false}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    // The line begins 100 characters before the block ends.
    const std::string before = filled_to(line_block_size - 100);
    std::FILE* in = file_of(before + "\n" + r.line);
    const std::vector<piece> pieces = read_in_blocks(in);
    std::fclose(in);
    ASSERT_GE(pieces.size(), r.lines.size());
    EXPECT_EQ(std::vector<piece>(pieces.end() - static_cast<long>(r.lines.size()), pieces.end()), r.lines);
  }
}

TEST(block_lines, a_nul_byte_is_a_character_of_its_line) {
  const std::string line("T  N51\0 00.0000\n", 16);
  std::FILE* in = file_of(line + "E  01\n");
  const std::vector<piece> expected = {{line, false}, {"E  01\n", false}};
  EXPECT_EQ(read_in_blocks(in), expected);
  std::fclose(in);
}

const std::string track_line = "T  N51 36.0051 W000 53.9995 Wed May 01 00:00:00 2024\n";

TEST(block_lines, each_pass_begins_where_the_file_stands_and_puts_it_back_there) {
  // Lines of 100 characters over several blocks between the track lines
  // and datum lines.
  std::string filler;
  for (int i = 0; i < 2000; ++i) filler += std::string(99, 'f') + "\n";
  const std::string file = "D  5\n" + track_line + filler + "D  7\n" + track_line + filler;
  std::FILE* in = file_of(file);
  std::FILE* err = std::tmpfile();
  testing::fake_console keyboard;
  char first[16];
  ASSERT_NE(std::fgets(first, sizeof first, in), nullptr);  // "D  5\n" is behind
  const long start = std::ftell(in);
  exchange_reader reader(in, err, keyboard);

  EXPECT_TRUE(reader.holds_records());
  EXPECT_EQ(std::ftell(in), start);
  EXPECT_EQ(reader.file_datum(100), 7);
  EXPECT_EQ(std::ftell(in), start);
  EXPECT_EQ(reader.read_tracks().size(), 2u);
  EXPECT_EQ(reader.read_tracks().size(), 2u);
  EXPECT_EQ(std::ftell(in), start);
  EXPECT_EQ(std::fgetc(in), 'T');
  std::fclose(in);
  std::fclose(err);
}

TEST(block_lines, line_numbers_count_from_where_the_pass_began) {
  std::string filler;
  for (int i = 0; i < 1500; ++i) filler += std::string(99, 'f') + "\r\n";
  // After the first line: the track line (1), the filler (2 to 1501), the
  // datum line (1502).
  const std::string file = "D  5\n" + track_line + filler + "D  200\n";
  std::FILE* in = file_of(file);
  std::FILE* err = std::tmpfile();
  testing::fake_console keyboard;
  char first[16];
  ASSERT_NE(std::fgets(first, sizeof first, in), nullptr);
  exchange_reader reader(in, err, keyboard);
  EXPECT_THROW(reader.file_datum(100), run_ending);
  std::rewind(err);
  std::string said(200, '\0');
  said.resize(std::fread(said.data(), 1, said.size(), err));
  EXPECT_EQ(said, "\nD  200\nError datum at line 1502 is greater than 101");
  std::fclose(in);
  std::fclose(err);
}

}  // namespace
}  // namespace zentrek

// Text from a receiver or a file shown on the terminal: every control
// character that could drive it is "?", everything else as it came.
#include "ground/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrek {
namespace {

TEST(ShownText, ControlCharactersShowAsQuestionMarks) {
  struct row {
    const char* legend;
    std::string text;
    std::string shown;
  };
  const std::vector<row> rows = {
      {"plain text", "HOME 12-B", "HOME 12-B"},
      {"a window title sequence", "\x1b]0;OWNED\x07", "?]0;OWNED?"},
      {"a screen clearing sequence", "A\x1b[2JB", "A?[2JB"},
      {"line ends inside a text", "A\nB\rC", "A?B?C"},
      {"DEL", "A\x7f", "A?"},
      {"NUL and TAB stay", std::string("A\0B\tC", 5), std::string("A\0B\tC", 5)},
      {"the C1 CSI as UTF-8", "\xc2\x9b" "2J", "?2J"},
      {"U+0080 and U+009F, the ends of C1", "\xc2\x80" "A\xc2\x9f", "?A?"},
      {"the C1 CSI as a Latin-1 byte", "\x9b" "2J", "?2J"},
      {"NEL as a Latin-1 byte", "A\x85", "A?"},
      {"a Latin-1 letter, then a C1 byte", "\xe9\x9b" "2J", "\xe9?2J"},
      {"letters beyond ASCII stay", "Stra\xc3\x9f" "e \xc2\xa0", "Stra\xc3\x9f" "e \xc2\xa0"},
      {"a UTF-8 letter whose last byte is 0x9B stays", "\xc5\x9b", "\xc5\x9b"},
      {"Latin-1 bytes stay", "\xe9\xc2", "\xe9\xc2"},
  };
  for (const row& r : rows) EXPECT_EQ(shown_text(r.text), r.shown) << r.legend;
}

// For the exchange file's fixed columns: each byte of a control character
// is a "?", so the length stays.
TEST(ShownText, TheSameLengthFormKeepsEveryColumn) {
  struct row {
    const char* legend;
    std::string text;
    std::string shown;
  };
  const std::vector<row> rows = {
      {"the C1 CSI as UTF-8: two bytes, two marks", "\xc2\x9b" "2J", "??2J"},
      {"the C1 CSI as a Latin-1 byte", "\x9b" "2J", "?2J"},
      {"ESC and BEL", "\x1b[2J\x07", "?[2J?"},
      {"letters beyond ASCII stay", "Stra\xc3\x9f" "e", "Stra\xc3\x9f" "e"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(shown_text_same_length(r.text), r.shown) << r.legend;
    EXPECT_EQ(shown_text_same_length(r.text).size(), r.text.size()) << r.legend;
  }
}

TEST(ShownText, ALineKeepsItsLineEnd) {
  EXPECT_EQ(shown_line("A\x1b\n"), "A?\n");
  EXPECT_EQ(shown_line("A\x1b\r\n"), "A?\r\n");
  EXPECT_EQ(shown_line("A\rB"), "A?B");
  EXPECT_EQ(shown_line(""), "");
}

}  // namespace
}  // namespace zentrek

// The datum line of the exchange file, written and read, and the datum list
// on the error stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "exchange/reader.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

// Makes a file holding text the run's input stream, read from its start.
// The file lies in the scratch directory of the test.
FILE* use_input(program_fixture& program, const std::string& text) {
  // The name is relative to the current directory, so the tests that call this make their
  // scratch_directory first.
  testing::write_file("input.txt", text);
  program.context.input.open("input.txt");
  // The stream stays with program.context.input; callers only borrow it and do not close it.
  return program.context.input.get();
}

// The datum of the run's input file as the readers of every mode read it:
// the command line's datum (before) unless a datum line says otherwise.
// Returns the exit status of the run (-1 when it went on); datum receives
// the result.
int read_file_datum(program_fixture& program, int before, int& datum) {
  // Set before the run as well: when the reader ends the program, the assignment in the lambda
  // never happens and datum still holds the command line's value.
  datum = before;
  return program.run([&] {
    exchange_reader reader(program.context.input.get(), program.error(), program.keyboard);
    datum = reader.file_datum(before);
  });
}

// The expected texts fix the whole layout: an empty line in front, two spaces after the D, a tab
// before the name. A status of -1 shows that writing did not end the run.
TEST(DatumLine, WrittenWithItsLineEnds) {
  struct row {
    const char* legend;
    int datum;
    const char* expected;
  } const rows[] = {
      {"WGS 84", 100, "\nD  100\tWGS 84\n"},
      {"the datum of the OPL files", 75, "\nD  75\tOrd Srvy Grt Britn\n"},
      {"one digit, name with quotes", 8, "\nD  8\tAstro Beacon \"E\"\n"},
      {"the first datum", 0, "\nD  0\tAdindan\n"},
  };
  for (const row& r : rows) {
    program_fixture program;
    EXPECT_EQ(program.run([&] { write_datum_line(program.output(), r.datum); }), -1) << r.legend;
    EXPECT_EQ(program.output_text(), r.expected) << r.legend;
    EXPECT_EQ(program.error_text(), "") << r.legend;
  }
}

// A waypoint line to put around the datum lines. At about a hundred characters it fits in one
// piece of the reader and counts as one line.
const std::string w_line =
    "W  LIGHT  N51 28.6687 W000 00.0885 Wed Feb 05 14:03:09 1997 "
    "GREENWICH                               \n";

// The rows settle what counts as a datum line (a D in the first column with at least two blanks
// after it), where its number ends, and that the scan runs through the whole file and does not
// stop at the first hit. The long lines show pieces of 255 characters: after 255 x the next piece
// starts with the D and is taken for a line of its own.
TEST(DatumLine, ReadFromTheFile) {
  struct row {
    const char* legend;
    std::string file;
    int before;    // display_datum from the command line
    int expected;  // display_datum afterwards
  } const rows[] = {
      {"the last datum line wins", "\nD  75\tOrd Srvy Grt Britn\n" + w_line + "\nD  4\tArc 1950\n",
       100, 4},
      {"the last datum is accepted", "D  101\tZanderij\n", 100, 101},
      {"blanks and a sign before the number", "D   \t+12 Bermuda\n", 100, 12},
      {"minus zero is zero", "D  -0\n", 100, 0},
      {"the number ends at the first other character", "D  61x9\n", 100, 61},
      {"no line end after the last datum line", w_line + "D  66", 100, 66},
      {"a carriage return does not matter", "D  75\r\n", 100, 75},
      {"no datum line leaves the command line's datum", w_line + w_line, 57, 57},
      {"an empty file", "", 42, 42},
      {"D with one space is no datum line", "D 5\n", 100, 100},
      {"a lower-case d is no datum line", "d  5\n", 100, 100},
      {"a blank before the D is no datum line", " D  5\n", 100, 100},
      {"DD is no datum line", "DD 5\n", 100, 100},
      {"a long line's second piece counts as a line", std::string(255, 'x') + "D  9\n", 100, 9},
      {"a long line whose first piece is a datum line", "D  7" + std::string(300, ' ') + "\n",
       100, 7},
  };
  // One directory serves all rows; each row writes input.txt anew.
  testing::scratch_directory dir("datum-line-read");
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    program_fixture program;
    FILE* f = use_input(program, r.file);
    int datum = -1;
    EXPECT_EQ(read_file_datum(program, r.before, datum), -1);
    EXPECT_EQ(datum, r.expected);
    // The datum is looked up ahead of the real reading, so a stream left elsewhere would lose
    // records for whoever reads next.
    EXPECT_EQ(std::ftell(f), 0L) << "the stream goes back to where it stood";
    EXPECT_EQ(program.error_text(), "");
  }
}

// The first line is 6 characters long, so the scan starts at offset 6, finds the 4 behind the
// waypoint line and has to come back to 6, not to the start of the file.
TEST(DatumLine, ReadFromWhereTheStreamStands) {
  testing::scratch_directory dir("datum-line-where");
  program_fixture program;
  FILE* f = use_input(program, "D  75\n" + w_line + "D  4\n");
  char first[64];
  ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);
  const long position = std::ftell(f);
  int datum = -1;
  EXPECT_EQ(read_file_datum(program, 100, datum), -1);
  EXPECT_EQ(datum, 4);
  EXPECT_EQ(std::ftell(f), position);
  char next[256];
  // Reading on through the same stream shows that it is usable after the scan, not only that ftell
  // gives the right figure.
  ASSERT_NE(std::fgets(next, sizeof next, f), nullptr);
  EXPECT_EQ(next, w_line);

  // From the second line on, the 75 of the first line is not seen.
  std::fseek(f, position + static_cast<long>(w_line.size()) + 6, SEEK_SET);  // past "D  4\n"
  EXPECT_EQ(read_file_datum(program, 100, datum), -1);
  EXPECT_EQ(datum, 100);
}

// The offending line is repeated after a line end, then the message follows with the line's
// number, counted from 1 and including empty lines. Without a line end in the file the message
// touches the line. There are two messages: one for a number outside 0 to 101, negative ones
// included, and one for a line without any number. 4294967396 is 2^32 + 100 and would pass as
// datum 100 if cut to 32 bits.
TEST(DatumLine, NumbersOutsideTheTableEndTheProgram) {
  struct row {
    const char* legend;
    std::string file;
    std::string expected_error;
  } const rows[] = {
      {"102 on the third line", w_line + "R  01 \nD  102\tnone\n",
       "\nD  102\tnone\nError datum at line 3 is greater than 101\n"},
      {"a good datum line first does not help", "D  75\nD  999\n",
       "\nD  999\nError datum at line 2 is greater than 101\n"},
      {"a negative number", "D  -5\tback\n", "\nD  -5\tback\nError datum at line 1 is greater than 101\n"},
      {"a number too large for an int", "\n\nD  99999999999999999999\n",
       "\nD  99999999999999999999\nError datum at line 3 is greater than 101\n"},
      {"a number that would wrap to a valid one", "D  4294967396\n",
       "\nD  4294967396\nError datum at line 1 is greater than 101\n"},
      {"no line end after it", "D  102",
       "\nD  102Error datum at line 1 is greater than 101\n"},
      {"a datum line without a number", "D  \n" + w_line, "\nD  \nError datum at line 1 is not a datum number 0 to 101\n"},
      {"a name but no number", "D  Adindan\n", "\nD  Adindan\nError datum at line 1 is not a datum number 0 to 101\n"},
      {"the pieces of a long line are numbered as lines", std::string(255, 'x') + "D  102\n",
       "\nD  102\nError datum at line 2 is greater than 101\n"},
  };
  testing::scratch_directory dir("datum-line-outside");
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    program_fixture program;
    // The stream returned is not kept, because the ending closes it and the pointer would dangle.
    use_input(program, r.file);
    int datum = -1;
    EXPECT_EQ(read_file_datum(program, 100, datum), 1);
    EXPECT_EQ(program.error_text(), r.expected_error);
    EXPECT_EQ(program.context.input.get(), nullptr) << "the ending closes the input file";
  }
}

// use_input is not called here, so there is no line to repeat and the message stands alone.
TEST(DatumLine, AStreamThatCannotBeReadBackIsAFileError) {
  program_fixture program;
  int datum = -1;
  EXPECT_EQ(read_file_datum(program, 100, datum), 1);  // no input stream at all
  EXPECT_EQ(program.error_text(), "\nSorry I have a file error\n");
}

const std::string prompt = "Press any key to continue or Q to quit C forever \n";

// The list as its layout gives it, "%i = %s\n" from index 0 to last_index,
// 21 names to a page with the prompt between pages; stopped: the list was
// stopped at the prompt that follows last_index.
std::string expected_list(int last_index, bool stopped) {
  std::string text = "\nDatums & id\n";
  for (int i = 0; i <= last_index; ++i) {
    // The prompt comes before names 21, 42, 63 and 84; i > 0 keeps it from standing before the
    // first name.
    if (i > 0 && i % 21 == 0) text += prompt;
    text += std::to_string(i) + " = " + datum_table[static_cast<std::size_t>(i)].name + "\n";
  }
  // The loop adds a prompt only when another name follows, so the one at which the list stopped is
  // added here. With last_index 62 the loop gives two prompts and this line the third.
  if (stopped) text += prompt;
  return text;
}

// The 102 names fill four pages of 21 and a last one of 18, which makes four pauses. Each pause
// takes one key, so of "abcde" the e is left over. In " \nQ" the blank and the line end answer the
// first two pauses and Q stops the list after name 62.
TEST(DatumList, PagesAndAnswers) {
  const std::string whole = expected_list(101, false);
  struct row {
    const char* legend;
    std::string keys;
    std::string expected;
    std::size_t keys_left;
  } const rows[] = {
      {"end of input at every pause", "", whole, 0},
      {"any key at every pause", "abcd", whole, 0},
      {"no pause after the last name", "abcde", whole, 1},
      {"Q at the first pause", "Q", expected_list(20, true), 0},
      {"Q at the third pause", " \nQ", expected_list(62, true), 0},
      {"a lower-case q goes on", "qqqq", whole, 0},
      {"C goes on like any key", "CCCC", whole, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    program_fixture program;
    program.keyboard.keys = r.keys;
    // Q stops only the list, not the program: the status is -1 for those rows too.
    EXPECT_EQ(program.run([&] { list_datums(program.error(), program.keyboard); }), -1);
    EXPECT_EQ(program.error_text(), r.expected);
    EXPECT_EQ(program.keyboard.keys.size(), r.keys_left);
    EXPECT_EQ(program.output_text(), "");
  }
}

// Checks expected_list itself and not list_datums, since the test above is only as good as the
// text it compares with. The first and last names are written out here because the helper takes
// its names from datum_table.
TEST(DatumList, ShapeOfTheWholeList) {
  const std::string whole = expected_list(101, false);
  EXPECT_EQ(whole.find("0 = Adindan\n"), std::string("\nDatums & id\n").size());
  // The last name ends the text, so no prompt follows it.
  EXPECT_EQ(whole.rfind("101 = Zanderij\n") + std::string("101 = Zanderij\n").size(), whole.size());
  for (int index : {21, 42, 63, 84}) {
    const std::string after = prompt + std::to_string(index) + " = ";
    EXPECT_NE(whole.find(after), std::string::npos) << index;
  }
  std::size_t pauses = 0;
  for (std::size_t at = whole.find(prompt); at != std::string::npos; at = whole.find(prompt, at + 1))
    ++pauses;
  EXPECT_EQ(pauses, 4u);
}

// The signal is set before the list starts and so takes effect at the first pause, after name 20.
// Unlike Q it ends the run with status 1 and adds its own text after the prompt.
TEST(DatumList, ASignalAtAPauseEndsTheProgram) {
  program_fixture program;
  program.keyboard.signal_came = true;
  EXPECT_EQ(program.run([&] { list_datums(program.error(), program.keyboard); }), 1);
  EXPECT_EQ(program.error_text(), expected_list(20, true) + "key pressed");
}

}  // namespace
}  // namespace zentrek

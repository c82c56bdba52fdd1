#include "datum/datum_line.h"

#include <cstdio>

#include "datum/datum_tables.h"
#include "driver/console.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "input/line_reader.h"

namespace zentrek {

namespace {

constexpr int names_per_page = 21;

// The number at the start of text, read as strtol reads a decimal number:
// leading white space skipped, an optional sign, digits up to the first other
// character, 0 when there are none.  Instead of overflowing, the magnitude
// stops growing once it is past every datum index, so a number too large
// for an int still comes back as one outside 0..101.
long read_datum_number(const char* text) {
  const char* c = text;
  while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r') ++c;
  bool negative = false;
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  long magnitude = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    if (magnitude <= datum_count) magnitude = magnitude * 10 + (*c - '0');
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace

void write_datum_line(int datum_index) {
  std::fprintf(settings().output, "\nD  %d\t%s\n", datum_index,
               datum_table[static_cast<std::size_t>(datum_index)].name);
}

void list_datums() {
  FILE* err = settings().error;
  std::fputs("\nDatums & id\n", err);
  int since_pause = 0;
  for (int i = 0; i < datum_count; ++i) {
    if (since_pause >= names_per_page) {
      std::fputs("Press any key to continue or Q to quit C forever \n", err);
      std::fflush(err);
      // End of input (-1) is not a Q: the list goes on to its end.
      const int key = the_console().read_key();
      check_interrupt();
      if (key == 'Q') return;
      since_pause = 0;
    }
    std::fprintf(err, "%i = %s\n", i, datum_table[static_cast<std::size_t>(i)].name);
    ++since_pause;
  }
}

void read_file_datum() {
  // The pass puts the stream back where it stood, or ends the program with
  // "\nSorry I have a file error\n".
  read_input_pass([](const text_line& line, int line_number) {
    if (!line_has_prefix(line, "D  ")) return;
    const long number = read_datum_number(line.text.data() + 3);
    // A negative number names no datum either; it is refused with the same
    // message, which names the line.
    if (number < 0 || number >= datum_count) {
      std::fprintf(settings().error, "\n%sError datum at line %d is greater than 101",
                   line.text.data(), line_number);
      finish("\n");
    }
    settings().display_datum = static_cast<int16_t>(number);
  });
}

}  // namespace zentrek

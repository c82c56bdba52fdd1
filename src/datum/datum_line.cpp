/*
 * Parses datum numbers from text and prints datum_table entries, either as one exchange-file line
 * or as a paged list; range checks on a parsed number are left to the caller.
 */
#include "datum/datum_line.h"

#include "datum/datum_tables.h"
#include "ground/console.h"
#include "ground/ending.h"

namespace zentrek {

namespace {
constexpr int names_per_page = 21;
}  // namespace

long read_datum_number(const char* text) {
  const char* c = text;
  while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r') ++c;
  bool negative = false;
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  long magnitude = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    // Growth stops above 102, so the result stays within 1029 either way: "99999" gives 999, still
    // past every index.
    if (magnitude <= datum_count) magnitude = magnitude * 10 + (*c - '0');
  }
  return negative ? -magnitude : magnitude;
}

// datum_index must be 0 to 101, as it indexes the table directly.
void write_datum_line(std::FILE* out, int datum_index) {
  std::fprintf(out, "\nD  %d\t%s\n", datum_index, datum_table[static_cast<std::size_t>(datum_index)].name);
}

void list_datums(std::FILE* err, console& keyboard) {
  std::fputs("\nDatums & id\n", err);
  int since_pause = 0;
  for (int i = 0; i < datum_count; ++i) {
    // Tested before printing, so a pause comes only when names remain: before 21, 42, 63 and 84.
    if (since_pause >= names_per_page) {
      std::fputs("Press any key to continue or Q to quit C forever \n", err);
      std::fflush(err);
      // End of input (-1) is not a Q: the list goes on to its end.
      const int key = keyboard.read_key();
      check_interrupt(keyboard);
      if (key == 'Q') return;
      since_pause = 0;
    }
    std::fprintf(err, "%i = %s\n", i, datum_table[static_cast<std::size_t>(i)].name);
    ++since_pause;
  }
}

}  // namespace zentrek

// The datum list on the screen and the exchange file's datum line.
#pragma once

#include <cstdio>

namespace zentrek {

class console;

// Writes "\nD  %d\t%s\n" with the datum and its name to out.
void write_datum_line(std::FILE* out, int datum);

// Lists "%i = %s\n" for every datum on error, 21 to a page, with
// "Press any key to continue or Q to quit C forever \n" between pages; Q
// (read from keyboard) stops the list.
void list_datums(std::FILE* error, console& keyboard);

// The number at the start of text, read as strtol reads a decimal number:
// leading white space skipped, an optional sign, digits up to the first
// other character, 0 when there are none.  Instead of overflowing, the
// magnitude stops growing once it is past every datum index.
long read_datum_number(const char* text);

}  // namespace zentrek

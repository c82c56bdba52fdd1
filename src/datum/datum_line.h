// The datum list on the screen and the exchange file's datum line.
#pragma once

namespace zentrek {

// Writes "\nD  %d\t%s\n" with the datum and its name to the output stream.
void write_datum_line(int datum);

// Lists "%i = %s\n" for every datum on the error stream, 21 to a page, with
// "Press any key to continue or Q to quit C forever \n" between pages; Q
// stops the list.
void list_datums();

// Reads the input stream from its position to its end, makes the number of
// the last "D  " line display_datum, and puts the stream back.  A number
// outside 0..101 ends the program.
void read_file_datum();

}  // namespace zentrek

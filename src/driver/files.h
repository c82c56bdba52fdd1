// Opening the exchange files named on the command line.
#pragma once

#include <string>

namespace zentrek {

// Opens name with mode "w+b" as the output stream (closing an earlier output
// file).  On failure writes "errno=%d in file %s\n" and ends the program with
// "Cant open output file ".
void open_output_file(const std::string& name);

// Closes the output file, if one is open, and makes standard output the
// output stream again.  False when some of what was written to the file
// could not be written out (a full disk, an I/O error); errno tells why.
bool close_output_file();

// close_output_file for a file the run goes on after: a file that could not
// be written out ends the program with "\nCould not write NAME: REASON\n".
void close_output_file_or_finish();

// Opens name with mode "rb" as the input stream.  On failure writes
// "errno=%d in file %s\n" and ends the program with "Cant open Input file ".
void open_input_file(const std::string& name);

}  // namespace zentrek

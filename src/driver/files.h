// Opening the exchange files named on the command line.
#pragma once

#include <string>

namespace zentrek {

// Opens name with mode "w+b" as the output stream (closing an earlier output
// file).  On failure writes "errno=%d in file %s\n" and ends the program with
// "Cant open output file ".
void open_output_file(const std::string& name);

// Closes the output file, if one is open, and makes standard output the
// output stream again.
void close_output_file();

// Opens name with mode "rb" as the input stream.  On failure writes
// "errno=%d in file %s\n" and ends the program with "Cant open Input file ".
void open_input_file(const std::string& name);

}  // namespace zentrek

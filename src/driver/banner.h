// The two fixed texts of the error stream: the banner and the usage.
#pragma once

namespace zentrek {

constexpr const char* program_version = "1.0.0";

// Writes the banner to the error stream, line by line.
void print_banner();

// Writes the usage text to the error stream and ends the program with " "
// (status 0).  Never returns.
[[noreturn]] void print_usage();

}  // namespace zentrek

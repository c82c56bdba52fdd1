// The two fixed texts of the error stream: the banner and the usage.
#pragma once

#include <cstdio>

#include "ground/version.h"

namespace zentrek {

// Writes the banner to error, line by line.
void print_banner(std::FILE* error);

// Writes the usage text to error and ends the run with " " (status 0).
[[noreturn]] void print_usage(std::FILE* error);

}  // namespace zentrek

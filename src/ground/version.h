// The program's version, as the banner and the files it writes name it.
#pragma once

namespace zentrek {

constexpr const char* program_version = "1.0.0";

// The day this version was released (UTC): a receiver's date before it is
// looked at for the GPS week rollover.
struct release_date {
  int year, month, day;
};
constexpr release_date program_release{2027, 1, 1};

}  // namespace zentrek

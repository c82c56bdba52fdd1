// The program's version, as the banner, --version and the files it writes
// name it: the project's version in CMakeLists.txt.
#pragma once

namespace zentrek {

constexpr const char* program_version = ZENTREK_VERSION;

// The day this version was released (UTC): a receiver's date before it is
// looked at for the GPS week rollover.
struct release_date {
  int year, month, day;
};
constexpr release_date program_release{2027, 1, 1};

}  // namespace zentrek

// The program's version, as the banner, --version and the files it writes
// name it: the project's version in CMakeLists.txt.
#pragma once

namespace zentrek {

constexpr const char* program_version = ZENTREK_VERSION;

}  // namespace zentrek

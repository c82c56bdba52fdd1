// The other programs of the GPX end-to-end tests: GPSBabel (gpsbabel), which
// reads and writes GPX and speaks the Garmin protocol, and xmllint, the judge
// of every GPX file the tests make.  Each is looked up on PATH once; an empty
// path means it is not installed and the tests that need it are skipped.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zentrek::testing {

// The full path of a program on PATH, or empty.
inline std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

inline const std::string& gpsbabel() {
  static const std::string path = on_path("gpsbabel");
  return path;
}

inline const std::string& xmllint() {
  static const std::string path = on_path("xmllint");
  return path;
}

// The current directory, where each test's scratch files are and where the
// other programs are started.
inline std::string here() {
  char path[4096];
  return getcwd(path, sizeof path) ? path : ".";
}

}  // namespace zentrek::testing

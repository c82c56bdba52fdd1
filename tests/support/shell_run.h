// Running the built program from a test's current directory, as a user
// types it: standard input from /dev/null, standard output and the error
// stream into stdout.txt and stderr.txt beside the test's files.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace zentrek::testing {

// arguments are given to a shell as they stand; returns the exit status, or
// -1 when the program did not exit normally.
inline int run_zentrek_here(const std::string& arguments) {
  const std::string command = std::string("'") + ZENTREK_BINARY + "' " + arguments +
                              " </dev/null >stdout.txt 2>stderr.txt";
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace zentrek::testing

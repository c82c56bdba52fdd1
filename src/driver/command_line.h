// The program's entry: defaults, the two passes over the arguments, the
// serial port, the run mode, the ending.
//
// Follows the program's manual page (doc/zentrek.1) for its options.
// Known limits: what the manual does not list is refused, never guessed.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "driver/options.h"

namespace zentrek {

struct run_context;

// The whole run; returns the exit status (0 done, 1 failed).
int run_program(int argc, char** argv);

// The run on a context the caller built (a test's streams and keyboard).
void run(int argc, char** argv, run_context& context);

// What the first pass over the arguments found: the options it read up to
// the end, or an action that ends the run at once (the arguments after it
// are not read), or a fault with its message.
enum class first_action { usage, list_datums, list_database };
struct argument_fault {
  std::string text;
};
using first_pass_result = std::variant<run_options, first_action, argument_fault>;

// The options that must be known before the port opens, and the file names.
first_pass_result first_pass(int argc, char** argv);

// Download letters, upload, turn-off and conversion, onto options.  usage
// when -H or -? asks for it, a fault for both ways at once or a missing file
// name; nothing otherwise.
std::optional<std::variant<first_action, argument_fault>> second_pass(int argc, char** argv, run_options& options);

}  // namespace zentrek

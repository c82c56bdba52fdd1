/*
 * Holds the one settings object, which callers share by reference, and derives the port's display
 * name from it.
 */
#include "driver/settings.h"

namespace zentrek {

namespace {
program_settings the_settings;
}

program_settings& settings() { return the_settings; }

// The assignment frees the receive buffer but closes no stream, so open files must be closed
// first.
void reset_settings() { the_settings = program_settings{}; }

std::string port_name() {
  const program_settings& s = settings();
  if (!s.port_path.empty()) return s.port_path;
  std::string name = "COM";
  if (s.port_char != '\0') name += s.port_char;  // "-S" alone: no number to show
  return name;
}

}  // namespace zentrek

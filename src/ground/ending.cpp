/*
 * Polls the console for a stop request and turns it into a thrown run_ending, worded by stop_text.
 */
#include "ground/ending.h"

#include <csignal>

#include "ground/console.h"

namespace zentrek {

// Copies the text, since the caller's string may be destroyed during unwinding.
void finish(std::string_view text, exit_status status) { throw run_ending{std::string(text), status}; }

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "TERM";
    case SIGINT: return "INT";
    case SIGHUP: return "HUP";
    default: return std::to_string(signal_number);
  }
}

std::string stop_text(console& keyboard) {
  const int sig = keyboard.stop_signal();
  if (sig != 0) return "Stopped by signal " + signal_name(sig);
  return "key pressed";
}

void check_interrupt(console& keyboard) {
  // An interrupt whose signal number is 0 ends the run as "key pressed", still with status failed.
  if (keyboard.interrupted()) finish(stop_text(keyboard));
}

}  // namespace zentrek

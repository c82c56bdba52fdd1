#include "ground/ending.h"

#include "ground/console.h"

namespace zentrek {

void finish(std::string_view text, exit_status status) { throw run_ending{std::string(text), status}; }

void check_interrupt(console& keyboard) {
  if (keyboard.interrupted()) finish("key pressed");
}

}  // namespace zentrek

#include "driver/command_line.h"

#include "driver/finish.h"

namespace zentrek {

int run_program(int, char**) { return 1; }

}  // namespace zentrek

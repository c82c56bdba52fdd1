#include "driver/finish.h"

#include <cstdio>

#include "driver/console.h"
#include "driver/files.h"
#include "driver/settings.h"
#include "serial/serial.h"

namespace zentrek {

void finish(std::string_view text, exit_status status) {
  program_settings& s = settings();
  std::fwrite(text.data(), 1, text.size(), s.error);
  std::fflush(s.error);
  close_output_file();
  std::fflush(s.output);
  std::fflush(s.screen);
  if (s.input_open) {
    std::fclose(s.input);
    s.input = nullptr;
    s.input_open = false;
  }
  s.buffer.reset();
  capture_close();
  if (serial_selected()) serial_restore();
  the_console().restore();
  throw program_end{static_cast<int>(status)};
}

void check_interrupt() {
  if (the_console().interrupted()) finish("key pressed");
}

}  // namespace zentrek

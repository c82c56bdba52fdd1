#include "driver/finish.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/console.h"
#include "driver/files.h"
#include "driver/settings.h"
#include "serial/serial.h"

namespace zentrek {

void finish(std::string_view text, exit_status status) {
  program_settings& s = settings();
  std::fwrite(text.data(), 1, text.size(), s.error);
  std::fflush(s.error);
  // What the run wrote must have reached its file: a full disk or a closed
  // pipe turns a run that looked done into a failed one.
  const bool to_file = s.output_is_file;
  const std::string name = to_file ? s.output_name : "standard output";
  bool written = close_output_file();
  if (!to_file) written = std::fflush(s.output) == 0 && std::ferror(s.output) == 0;
  if (!written) {
    std::fprintf(s.error, "\nCould not write %s: %s\n", name.c_str(), std::strerror(errno));
    std::fflush(s.error);
    status = exit_status::failed;
  }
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

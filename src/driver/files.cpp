/*
 * Switches the run's shared input and output between files, keeping each stream in the settings
 * beside a flag that says whether it is an open file. Opening a file closes the previous one
 * first, and closing the output falls back to stdout. A failed open ends the run through finish.
 */
#include "driver/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/finish.h"
#include "driver/settings.h"

namespace zentrek {

bool close_output_file() {
  program_settings& s = settings();
  bool written = true;
  if (s.output_is_file) {
    // A record lost on the way to the disk must not pass as written.
    const bool flushed = std::fflush(s.output) == 0 && std::ferror(s.output) == 0;
    // fclose can overwrite errno, so the value from before it is kept and put back when the flush
    // failed.
    const int saved = errno;
    const bool closed = std::fclose(s.output) == 0;
    if (!flushed) errno = saved;
    written = flushed && closed;
    s.output_is_file = false;
  }
  s.output = stdout;
  return written;
}

void close_output_file_or_finish() {
  const std::string name = settings().output_name;
  if (close_output_file()) return;
  finish("\nCould not write " + name + ": " + std::strerror(errno) + "\n");
}

void open_output_file(const std::string& name) {
  close_output_file();
  program_settings& s = settings();
  FILE* f = std::fopen(name.c_str(), "w+b");
  if (f == nullptr) {
    std::fprintf(s.error, "errno=%d in file %s\n", errno, name.c_str());
    finish("Cant open output file ");
  }
  s.output = f;
  s.output_is_file = true;
  s.output_name = name;
}

void open_input_file(const std::string& name) {
  program_settings& s = settings();
  // Clearing the pointer with the flag means a failed open below leaves no closed stream in the
  // settings.
  if (s.input_open) {
    std::fclose(s.input);
    s.input_open = false;
    s.input = nullptr;
  }
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(s.error, "errno=%d in file %s\n", errno, name.c_str());
    finish("Cant open Input file ");
  }
  s.input = f;
  s.input_open = true;
}

}  // namespace zentrek

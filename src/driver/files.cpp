#include "driver/files.h"

#include <cerrno>
#include <cstdio>

#include "driver/finish.h"
#include "driver/settings.h"

namespace zentrek {

void close_output_file() {
  program_settings& s = settings();
  if (s.output_is_file) {
    std::fclose(s.output);
    s.output_is_file = false;
  }
  s.output = stdout;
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
}

void open_input_file(const std::string& name) {
  program_settings& s = settings();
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

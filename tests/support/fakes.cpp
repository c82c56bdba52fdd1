#include "support/fakes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "records/record_writers.h"

namespace zentrek::testing {

namespace {
std::string slurp(FILE* f) {
  std::fflush(f);
  const long end = std::ftell(f);
  std::string text(static_cast<std::size_t>(end > 0 ? end : 0), '\0');
  std::rewind(f);
  if (!text.empty()) {
    const std::size_t n = std::fread(text.data(), 1, text.size(), f);
    text.resize(n);
  }
  std::fseek(f, 0, SEEK_END);
  return text;
}
}  // namespace

program_fixture::program_fixture() {
  serial_reset();
  reset_settings();
  reset_record_writers();
  error_ = std::tmpfile();
  output_ = std::tmpfile();
  screen_ = std::tmpfile();
  program_settings& s = settings();
  s.error = error_;
  s.output = output_;
  s.screen = screen_;
  s.buffer = std::make_unique<receive_buffer>();
  set_console(&keyboard);
}

program_fixture::~program_fixture() {
  serial_reset();
  program_settings& s = settings();
  if (s.output_is_file && s.output != output_) std::fclose(s.output);
  if (s.input_open) std::fclose(s.input);
  reset_settings();
  set_console(nullptr);
  std::fclose(error_);
  std::fclose(output_);
  std::fclose(screen_);
}

void program_fixture::open_line() {
  serial_use_device(std::make_unique<fake_line>(&line));
  serial_select(settings().port_char, settings().port_path, settings().line_speed);
  serial_install();
}

int program_fixture::run(const std::function<void()>& f) {
  try {
    f();
  } catch (const program_end& end) {
    // finish sent the output stream back to standard output; keep the
    // memory stream as the fixture's output so that later runs still write
    // there.
    settings().output = output_;
    settings().output_is_file = false;
    return end.status;
  }
  return -1;
}

std::string program_fixture::error_text() { return slurp(error_); }
std::string program_fixture::output_text() { return slurp(output_); }
std::string program_fixture::screen_text() { return slurp(screen_); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

scratch_directory::scratch_directory(const std::string& name) {
  char here[PATH_MAX];
  previous_ = getcwd(here, sizeof here) ? here : ".";
  path_ = previous_ + "/scratch-" + name;
  std::string remove = "rm -rf '" + path_ + "'";
  if (std::system(remove.c_str()) != 0) {}
  mkdir(path_.c_str(), 0777);
  if (chdir(path_.c_str()) != 0) {}
}

scratch_directory::~scratch_directory() {
  if (chdir(previous_.c_str()) != 0) {}
}

}  // namespace zentrek::testing

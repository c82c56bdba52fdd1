/*
 * Gives tests a run context whose streams are temporary files and whose keyboard is the fake
 * console. A piece of the program runs against it, and a thrown ending is passed to end_run and
 * comes back as an exit status. The text readers leave the streams open and positioned at their
 * end, so a test can look at the output between steps.
 */
#include "support/fakes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>


namespace zentrek::testing {

namespace {
// Flushes first so that the position counts buffered text too, then returns everything written
// since the stream was opened, not just the newest part.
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

program_fixture::program_fixture()
    : context(std::tmpfile(), std::tmpfile(), keyboard),
      error_(context.error),
      output_(std::tmpfile()),
      screen_(context.screen) {
  context.output.use_stream(output_);
}

program_fixture::~program_fixture() {
  // The link was built on error_, so it must go before that stream is closed.
  link_.reset();
  context.output.close();
  context.input.close();
  context.port = nullptr;
  std::fclose(error_);
  std::fclose(output_);
  std::fclose(screen_);
}

void program_fixture::open_line() {
  port_ = std::make_unique<fake_line>(&line);
  context.port = port_.get();
}

garmin_link& program_fixture::link() {
  if (!port_) open_line();
  if (!link_) link_ = std::make_unique<garmin_link>(*port_, keyboard, error_, "COM1");
  return *link_;
}

int program_fixture::run(const std::function<void()>& f) {
  try {
    f();
  } catch (const run_ending& ending) {
    return end_run(context, ending);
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
  // Leftovers are cleared on the way in, not on the way out, so a test's files remain after it
  // ends.
  if (std::system(remove.c_str()) != 0) {}
  mkdir(path_.c_str(), 0777);
  if (chdir(path_.c_str()) != 0) {}
}

scratch_directory::~scratch_directory() {
  if (chdir(previous_.c_str()) != 0) {}
}

}  // namespace zentrek::testing

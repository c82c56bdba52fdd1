#include "ground/files.h"

#include <cerrno>
#include <cstring>

#include "ground/ending.h"

namespace zentrek {

output_stream::~output_stream() {
  if (is_file_) std::fclose(file_);
}

void output_stream::use_stream(std::FILE* stream) {
  stream_ = stream;
  if (!is_file_) file_ = stream;
}

bool output_stream::close() {
  bool written = true;
  if (is_file_) {
    // A record lost on the way to the disk must not pass as written.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    if (!flushed) errno = saved;
    written = flushed && closed;
    is_file_ = false;
  }
  file_ = stream_;
  return written;
}

void output_stream::close_or_finish() {
  const std::string name = name_;
  if (close()) return;
  finish("\nCould not write " + name + ": " + std::strerror(errno) + "\n");
}

void output_stream::open(const std::string& name) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "w+b");
  if (f == nullptr) {
    std::fprintf(error_, "errno=%d in file %s\n", errno, name.c_str());
    finish("Cant open output file ");
  }
  file_ = f;
  is_file_ = true;
  name_ = name;
}

void input_stream::open(const std::string& name) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(error_, "errno=%d in file %s\n", errno, name.c_str());
    finish("Cant open Input file ");
  }
  file_ = f;
}

void input_stream::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zentrek

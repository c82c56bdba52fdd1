#include "ground/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ground/ending.h"

namespace zentrek {

namespace {

// The permissions a new file of the user gets.
int new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(0666 & ~mask);
}

}  // namespace

void write_file_error(std::FILE* error, int error_number, const std::string& name) {
  std::fprintf(error, "errno=%d in file %s\n%s\n", error_number, name.c_str(), std::strerror(error_number));
}

output_stream::~output_stream() {
  if (!is_file_) return;
  std::fclose(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void output_stream::use_stream(std::FILE* stream) {
  stream_ = stream;
  if (!is_file_) file_ = stream;
}

void output_stream::opening_written() {
  if (!is_file_) return;
  std::fflush(file_);  // the file shows its opening while the run goes on
  const long at = std::ftell(file_);
  opening_end_ = at > 0 ? at : 0;
}

bool output_stream::close_file() {
  // A record lost on the way to the disk must not pass as written.
  bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const int saved = errno;
  const bool closed = std::fclose(file_) == 0;
  if (!flushed) errno = saved;
  file_ = stream_;
  is_file_ = false;
  return flushed && closed;
}

bool output_stream::close() {
  if (!is_file_) {
    file_ = stream_;
    return true;
  }
  const long end = std::ftell(file_);
  bool written = close_file();
  int saved = errno;
  if (written && !temporary_.empty()) {
    chmod(temporary_.c_str(), static_cast<mode_t>(mode_));
    if (std::rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
    } else {
      written = false;
      saved = errno;
    }
  }
  if (!written && !temporary_.empty()) {
    // What did reach the disk is kept beside the file, which stays as it was.
    if (end > opening_end_ && std::rename(temporary_.c_str(), (name_ + ".partial").c_str()) == 0) {
      partials_.push_back(name_ + ".partial");
    } else {
      ::unlink(temporary_.c_str());
    }
    temporary_.clear();
  }
  errno = saved;
  return written;
}

void output_stream::close_or_finish() {
  const std::string name = name_;
  if (close()) return;
  finish("\nCould not write " + name + ": " + std::strerror(errno) + "\n");
}

bool output_stream::abandon() {
  if (!is_file_) {
    file_ = stream_;
    return true;
  }
  const long end = std::ftell(file_);
  const bool written = close_file();
  const int saved = errno;
  if (!temporary_.empty()) {
    const bool records = end < 0 || end > opening_end_;
    const std::string partial = name_ + ".partial";
    if (records) chmod(temporary_.c_str(), static_cast<mode_t>(mode_));
    if (records && std::rename(temporary_.c_str(), partial.c_str()) == 0) {
      partials_.push_back(partial);
    } else {
      ::unlink(temporary_.c_str());
    }
    temporary_.clear();
  }
  errno = saved;
  return written;
}

void output_stream::open(const std::string& name) {
  close();
  const auto cannot_open = [&](int error_number) {
    write_file_error(error_, error_number, name);
    finish("Cant open output file ");
  };
  name_ = name;
  target_ = name;
  temporary_.clear();
  opening_end_ = 0;
  mode_ = new_file_mode();

  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) cannot_open(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written as it is: there is nothing to replace.
    std::FILE* f = std::fopen(name.c_str(), "w+b");
    if (f == nullptr) cannot_open(errno);
    file_ = f;
    is_file_ = true;
    return;
  }
  if (exists) {
    // A file the user may not write stays refused, as opening it would be.
    if (::access(name.c_str(), W_OK) != 0) cannot_open(errno);
    mode_ = static_cast<int>(st.st_mode & 07777);
    struct stat link {};
    char resolved[PATH_MAX];
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(name.c_str(), resolved) != nullptr)
      target_ = resolved;  // the link stays; the file it names is replaced
  }
  // The temporary file stands in the same directory, so that the rename
  // replaces the file in one step.
  std::string temporary = target_ + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) cannot_open(errno);
  std::FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) {
    const int error_number = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    cannot_open(error_number);
  }
  file_ = f;
  is_file_ = true;
  temporary_ = temporary;
}

void input_stream::open(const std::string& name) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  int error_number = errno;
  struct stat st {};
  if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    f = nullptr;
    error_number = EISDIR;
  }
  if (f == nullptr) {
    write_file_error(error_, error_number, name);
    finish("Cant open Input file ");
  }
  file_ = f;
  name_ = name;
}

void stream_log::open(const std::string& name) {
  close();
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    write_file_error(error_, EISDIR, name);
    finish("Cant open output file ");
  }
  file_ = std::fopen(name.c_str(), "wb");
  if (file_ == nullptr) {
    write_file_error(error_, errno, name);
    finish("Cant open output file ");
  }
  name_ = name;
}

void stream_log::write(const std::string& entry) {
  if (file_ == nullptr) return;
  if (std::fwrite(entry.data(), 1, entry.size(), file_) != entry.size() || std::fflush(file_) != 0) {
    const std::string reason = std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    finish("\nCould not write " + name_ + ": " + reason + "\n");
  }
}

bool stream_log::close() {
  if (file_ == nullptr) return true;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const int saved = errno;
  const bool closed = std::fclose(file_) == 0;
  if (!flushed) errno = saved;
  file_ = nullptr;
  return flushed && closed;
}

void input_stream::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool input_stream::is_same_file(const std::string& name) const {
  if (file_ == nullptr) return false;
  struct stat in {};
  struct stat out {};
  if (fstat(fileno(file_), &in) != 0 || ::stat(name.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace zentrek

#include "ground/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "ground/ending.h"

namespace zentrek {

namespace {

// The permissions a new file of the user gets.
int new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(0666 & ~mask);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a name stands for: the name itself, or, through every symbolic
// link on the way, the file the last link names (each relative target
// taken from its link's directory), whether that file exists yet or not.
std::string file_named_by(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {  // as the kernel's own limit
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : directory_of(path) + "/" + target;
  }
  return path;
}

// The decimal number that is the whole of text, or -1.
int whole_number(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A file made with O_TMPFILE, where the file system makes one and the
// system can link it in (through /proc/self/fd); -1 elsewhere.
int unnamed_file_in(const std::string& directory, int mode) {
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
#else
  (void)directory;
  (void)mode;
  return -1;
#endif
}

// Gives the unnamed file fd the name where, replacing what stands there: it
// is linked in under a fresh name beside where (linkat refuses to replace)
// and renamed over it.
bool link_in_place(int fd, const std::string& where) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  std::random_device seed;
  std::minstd_rand pick(seed());
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string fresh = where + ".";
    for (int i = 0; i < 6; ++i) fresh += letters[pick() % (sizeof letters - 1)];
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(fresh.c_str(), where.c_str()) == 0) return true;
    const int saved = errno;
    ::unlink(fresh.c_str());
    errno = saved;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

int descriptor_named(const std::string& name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(prefix);
    if (name.compare(0, length, prefix) == 0) return whole_number(name.substr(length));
  }
  return -1;
}

bool write_log_entry(std::FILE* log, const char* data, std::size_t size) {
  const bool written = std::fwrite(data, 1, size, log) == size;
  return std::fflush(log) == 0 && written && std::ferror(log) == 0;
}

void write_file_error(std::FILE* error, int error_number, const std::string& name) {
  std::fprintf(error, "errno=%d in file %s\n%s\n", error_number, name.c_str(), std::strerror(error_number));
}

output_stream::~output_stream() {
  if (!is_file_) return;
  std::fclose(file_);  // an unnamed temporary file goes with it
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

bool output_stream::close_file(const std::string* place_as) {
  // A record lost on the way to the disk must not pass as written.
  bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  int saved = errno;
  if (flushed && place_as != nullptr && unnamed_) {
    const int fd = fileno(file_);
    fchmod(fd, static_cast<mode_t>(mode_));
    if (owner_ >= 0 && fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group_)) != 0) {
      // Not the run's to give away: the file stays the user's.
    }
    if (!link_in_place(fd, *place_as)) {
      flushed = false;
      saved = errno;
    }
  }
  const bool closed = std::fclose(file_) == 0;
  if (!flushed) errno = saved;
  file_ = stream_;
  is_file_ = false;
  unnamed_ = false;
  return flushed && closed;
}

bool output_stream::close() {
  if (!is_file_) {
    file_ = stream_;
    return true;
  }
  const long end = std::ftell(file_);
  const bool replaces = unnamed_ || !temporary_.empty();
  const bool unnamed = unnamed_;
  if (!replaces) return close_file(nullptr);
  if (!unnamed) {
    fchmod(fileno(file_), static_cast<mode_t>(mode_));
    if (owner_ >= 0 && fchown(fileno(file_), static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0 &&
        fchown(fileno(file_), static_cast<uid_t>(-1), static_cast<gid_t>(group_)) != 0) {
    }
  }
  bool written = close_file(unnamed ? &target_ : nullptr);
  int saved = errno;
  if (written && !unnamed) {
    if (std::rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
    } else {
      written = false;
      saved = errno;
    }
  }
  // What did reach the disk of a named temporary file is kept beside the
  // file, which stays as it was (an unnamed one is gone with its close).
  if (!written && !temporary_.empty()) {
    if (end > opening_end_ && std::rename(temporary_.c_str(), (name_ + ".partial").c_str()) == 0) {
      partials_.push_back(name_ + ".partial");
    } else {
      ::unlink(temporary_.c_str());
    }
  }
  temporary_.clear();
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
  const bool records = end < 0 || end > opening_end_;
  const std::string partial = name_ + ".partial";
  if (unnamed_) {
    // Linked in as NAME.partial only when it holds records.
    const bool kept = close_file(records ? &partial : nullptr);
    if (records && kept) partials_.push_back(partial);
    return kept;
  }
  if (!temporary_.empty() && records) fchmod(fileno(file_), static_cast<mode_t>(mode_));
  const bool written = close_file(nullptr);
  const int saved = errno;
  if (!temporary_.empty()) {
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

bool output_stream::open_direct(const std::string& name, int descriptor) {
  std::FILE* f = nullptr;
  if (descriptor >= 0) {
    // The descriptor as the shell opened it: reopening its name would empty
    // a file it appends to.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) return false;
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return false;
    }
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    f = ::fdopen(copy, (flags & O_APPEND) != 0 ? "ab" : "wb");
    if (f == nullptr) {
      const int saved = errno;
      ::close(copy);
      errno = saved;
      return false;
    }
  } else {
    f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
  }
  file_ = f;
  is_file_ = true;
  return true;
}

void output_stream::prepare_replacement(const std::string& name) {
  const auto cannot_open = [&](int error_number) {
    write_file_error(error_, error_number, name);
    finish("Cant open output file ");
  };
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return;  // a new file
  if (S_ISDIR(st.st_mode)) cannot_open(EISDIR);
  // A file the user may not write stays refused, as opening it would be.
  if (S_ISREG(st.st_mode) && ::access(name.c_str(), W_OK) != 0) cannot_open(errno);
}

void output_stream::open_log(const std::string& name) {
  close();
  name_ = name;
  target_ = name;
  temporary_.clear();
  opening_end_ = 0;
  owner_ = group_ = -1;
  const int descriptor = descriptor_named(name);
  if (descriptor < 0) prepare_replacement(name);
  if (!open_direct(name, descriptor)) {
    write_file_error(error_, errno, name);
    finish("Cant open output file ");
  }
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
  unnamed_ = false;
  opening_end_ = 0;
  owner_ = group_ = -1;
  mode_ = new_file_mode();

  const int descriptor = descriptor_named(name);
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (descriptor >= 0 || (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    // A descriptor, a device, a pipe or a socket is written as it is: there
    // is nothing to replace.
    if (!open_direct(name, descriptor)) cannot_open(errno);
    return;
  }
  prepare_replacement(name);
  if (exists) {
    mode_ = static_cast<int>(st.st_mode & 07777);
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      owner_ = static_cast<int>(st.st_uid);
      group_ = static_cast<int>(st.st_gid);
    }
  }
  target_ = file_named_by(name);  // a link stays; the file it names is replaced or made
  // The temporary file stands in the same directory as the file it
  // replaces, so that putting it in place is one step.
  const int unnamed = unnamed_file_in(directory_of(target_), mode_);
  if (unnamed >= 0) {
    std::FILE* f = fdopen(unnamed, "w+b");
    if (f == nullptr) {
      const int error_number = errno;
      ::close(unnamed);
      cannot_open(error_number);
    }
    file_ = f;
    is_file_ = true;
    unnamed_ = true;
    return;
  }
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

/*
 * Makes a pseudo-terminal pair, publishes its slave side through a symbolic link and copies text
 * into its master side. Opening first closes whatever was open before; when the terminal or the
 * link cannot be made, what exists so far is closed and the reason returned. Text written while
 * nothing is open is discarded.
 */
#include "serial/pty_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zentrek {

std::string pty_feed::open(const std::string& path) {
  close();
  struct stat st {};
  // lstat looks at the link itself, so a link left dangling by an earlier run is found and
  // replaced.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return path + " exists and is not a symbolic link; name another path for --pty";
    if (::unlink(path.c_str()) != 0) return path + ": " + std::strerror(errno);
  }
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    // The reason is taken first, since the calls in close() may change errno.
    const std::string reason = std::strerror(errno);
    close();
    return "cannot make a pseudo-terminal: " + reason;
  }
  const char* name = ::ptsname(master_);
  device_ = name != nullptr ? name : "";
  slave_ = device_.empty() ? -1 : ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave_ < 0) {
    const std::string reason = std::strerror(errno);
    close();
    return "cannot open the pseudo-terminal: " + reason;
  }
  struct termios t {};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (::symlink(device_.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    close();
    return path + ": " + reason;
  }
  // Noted only once the link exists, so close() does not remove a path this feed did not make.
  link_ = path;
  return {};
}

void pty_feed::write(const std::string& text) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    // Of 70 bytes, if 40 go and the next call would block, the last 30 are dropped.
    const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is full: the rest is dropped
    }
  }
}

void pty_feed::close() {
  if (!link_.empty()) ::unlink(link_.c_str());
  link_.clear();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

}  // namespace zentrek

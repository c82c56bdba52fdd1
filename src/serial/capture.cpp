/*
 * Moves the masked bytes that take() collects to the file; create() goes through close(), and
 * close() through flush().
 */
#include "serial/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zentrek {

bool capture_file::create(const char* name) {
  close();
  fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

void capture_file::flush() {
  if (fd_ >= 0) {
    std::size_t done = 0;
    while (done < count_) {
      const ssize_t n = ::write(fd_, pending_.data() + done, count_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk loses capture bytes, never received ones
      done += static_cast<std::size_t>(n);
    }
  }
  // Zeroed even with no file open or after a failed write, so that take() never stores past the
  // end of pending_.
  count_ = 0;
}

void capture_file::close() {
  flush();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace zentrek

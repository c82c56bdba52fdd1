#include "serial/posix_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "ground/console_posix.h"
#include "ground/ending.h"

namespace zentrek {

std::unique_ptr<posix_port> posix_port::open(const std::string& path, uint16_t speed, int& error) {
  // O_NONBLOCK only for the open itself, so that a port without carrier does
  // not hold the program here.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::unique_ptr<posix_port> port(new posix_port(fd));
  if (isatty(fd) != 1 || tcgetattr(fd, &port->saved_) != 0) {
    error = errno == 0 ? ENOTTY : errno;
    ::close(fd);
    port->fd_ = -1;
    return nullptr;
  }
  // A second program must not interleave its bytes with ours on the line.
  ioctl(fd, TIOCEXCL);

  termios raw = port->saved_;
  cfmakeraw(&raw);
  raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | CSTOPB | CRTSCTS));
  raw.c_cflag |= CS8 | CLOCAL | CREAD;
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
  // Reads return at once with what is there: the waiting is done in poll().
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  const speed_t baud = speed == 4800 ? B4800 : B9600;
  cfsetispeed(&raw, baud);
  cfsetospeed(&raw, baud);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    error = errno;
    tcsetattr(fd, TCSANOW, &port->saved_);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    port->fd_ = -1;
    return nullptr;
  }
  tcflush(fd, TCIFLUSH);
  // Some receiver cables draw their power from DTR and RTS.  A device
  // without modem lines (a pseudo-terminal) refuses this, which is harmless.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  // Writes wait for the line; reads never wait (VMIN 0, VTIME 0).
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return port;
}

posix_port::~posix_port() {
  if (fd_ < 0) return;
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIC, &lines);
  tcsetattr(fd_, TCSADRAIN, &saved_);
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

std::size_t posix_port::read_some(uint8_t* dst, std::size_t max) {
  if (hung_up_ || max == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, dst, max);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) hung_up_ = true;  // EIO: the other end is gone
    if (n == 0) {
      // With VMIN 0 an empty read means no data or a hung-up line (a
      // pseudo-terminal's other end closed, an adapter pulled out): the
      // second polls readable for ever and would spin the waiting loops.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hung_up_ = true;
    }
    return 0;
  }
}

namespace {

int64_t monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void posix_port::write_bytes(const uint8_t* bytes, std::size_t n) {
  std::size_t done = 0;
  int64_t last_taken_ms = write_limit_ms_ > 0 ? monotonic_ms() : 0;
  while (done < n) {
    // Writes wait in write(2); with a limit they wait in poll() first, so a
    // line that takes nothing for the limit is given up.
    if (write_limit_ms_ > 0) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 100) == 0) {
        if (monotonic_ms() - last_taken_ms >= write_limit_ms_) {
          write_stalled_ = true;
          return;
        }
        continue;
      }
    }
    const ssize_t w = ::write(fd_, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      if (write_limit_ms_ > 0) last_taken_ms = monotonic_ms();
      continue;
    }
    // A write held up by a line that takes nothing can still be ended by
    // the operator's signal.
    if (w < 0 && errno == EINTR) {
      if (stop_signal_received()) finish("key pressed");
      continue;
    }
    if (w < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (w < 0 && (errno == EIO || errno == ENXIO)) hung_up_ = true;
    return;  // the line is gone
  }
}

namespace {

// The termios constant of a rate, or B0 when the system has none for it.
speed_t speed_constant(uint32_t baud) {
  switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
#ifdef B57600
    case 57600: return B57600;
#endif
#ifdef B115200
    case 115200: return B115200;
#endif
#ifdef B230400
    case 230400: return B230400;
#endif
    default: return B0;
  }
}

}  // namespace

bool posix_port::set_speed(uint32_t baud) {
  const speed_t constant = speed_constant(baud);
  termios t{};
  if (constant == B0 || tcgetattr(fd_, &t) != 0) return false;
  // What was sent at the old rate goes out at it before the change.
  tcdrain(fd_);
  cfsetispeed(&t, constant);
  cfsetospeed(&t, constant);
  return tcsetattr(fd_, TCSANOW, &t) == 0;
}

}  // namespace zentrek

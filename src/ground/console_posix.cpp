#include "ground/console_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>


namespace zentrek {

namespace {

// The one piece of state outside the run's objects: a signal handler can
// reach nothing else.
volatile std::sig_atomic_t received_signal = 0;

extern "C" void note_stop_signal(int sig) {
  if (received_signal == 0) received_signal = sig;
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll or read returns at once
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // Output into a pipe whose reader has gone (zentrek -W | head) must not
  // kill the program before the terminal and the port are put back: the
  // write fails instead, and the ending reports the output as not written.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

bool stop_signal_received() { return received_signal != 0; }

int stop_signal_number() { return static_cast<int>(received_signal); }

posix_console::posix_console(std::FILE* screen) : screen_(screen) {
  install_signal_handlers();
  if (fcntl(STDIN_FILENO, F_GETFD) == -1) {
    keyboard_closed_ = true;
    return;
  }
  terminal_ = isatty(STDIN_FILENO) == 1;
  if (terminal_ && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal_changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

posix_console::~posix_console() { restore(); }

void posix_console::restore() {
  if (terminal_changed_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    terminal_changed_ = false;
  }
}

bool posix_console::interrupted() { return received_signal != 0; }

int posix_console::stop_signal() { return static_cast<int>(received_signal); }

void posix_console::look_at_keyboard() {
  if (keyboard_closed_ || pending_key_ >= 0) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLNVAL) {
    keyboard_closed_ = true;
    return;
  }
  if (terminal_) {
    // At a terminal a readable descriptor is a key; it stays unread.
    if (p.revents & POLLIN) pending_key_ = 256;  // marker: a key waits in the terminal
    else if (p.revents & (POLLHUP | POLLERR)) keyboard_closed_ = true;
    return;
  }
  unsigned char c = 0;
  const ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) pending_key_ = c;
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) keyboard_closed_ = true;
}

bool posix_console::key_waiting() {
  if (received_signal != 0) return true;
  look_at_keyboard();
  return pending_key_ >= 0;
}

std::time_t posix_console::clock() { return std::time(nullptr); }

int64_t posix_console::milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void posix_console::idle(long microseconds) {
  pollfd fds[2];
  nfds_t count = 0;
  const int line = line_fd_ ? line_fd_() : -1;
  if (line >= 0) fds[count++] = pollfd{line, POLLIN, 0};
  if (!keyboard_closed_ && pending_key_ < 0) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
  timespec limit{microseconds / 1000000, (microseconds % 1000000) * 1000};
  const int ready = ppoll(fds, count, &limit, nullptr);
  // A line whose other end has gone polls ready for ever (often readable as
  // well, with nothing to read); the slice is then slept out so that the
  // caller's loop does not spin.
  if (ready > 0 && line >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    nfds_t rest = count - 1;
    ppoll(rest ? &fds[1] : nullptr, rest, &limit, nullptr);
  }
}

int posix_console::read_key() {
  for (;;) {
    if (pending_key_ >= 0 && pending_key_ != 256) {
      const int c = pending_key_;
      pending_key_ = -1;
      return c;
    }
    pending_key_ = -1;
    if (keyboard_closed_) return -1;
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0) {
      keyboard_closed_ = true;
      return -1;
    }
    if (errno == EINTR) {
      if (received_signal != 0) return -1;
      continue;
    }
    keyboard_closed_ = true;
    return -1;
  }
}

void posix_console::clear_screen() {
  if (isatty(fileno(screen_)) != 1) return;
  std::fputs("\033[H\033[2J", screen_);
  std::fflush(screen_);
}

}  // namespace zentrek

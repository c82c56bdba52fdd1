#include "serial/serial.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/finish.h"
#include "driver/settings.h"
#include "serial/posix_port.h"
#include "serial/ring_buffer.h"

namespace zentrek {

namespace {

struct serial_state {
  bool selected = false;
  std::string path;
  uint16_t speed = 9600;
  std::unique_ptr<line_device> device;
  std::unique_ptr<line_device> test_device;  // handed over by a test
  int open_error = 0;                        // errno of a failed open
  ring_buffer ring;
};

serial_state& state() {
  static serial_state s;
  return s;
}

// The capture file stays open for the run; the bytes taken collect here and
// are written out whenever the ring buffer runs empty and at the end.
struct capture_state {
  int fd = -1;
  std::array<uint8_t, 4096> pending{};
  std::size_t count = 0;
};

capture_state& capture() {
  static capture_state c;
  return c;
}

const char* const device_for_port[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

}  // namespace

bool capture_create() {
  capture_state& c = capture();
  if (c.fd >= 0) ::close(c.fd);
  c.count = 0;
  c.fd = ::open(capture_file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return c.fd >= 0;
}

void capture_flush() {
  capture_state& c = capture();
  if (c.fd >= 0) {
    std::size_t done = 0;
    while (done < c.count) {
      const ssize_t n = ::write(c.fd, c.pending.data() + done, c.count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk loses capture bytes, never received ones
      done += static_cast<std::size_t>(n);
    }
  }
  c.count = 0;
}

void capture_close() {
  capture_flush();
  capture_state& c = capture();
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
}

void serial_select(char port_char, const std::string& path, uint16_t speed) {
  serial_state& s = state();
  s.selected = true;
  s.speed = speed;
  if (!path.empty()) {
    s.path = path;
  } else {
    const int index = (port_char >= '1' && port_char <= '4') ? port_char - '1' : 0;
    s.path = device_for_port[index];
  }
}

void serial_install() {
  serial_state& s = state();
  s.ring.clear();
  s.open_error = 0;
  if (s.test_device) {
    s.device = std::move(s.test_device);
    return;
  }
  int error = 0;
  s.device = posix_port::open(s.path, s.speed, error);
  if (!s.device) s.open_error = error == 0 ? ENODEV : error;
}

int serial_get_byte() {
  serial_state& s = state();
  if (s.ring.empty()) {
    capture_flush();
    if (!s.device) return -1;
    std::array<uint8_t, ring_buffer::capacity> incoming;
    const std::size_t n = s.device->read_some(incoming.data(), s.ring.free_space());
    for (std::size_t i = 0; i < n; ++i) s.ring.push(incoming[i]);
  }
  const int b = s.ring.pop();
  if (b < 0) return -1;
  capture_state& c = capture();
  c.pending[c.count++] = static_cast<uint8_t>(b ^ capture_mask);
  // Written out once the burst is taken, so the file is current whenever
  // the program waits.
  if (c.count == c.pending.size() || s.ring.empty()) capture_flush();
  return b;
}

void serial_put_byte(uint8_t b) {
  serial_state& s = state();
  if (s.device) s.device->write_byte(b);
}

void serial_restore() {
  serial_state& s = state();
  capture_flush();
  s.device.reset();  // the termios device puts its settings back as it closes
  s.selected = false;
  std::fputs("\nProgram Terminated.\n\n", settings().error);
  std::fflush(settings().error);
}

bool serial_selected() { return state().selected; }

bool serial_line_ready() { return state().device != nullptr; }

void serial_require_line() {
  serial_state& s = state();
  if (s.device) return;
  std::string text = "\nCannot open serial port " + s.path + ": " + std::strerror(s.open_error) + "\n";
  if (s.open_error == EACCES) {
    text += "Your user may not use the port: add it to the dialout group\n"
            "(sudo usermod -aG dialout $USER), then log in again.\n";
  } else if (s.open_error == EBUSY) {
    text += "Another program is using the port.\n";
  }
  finish(text);
}

const std::string& serial_device_path() { return state().path; }

int serial_wait_fd() {
  serial_state& s = state();
  return s.device ? s.device->wait_fd() : -1;
}

void serial_use_device(std::unique_ptr<line_device> device) { state().test_device = std::move(device); }

void serial_reset() {
  serial_state& s = state();
  s.device.reset();
  s.test_device.reset();
  s.selected = false;
  s.open_error = 0;
  s.path.clear();
  s.ring.clear();
  capture_close();
}

}  // namespace zentrek

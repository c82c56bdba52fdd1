// A serial device reached through termios.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial.h"

namespace zentrek {

class posix_port final : public line_device {
 public:
  // Opens path raw 8N1 at speed (4800, else 9600), no flow control, for
  // exclusive use, with DTR and RTS raised.  Returns nullptr with error set
  // to the system's error number when the device cannot be opened or set up.
  static std::unique_ptr<posix_port> open(const std::string& path, uint16_t speed, int& error);

  ~posix_port() override;
  posix_port(const posix_port&) = delete;
  posix_port& operator=(const posix_port&) = delete;

  std::size_t read_some(uint8_t* dst, std::size_t max) override;
  void write_bytes(const uint8_t* bytes, std::size_t n) override;
  int wait_fd() const override { return hung_up_ ? -1 : fd_; }
  bool gone() const override { return hung_up_; }
  bool set_speed(uint32_t baud) override;
  void give_up_writing_after(int64_t ms) override { write_limit_ms_ = ms; }
  bool write_stalled() const override { return write_stalled_; }

 private:
  explicit posix_port(int fd) : fd_(fd) {}

  int fd_;
  termios saved_{};
  bool hung_up_ = false;  // the other end went away: nothing more will come
  int64_t write_limit_ms_ = 0;
  bool write_stalled_ = false;
};

}  // namespace zentrek

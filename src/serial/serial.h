// The serial line.  The rest of the program reaches it only through
// serial_port, handed to it by the driver: take a received byte, send bytes,
// and (for the console's waits) a descriptor that polls readable when bytes
// arrive.  Selecting, installing and restoring the line are the driver's.
//
// The real line (serial_line) passes received bytes through a 4096-byte ring
// buffer; every byte taken is appended, XORed with capture_mask, to the
// capture file "deg.cap".
//
// Follows POSIX termios (raw mode, 8 data bits, no parity, one stop bit).
// Known limits: the rates termios names; no flow control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "serial/capture.h"
#include "serial/ring_buffer.h"

namespace zentrek {

class serial_port {
 public:
  virtual ~serial_port() = default;
  // The oldest received byte not yet taken (0..255), or -1 at once when none.
  virtual int get_byte() = 0;
  // Sends one byte, waiting until the line can take it.
  virtual void put_byte(uint8_t b) = 0;
  // Sends n bytes (a whole frame) in as few writes as the line allows.
  virtual void put_bytes(const uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put_byte(bytes[i]);
  }
  // A descriptor that polls readable when bytes arrive, or -1.
  virtual int wait_fd() const { return -1; }
  // True once the far end has gone away (the line hung up, a USB adapter
  // was pulled out): nothing more will come.
  virtual bool gone() const { return false; }
  // The device, as the messages name it.
  virtual std::string name() const { return {}; }
  // Sets both directions of the line to baud; false when the line cannot
  // take that rate.
  virtual bool set_speed(uint32_t) { return false; }
  // Puts the line back as it was before the run and writes
  // "\nProgram Terminated.\n\n" to error.  Called once, by the ending.
  virtual void restore(std::FILE* error) = 0;
};

// What lies under the ring buffer: a termios device.
class line_device {
 public:
  virtual ~line_device() = default;
  // Copies up to max received bytes to dst without waiting; 0 when none.
  virtual std::size_t read_some(uint8_t* dst, std::size_t max) = 0;
  // Sends n bytes, waiting until the line takes them.
  virtual void write_bytes(const uint8_t* bytes, std::size_t n) = 0;
  // A descriptor that polls readable when bytes arrive, or -1.
  virtual int wait_fd() const { return -1; }
  virtual bool gone() const { return false; }
  virtual bool set_speed(uint32_t) { return false; }
  // A write the line takes nothing of for this many milliseconds (0: no
  // limit) is given up; write_stalled() then turns true.
  virtual void give_up_writing_after(int64_t) {}
  virtual bool write_stalled() const { return false; }
};

// --wait's ending: "\nNo receiver answered on DEVICE in N seconds\n" (one
// "second").
std::string no_answer_text(const std::string& device, uint32_t seconds);

// The device of -S: port character '1'..'4' are /dev/ttyS0..3, any other
// single character the first; a non-empty path is used as typed.
std::string serial_device_for(char port_char, const std::string& path);

class serial_line final : public serial_port {
 public:
  // The device chosen (not yet opened); bytes taken go to capture.
  serial_line(std::string device_path, uint16_t speed, capture_file& capture);
  ~serial_line() override;
  serial_line(const serial_line&) = delete;
  serial_line& operator=(const serial_line&) = delete;

  // Opens and sets up the device: raw 8N1 at the chosen speed, no flow
  // control, exclusive use, DTR and RTS raised.  A device that cannot be
  // opened is remembered (ready() turns false) and does not end the run.
  void install();
  // A test's device in place of the termios one.
  void install(std::unique_ptr<line_device> device);

  int get_byte() override;
  void put_byte(uint8_t b) override;
  void put_bytes(const uint8_t* bytes, std::size_t n) override;
  int wait_fd() const override;
  bool gone() const override { return device_ && device_->gone(); }
  std::string name() const override { return path_; }
  bool set_speed(uint32_t baud) override { return device_ && device_->set_speed(baud); }

  // --wait for a line that is only written to (the plotter): a line that
  // takes no byte for this many seconds ends the run with no_answer_text;
  // 0 waits on.
  void give_up_writing_after(uint32_t seconds);

  // True when a line is there to talk over.
  bool ready() const { return device_ != nullptr; }
  // Ends the run with a message naming the device and the system's reason
  // when the line could not be opened.
  void require() const;
  // Puts the device's earlier settings back, drops DTR and RTS, closes it
  // and writes "\nProgram Terminated.\n\n" to error.
  void restore(std::FILE* error) override;

  const std::string& device_path() const { return path_; }

 private:
  std::string path_;
  uint16_t speed_;
  capture_file& capture_;
  std::unique_ptr<line_device> device_;
  int open_error_ = 0;  // errno of a failed open
  uint32_t write_limit_seconds_ = 0;
  ring_buffer ring_;
};

}  // namespace zentrek

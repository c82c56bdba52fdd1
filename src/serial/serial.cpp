/*
 * Joins a byte-at-a-time serial interface to a device, with a ring buffer and the capture file on
 * the receiving side. Reading refills the ring only when it is empty and notes each byte in the
 * capture as it is handed out; writing bypasses both. A failed open leaves no device: reads then
 * give -1 and writes do nothing, and require() ends the run with the reason kept from the open.
 */
#include "serial/serial.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "ground/ending.h"
#include "serial/posix_port.h"

namespace zentrek {

namespace {
constexpr const char* device_for_port[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}  // namespace

std::string no_answer_text(const std::string& device, uint32_t seconds) {
  return "\nNo receiver answered on " + device + " in " + std::to_string(seconds) +
         (seconds == 1 ? " second\n" : " seconds\n");
}

std::string serial_device_for(char port_char, const std::string& path) {
  if (!path.empty()) return path;
  // Port '3' gives index 2, /dev/ttyS2; a character outside '1' to '4' gives index 0.
  const int index = (port_char >= '1' && port_char <= '4') ? port_char - '1' : 0;
  return device_for_port[index];
}

serial_line::serial_line(std::string device_path, uint16_t speed, capture_file& capture)
    : path_(std::move(device_path)), speed_(speed), capture_(capture) {}

serial_line::~serial_line() = default;

void serial_line::install() {
  ring_.clear();
  int error = 0;
  device_ = posix_port::open(path_, speed_, error);
  // require() turns this number into text, so a failure that brought no number is recorded as
  // ENODEV.
  open_error_ = device_ ? 0 : (error == 0 ? ENODEV : error);
}

void serial_line::install(std::unique_ptr<line_device> device) {
  ring_.clear();
  open_error_ = 0;
  device_ = std::move(device);
}

int serial_line::get_byte() {
  if (ring_.empty()) {
    capture_.flush();
    if (!device_) return -1;
    std::array<uint8_t, ring_buffer::capacity> incoming;
    // The ring is empty here, so up to 4095 bytes are asked for and each push finds room.
    const std::size_t n = device_->read_some(incoming.data(), ring_.free_space());
    for (std::size_t i = 0; i < n; ++i) ring_.push(incoming[i]);
  }
  const int b = ring_.pop();
  if (b < 0) return -1;
  capture_.take(static_cast<uint8_t>(b));
  // Written out once the burst is taken, so the file is current whenever
  // the program waits.
  if (ring_.empty()) capture_.flush();
  return b;
}

void serial_line::put_byte(uint8_t b) { put_bytes(&b, 1); }

void serial_line::put_bytes(const uint8_t* bytes, std::size_t n) {
  if (!device_) return;
  device_->write_bytes(bytes, n);
  // The device only marks the stall and returns; the run is ended here.
  if (device_->write_stalled()) finish(no_answer_text(path_, write_limit_seconds_));
}

void serial_line::give_up_writing_after(uint32_t seconds) {
  write_limit_seconds_ = seconds;
  // Reaches only the device installed now, so install() must come first. A limit of 5 seconds goes
  // down as 5000 ms.
  if (device_) device_->give_up_writing_after(static_cast<int64_t>(seconds) * 1000);
}

int serial_line::wait_fd() const { return device_ ? device_->wait_fd() : -1; }

void serial_line::require() const {
  if (device_) return;
  std::string text = "\nCannot open serial port " + path_ + ": " + std::strerror(open_error_) + "\n";
  if (open_error_ == EACCES) {
    text += "Your user may not use the port: add it to the dialout group\n"
            "(sudo usermod -aG dialout $USER), then log in again.\n";
  } else if (open_error_ == EBUSY) {
    text += "Another program is using the port.\n";
  }
  finish(text);
}

void serial_line::restore(std::FILE* error) {
  capture_.flush();
  device_.reset();  // the termios device puts its settings back as it closes
  std::fputs("\nProgram Terminated.\n\n", error);
  std::fflush(error);
}

}  // namespace zentrek

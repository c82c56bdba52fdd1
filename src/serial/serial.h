// The serial line, reached by the rest of the program only through the five
// operations below.  Received bytes pass through a 4096-byte ring buffer;
// every byte taken is appended, XORed with capture_mask, to "deg.cap".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zentrek {

// XORed into every byte written to the capture file.
constexpr uint8_t capture_mask = 0x5A;
constexpr const char* capture_file_name = "deg.cap";

// What lies under the ring buffer: a termios device, or a test's fake line.
class line_device {
 public:
  virtual ~line_device() = default;
  // Copies up to max received bytes to dst without waiting; 0 when none.
  virtual std::size_t read_some(uint8_t* dst, std::size_t max) = 0;
  // Sends one byte, waiting until the line takes it.
  virtual void write_byte(uint8_t b) = 0;
  // A descriptor that polls readable when bytes arrive, or -1.
  virtual int wait_fd() const { return -1; }
};

// Chooses the device: port character '1'..'4' are /dev/ttyS0..3, any other
// single character the first; a non-empty path is used as typed.  From here
// on finish restores the port.
void serial_select(char port_char, const std::string& path, uint16_t speed);

// Opens and sets up the selected device: raw 8N1 at the chosen speed, no flow
// control, exclusive use, DTR and RTS raised.  A device that cannot be opened
// is remembered (serial_line_ready turns false) and does not end the program.
void serial_install();

// The oldest received byte not yet taken (0..255), or -1 at once when none.
int serial_get_byte();

// Sends one byte, waiting until the line can take it.
void serial_put_byte(uint8_t b);

// Puts the device's earlier settings back, drops DTR and RTS, closes it and
// writes "\nProgram Terminated.\n\n" to the error stream.  Called by finish.
void serial_restore();

// True once serial_select has run (finish then calls serial_restore).
bool serial_selected();

// True when a line is there to talk over.
bool serial_line_ready();

// Ends the program with a message naming the device and the system's reason
// when the line could not be opened.  Called by the modes that use the line.
void serial_require_line();

// The device path that serial_select chose.
const std::string& serial_device_path();

// Descriptor for the console's waits, or -1.
int serial_wait_fd();

// Empties "deg.cap" and keeps it open for the run; false when it cannot be
// created (errno tells why).
bool capture_create();
// Writes the captured bytes not yet written out.
void capture_flush();
// Flushes and closes the capture file.
void capture_close();

// Tests: use this device in place of the termios one at serial_install.
void serial_use_device(std::unique_ptr<line_device> device);

// Tests: forget the port and the capture file, as at program start.
void serial_reset();

}  // namespace zentrek

// The capture file: every byte taken from the serial line in a run, in
// order, XORed with capture_mask.  It stays open for the run; the bytes
// collect in memory and are written out in small batches: whenever the
// line's buffer runs empty and at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrek {

// XORed into every byte written to the capture file.
constexpr uint8_t capture_mask = 0x5A;
constexpr const char* capture_file_name = "deg.cap";

class capture_file {
 public:
  capture_file() = default;
  ~capture_file() { close(); }
  capture_file(const capture_file&) = delete;
  capture_file& operator=(const capture_file&) = delete;

  // Empties the file and keeps it open; false when it cannot be created
  // (errno tells why).
  bool create(const char* name = capture_file_name);
  // Notes one byte taken from the line (masked on the way).
  void take(uint8_t b) {
    pending_[count_++] = static_cast<uint8_t>(b ^ capture_mask);
    if (count_ == pending_.size()) flush();
  }
  // Writes the bytes not yet written out.
  void flush();
  // Flushes and closes the file.
  void close();

 private:
  int fd_ = -1;
  std::array<uint8_t, 4096> pending_{};
  std::size_t count_ = 0;
};

}  // namespace zentrek

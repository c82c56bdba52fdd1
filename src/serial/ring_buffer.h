// The receive ring buffer: 4096 slots, at most 4095 bytes held.  The write
// index names the slot last written, the read index the slot last read; the
// buffer is empty when they are equal.  A byte that finds the buffer full is
// dropped and the bytes already stored remain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrek {

class ring_buffer {
 public:
  static constexpr std::size_t slots = 4096;
  static constexpr std::size_t capacity = slots - 1;

  // Stores b; false (and b dropped) when the buffer is full.
  bool push(uint8_t b) {
    const uint16_t next = static_cast<uint16_t>((write_index_ + 1) % slots);
    if (next == read_index_) return false;
    data_[next] = b;
    write_index_ = next;
    return true;
  }

  // The oldest byte not yet taken, 0 to 255, or -1 when empty.
  int pop() {
    if (write_index_ == read_index_) return -1;
    read_index_ = static_cast<uint16_t>((read_index_ + 1) % slots);
    return data_[read_index_];
  }

  bool empty() const { return write_index_ == read_index_; }
  std::size_t size() const { return (write_index_ + slots - read_index_) % slots; }
  std::size_t free_space() const { return capacity - size(); }
  void clear() { write_index_ = read_index_ = 0; }

 private:
  std::array<uint8_t, slots> data_{};
  uint16_t write_index_ = 0;
  uint16_t read_index_ = 0;
};

}  // namespace zentrek

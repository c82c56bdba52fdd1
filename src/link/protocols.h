// What the receiver says it speaks: the protocol capability array (packet
// 0xFD) that newer receivers send unasked right after their product data.
// Each entry is a letter (P physical, L link, A application, D data layout)
// and a 16-bit number, e.g. A100 D108.
//
// The classic records are waypoints as D100, route headers as D200/D201,
// route waypoints as D100, track points as D300 and proximity waypoints as
// D400.  When the array names another layout for one of these kinds, that
// kind is refused: not asked for, no line made from its bytes, not uploaded.
// A receiver that sends no array is taken to speak these layouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrek {

enum class record_kind { waypoints, routes, track, proximity };

class receiver_protocols {
 public:
  // Reads the data of an array (size bytes, unstuffed).
  void note_array(const uint8_t* data, std::size_t size);

  // The layout the receiver names for kind that cannot be handled ("D108"),
  // or an empty text when the kind can be moved.
  std::string refused_layout(record_kind kind) const;
  bool refused(record_kind kind) const { return !refused_layout(kind).empty(); }

  // True once an array has been read.
  bool seen() const { return seen_; }

 private:
  struct tag {
    char letter = 0;
    uint16_t number = 0;
  };
  // The longest array a packet can carry: 255 data bytes, 3 to an entry.
  static constexpr std::size_t max_tags = 85;

  int layout_after(uint16_t application, std::size_t n) const;

  bool seen_ = false;
  std::array<tag, max_tags> tags_{};
  std::size_t count_ = 0;
};

// "waypoints", "routes", "track points", "proximity waypoints".
const char* kind_name(record_kind kind);

}  // namespace zentrek

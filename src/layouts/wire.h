// Little-endian reading and writing of the layouts' fields, shared by the
// codecs.  The reader never goes past the data it holds: a field that is not
// wholly there reads as absent and is counted, so the decoder can say how
// short the record was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/faults.h"
#include "model/records.h"

namespace zentrek::layouts {

// The data bytes of one packet (or any part of them), not owned.
struct byte_view {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  byte_view() = default;
  byte_view(const uint8_t* d, std::size_t n) : data(d), size(n) {}
  byte_view(const std::vector<uint8_t>& v) : data(v.data()), size(v.size()) {}  // NOLINT: implicit on purpose
};

// The unknown-value marker of the float fields (altitude, depth, distances, temperature).
constexpr float unknown_float = 1.0e25f;
// The unknown-value marker of the 32-bit time and ete fields.
constexpr uint32_t unknown_time = 0xFFFFFFFFu;

// The time field written for a time: its receiver seconds, or no_time (the
// layout's marker) when there is none or it lies outside what the field
// holds (the readers refuse such a time before an upload).
inline uint32_t receiver_time_field(const std::optional<model::utc_seconds>& time, uint32_t no_time) {
  if (!time) return no_time;
  return model::receiver_seconds_of_utc(*time).value_or(no_time);
}

// Whether a float holds the unknown marker; units round it differently, so
// anything within a millionth of 1.0e25 counts.
bool is_unknown_float(float value);

namespace wire {

class reader {
 public:
  explicit reader(byte_view data) : data_(data) {}

  std::optional<uint8_t> u8();
  std::optional<uint16_t> u16();
  std::optional<int16_t> s16();
  std::optional<uint32_t> u32();
  std::optional<int32_t> s32();
  std::optional<float> f32();
  std::optional<double> f64();

  // A fixed-width text field: as many of its bytes as there are, kept
  // exactly (NULs too) except that trailing `pad` bytes are trimmed.
  std::string fixed_text(std::size_t width, char pad);
  // Raw bytes of a fixed field; bytes past the data stay at `fill`.
  template <std::size_t N>
  std::array<uint8_t, N> bytes(uint8_t fill) {
    std::array<uint8_t, N> out;
    out.fill(fill);
    for (std::size_t i = 0; i < N; ++i) {
      if (auto b = u8()) out[i] = *b;
    }
    return out;
  }
  // A NUL-terminated text; one that runs to the end of the data is kept as
  // far as it goes and noted as a missing_nul fault of `field`.
  std::string nul_text(const char* field);

  // The faults so far plus short_record / extra_bytes for the whole record.
  std::vector<fault> finish() const;

 private:
  bool take(std::size_t n, const uint8_t** at);

  byte_view data_;
  std::size_t pos_ = 0;     // bytes consumed, never past data_.size
  std::size_t wanted_ = 0;  // bytes the layout asked for so far
  std::vector<fault> faults_;
};

class writer {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v);
  void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v);
  void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v);
  void f64(double v);
  // `text` cut to `width` bytes, padded with `pad`.
  void fixed_text(std::string_view text, std::size_t width, char pad);
  // `text` up to its first NUL and at most `max_chars` bytes, then a NUL.
  void nul_text(std::string_view text, std::size_t max_chars);
  template <std::size_t N>
  void bytes(const std::array<uint8_t, N>& b) {
    out_.insert(out_.end(), b.begin(), b.end());
  }
  std::size_t size() const { return out_.size(); }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// How many bytes of `text` a NUL-terminated field of at most `max_chars` takes (without its NUL).
std::size_t nul_text_length(std::string_view text, std::size_t max_chars);

}  // namespace wire
}  // namespace zentrek::layouts

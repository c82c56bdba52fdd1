/*
 * Turns packet bytes into field values and back, low byte first. The reader keeps two counters:
 * pos_ stops at the end of the data, while wanted_ grows with every field asked for. Fields must
 * be read in wire order and finish() called last, when wanted_ against the data's size tells a
 * short record from a long one. The writer just appends, so the order of its calls is the layout.
 */
#include "layouts/wire.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace zentrek::layouts {

bool is_unknown_float(float value) {
  // The tolerance is about 1.0e19, some eight steps of a float at this size. A NaN fails the
  // comparison and so counts as a known value.
  return std::fabs(value - unknown_float) <= unknown_float * 1.0e-6f;
}

std::string describe(const fault& f) {
  switch (f.kind) {
    case fault_kind::short_record:
      return "short by " + std::to_string(f.bytes) + (f.bytes == 1 ? " byte" : " bytes");
    case fault_kind::missing_nul:
      return f.field + " without its NUL";
    case fault_kind::extra_bytes:
      return std::to_string(f.bytes) + (f.bytes == 1 ? " byte" : " bytes") + " after the record";
  }
  return "fault";
}

namespace wire {

namespace {

// Starts from the last byte, which is the highest: 0x34 0x12 gives 0x12, then 0x1234. n may be at
// most 4, or the high bytes are shifted out.
uint32_t assemble(const uint8_t* at, std::size_t n) {
  uint32_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | at[i];
  return v;
}

}  // namespace

// With 3 bytes left, a request for 4 fails and uses up those 3, so a later, smaller field cannot
// pick them up as its own. wanted_ grows either way, which lets finish() count the whole
// shortfall.
bool reader::take(std::size_t n, const uint8_t** at) {
  wanted_ += n;
  if (data_.size - pos_ < n) {
    pos_ = data_.size;  // a field cut by the end is not read at all
    return false;
  }
  *at = data_.data + pos_;
  pos_ += n;
  return true;
}

std::optional<uint8_t> reader::u8() {
  const uint8_t* at = nullptr;
  if (!take(1, &at)) return std::nullopt;
  return at[0];
}

std::optional<uint16_t> reader::u16() {
  const uint8_t* at = nullptr;
  if (!take(2, &at)) return std::nullopt;
  return static_cast<uint16_t>(assemble(at, 2));
}

std::optional<int16_t> reader::s16() {
  auto v = u16();
  if (!v) return std::nullopt;
  return static_cast<int16_t>(*v);
}

std::optional<uint32_t> reader::u32() {
  const uint8_t* at = nullptr;
  if (!take(4, &at)) return std::nullopt;
  return assemble(at, 4);
}

std::optional<int32_t> reader::s32() {
  auto v = u32();
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<float> reader::f32() {
  auto bits = u32();
  if (!bits) return std::nullopt;
  float f = 0.0f;
  std::memcpy(&f, &*bits, sizeof f);  // IEEE single, the same bit order once assembled
  return f;
}

std::optional<double> reader::f64() {
  const uint8_t* at = nullptr;
  if (!take(8, &at)) return std::nullopt;
  // The low four bytes come first; writer::f64 sends its halves in the same order.
  uint64_t bits = (static_cast<uint64_t>(assemble(at + 4, 4)) << 32) | assemble(at, 4);
  double d = 0.0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string reader::fixed_text(std::size_t width, char pad) {
  wanted_ += width;
  // Unlike take(), this keeps the part of a cut field that is there, while wanted_ still counts
  // the full width.
  std::size_t have = std::min(width, data_.size - pos_);
  std::string text(reinterpret_cast<const char*>(data_.data + pos_), have);
  pos_ += have;
  while (!text.empty() && text.back() == pad) text.pop_back();
  return text;
}

std::string reader::nul_text(const char* field) {
  std::string text;
  while (pos_ < data_.size && data_.data[pos_] != 0) {
    text.push_back(static_cast<char>(data_.data[pos_]));
    ++pos_;
  }
  // The NUL is counted even if it is not there. A text that starts at the end of the data adds no
  // missing_nul fault, just one byte to the shortfall.
  wanted_ += text.size() + 1;
  if (pos_ < data_.size) {
    ++pos_;  // the NUL
  } else if (!text.empty()) {
    faults_.push_back({fault_kind::missing_nul, field, 0});
  }
  return text;
}

std::vector<fault> reader::finish() const {
  std::vector<fault> out = faults_;
  // At most one of these two applies, and an exact fit adds neither. With 58 bytes wanted and 50
  // held, the record is short by 8.
  if (wanted_ > data_.size) out.push_back({fault_kind::short_record, {}, wanted_ - data_.size});
  if (wanted_ < data_.size) out.push_back({fault_kind::extra_bytes, {}, data_.size - wanted_});
  return out;
}

void writer::u16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v & 0xFF));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}

void writer::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void writer::f32(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  u32(bits);
}

void writer::f64(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  u32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
  u32(static_cast<uint32_t>(bits >> 32));
}

void writer::fixed_text(std::string_view text, std::size_t width, char pad) {
  for (std::size_t i = 0; i < width; ++i) {
    out_.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
  }
}

std::size_t nul_text_length(std::string_view text, std::size_t max_chars) {
  std::size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  return std::min(n, max_chars);
}

void writer::nul_text(std::string_view text, std::size_t max_chars) {
  std::size_t n = nul_text_length(text, max_chars);
  for (std::size_t i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(text[i]));
  out_.push_back(0);
}

}  // namespace wire
}  // namespace zentrek::layouts

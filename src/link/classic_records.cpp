/*
 * Converts between the model's records and the data bytes of classic-layout packets, in both
 * directions. A decoder copies its frame through copy_received into a local buffer, so identifier
 * and size sit at 0 and 1 and the fields start at 2, then reads them at fixed offsets. An encoder
 * fills a packet's data from offset 0, so the same field lies two bytes lower there. One pair of
 * D100 field helpers serves both waypoint layouts. Integers are taken apart and put together byte
 * by byte, whatever the host's byte order.
 */
#include "link/classic_records.h"

#include <cstring>

#include "layouts/wire.h"

namespace zentrek {

namespace {

// Buffer sizes, type and size bytes included, as far as the decoders read.
constexpr std::size_t waypoint_bytes = 62;
constexpr std::size_t proximity_bytes = 65;
constexpr std::size_t route_header_bytes = 24;
constexpr std::size_t track_bytes = 16;
constexpr std::size_t clock_bytes = 15;
constexpr std::size_t version_bytes = 10;
constexpr std::size_t position_bytes = 19;
constexpr std::size_t whole_record_bytes = 2 + 255;

constexpr uint8_t d100_size = 58;
constexpr uint8_t d400_size = 62;
constexpr uint8_t d201_size = 21;
constexpr uint8_t d300_size = 13;

template <std::size_t N>
void copy_received(const received_record& record, uint8_t (&buffer)[N]) {
  std::memset(buffer, 0, N);
  const std::size_t copied = unstuff_copy(record.frame, record.end, buffer, N);
  // The size byte, once copied, limits what counts as data: with size 10 in a 62-byte buffer,
  // bytes 0 to 11 stay and everything from 12 on is cleared again, which drops a checksum copied
  // behind the data. With under two bytes copied there is no size byte to go by, so nothing is
  // cut.
  const std::size_t supplied = copied >= 2 ? 2 + static_cast<std::size_t>(buffer[1]) : copied;
  if (supplied < copied) std::memset(buffer + supplied, 0, N - supplied);
}

// Each byte is widened before its shift: a byte of 0x80 or more, shifted left by 24 as a promoted
// int, would not fit.
uint32_t u32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t i32_at(const uint8_t* p) { return static_cast<int32_t>(u32_at(p)); }
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float float_at(const uint8_t* p) {
  const uint32_t bits = u32_at(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
double double_at(const uint8_t* p) {
  const uint64_t bits = static_cast<uint64_t>(u32_at(p)) | static_cast<uint64_t>(u32_at(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The D100 fields at data (identifier, position, time, comment).
model::waypoint d100_fields(const uint8_t* data) {
  model::waypoint w;
  w.name = text_field(data, d100_identifier_size);
  w.where = {i32_at(data + 6), i32_at(data + 10)};
  w.time = model::utc_of_receiver_seconds(u32_at(data + 14), model::receiver_no_time::zero_or_all_ones);
  w.comment = text_field(data + 18, d100_comment_size);
  return w;
}

// Fills all 58 bytes: 6 of name, three 4-byte integers, 40 of comment. A time that is missing or
// does not fit the field is written as 0.
void put_d100_fields(const model::waypoint& w, uint8_t* data) {
  put_text_field(w.name, data, d100_identifier_size);
  put_le32(data + 6, static_cast<uint32_t>(w.where.latitude));
  put_le32(data + 10, static_cast<uint32_t>(w.where.longitude));
  put_le32(data + 14, layouts::receiver_time_field(w.time, 0));
  put_text_field(w.comment, data + 18, d100_comment_size);
}

// The unstuffed data of the whole record, at most 255 bytes.
std::string record_text(const received_record& record, std::size_t& size) {
  uint8_t buffer[whole_record_bytes];
  copy_received(record, buffer);
  // This is the size the record declares, not what arrived: declared bytes that never came are
  // zeros in the text, and 2 + 255 keeps even the largest size inside the buffer.
  size = buffer[1];
  return std::string(reinterpret_cast<const char*>(buffer + 2), size);
}

}  // namespace

void put_le32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void put_text_field(const std::string& text, uint8_t* at, std::size_t width) {
  const std::size_t n = text.size() < width ? text.size() : width;
  std::memcpy(at, text.data(), n);
  std::memset(at + n, ' ', width - n);
}

std::string text_field(const uint8_t* at, std::size_t width) {
  // Only blanks go, so the zeros of a short record stay in the text as NULs, while a field of
  // blanks gives an empty string.
  std::size_t n = width;
  while (n > 0 && at[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

model::waypoint decode_d100(const received_record& record) {
  uint8_t buffer[waypoint_bytes];
  copy_received(record, buffer);
  return d100_fields(buffer + 2);
}

model::proximity_waypoint decode_d400(const received_record& record) {
  uint8_t buffer[proximity_bytes];
  copy_received(record, buffer);
  model::proximity_waypoint p{d100_fields(buffer + 2)};
  p.point.proximity = float_at(buffer + 2 + 58);
  return p;
}

model::route decode_route_header(const received_record& record) {
  uint8_t buffer[route_header_bytes];
  copy_received(record, buffer);
  model::route r;
  r.number = buffer[2];
  // Size 1 leaves the comment unset, which differs from a blank D201 comment, decoded as an empty
  // string.
  if (buffer[1] != 1) r.comment = text_field(buffer + 3, d201_comment_size);
  return r;
}

classic_track_point decode_d300(const received_record& record) {
  uint8_t buffer[track_bytes];
  copy_received(record, buffer);
  const uint8_t* data = buffer + 2;
  classic_track_point t;
  t.point.where = {i32_at(data), i32_at(data + 4)};
  t.point.time = model::utc_of_receiver_seconds(u32_at(data + 8), model::receiver_no_time::none);
  t.new_track = data[12] != 0;
  return t;
}

model::clock_reading decode_d600(const received_record& record) {
  uint8_t buffer[clock_bytes];
  copy_received(record, buffer);
  const uint8_t* data = buffer + 2;
  model::clock_reading c;
  c.month = data[0];
  c.day = data[1];
  c.year = u16_at(data + 2);
  c.hour = u16_at(data + 4);
  c.minute = data[6];
  c.second = data[7];
  return c;
}

model::position_fix decode_d700(const received_record& record) {
  uint8_t buffer[position_bytes];
  copy_received(record, buffer);
  model::position_fix f;
  f.latitude = double_at(buffer + 2);
  f.longitude = double_at(buffer + 10);
  return f;
}

model::product_record decode_product(const received_record& record) {
  std::size_t size = 0;
  const std::string data = record_text(record, size);
  model::product_record p;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (size >= 2) p.product_id = u16_at(bytes);
  if (size >= 4) p.software_version = static_cast<int16_t>(u16_at(bytes + 2));
  // NUL-terminated texts follow: the description, then any others.
  std::size_t at = 4;
  bool first = true;
  // With 9 data bytes holding AB, NUL, C, NUL from offset 4, the first pass finds the NUL at 6 and
  // stores AB as the description; the next starts at 7 and adds C to the others; at is then 9 and
  // the loop ends. A last text without a NUL runs to the end of the data, and fewer than five
  // bytes leave no text.
  while (at < size) {
    const std::size_t end = data.find('\0', at);
    const std::size_t stop = end == std::string::npos ? size : end;
    std::string text = data.substr(at, stop - at);
    if (first) p.description = std::move(text);
    else p.more.push_back(std::move(text));
    first = false;
    at = stop + 1;
  }
  return p;
}

model::version_record decode_version(const received_record& record) {
  uint8_t buffer[version_bytes];
  copy_received(record, buffer);
  // The length is given, so all 8 bytes are kept, NULs included.
  return {std::string(reinterpret_cast<const char*>(buffer + 2), version_bytes - 2)};
}

packet d100_packet(uint8_t type, const model::waypoint& w) {
  packet p;
  p.id = type;
  p.size = d100_size;
  put_d100_fields(w, p.data.data());
  return p;
}

// The distance comes from the argument; w supplies only the 58 bytes before it.
packet d400_packet(uint8_t type, const model::waypoint& w, float distance) {
  packet p;
  p.id = type;
  p.size = d400_size;
  put_d100_fields(w, p.data.data());
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof distance);
  std::memcpy(&bits, &distance, sizeof bits);
  put_le32(&p.data[58], bits);  // IEEE single, metres
  return p;
}

packet d201_packet(const model::route& r) {
  packet p;
  p.id = packet_id::route_header;
  p.size = d201_size;
  // A route without a number goes out as 0 and one without a comment as 20 blanks, so decoding the
  // packet gives a route with both set.
  p.data[0] = r.number.value_or(0);
  put_text_field(r.comment.value_or(std::string()), p.data.data() + 1, d201_comment_size);
  return p;
}

packet d300_packet(const model::track_point& t, bool new_track) {
  packet p;
  p.id = packet_id::track_point;
  p.size = d300_size;
  put_le32(p.data.data(), static_cast<uint32_t>(t.where.latitude));
  put_le32(p.data.data() + 4, static_cast<uint32_t>(t.where.longitude));
  put_le32(p.data.data() + 8, layouts::receiver_time_field(t.time, 0));
  p.data[12] = new_track ? 1 : 0;
  return p;
}

}  // namespace zentrek

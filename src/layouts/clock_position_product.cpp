// Clock D600, position D700, product data and the version record.
#include "layouts/codecs.h"
#include "layouts/text_budget.h"

namespace zentrek::layouts {

// The order of the reads is the wire layout: 1 + 1 + 2 + 2 + 1 + 1 = 8 bytes. A field the data
// doesn't supply becomes 0, so only the faults tell a missing value from a real zero.
decoded<model::clock_reading> decode_clock(clock_layout, byte_view data) {
  decoded<model::clock_reading> out;
  wire::reader r(data);
  model::clock_reading& c = out.record;
  c.month = r.u8().value_or(0);
  c.day = r.u8().value_or(0);
  c.year = r.u16().value_or(0);
  c.hour = r.u16().value_or(0);
  c.minute = r.u8().value_or(0);
  c.second = r.u8().value_or(0);
  out.faults = r.finish();
  return out;
}

// Must write the same order and widths as decode_clock. The hour takes two bytes, though minute
// and second take one; narrowing it would shift both.
std::vector<uint8_t> encode_clock(clock_layout, const model::clock_reading& c) {
  wire::writer out;
  out.u8(c.month);
  out.u8(c.day);
  out.u16(c.year);
  out.u16(c.hour);
  out.u8(c.minute);
  out.u8(c.second);
  return out.take();
}

decoded<model::position_fix> decode_position(position_layout, byte_view data) {
  decoded<model::position_fix> out;
  wire::reader r(data);
  out.record.latitude = r.f64().value_or(0.0);
  out.record.longitude = r.f64().value_or(0.0);
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_position(position_layout, const model::position_fix& p) {
  wire::writer out;
  out.f64(p.latitude);
  out.f64(p.longitude);
  return out.take();
}

// The fields are packed without padding: four floats fill 16 bytes and `fix` two more, so
// time_of_week starts at offset 18. Reading field by field avoids the gaps a plain struct would
// have there. The total is 16 + 2 + 24 + 16 + 2 + 4 = 64 bytes.
decoded<model::pvt_fix> decode_pvt(pvt_layout, byte_view data) {
  decoded<model::pvt_fix> out;
  wire::reader r(data);
  model::pvt_fix& f = out.record;
  f.altitude = r.f32().value_or(0.0f);
  f.epe = r.f32().value_or(0.0f);
  f.eph = r.f32().value_or(0.0f);
  f.epv = r.f32().value_or(0.0f);
  f.fix = r.u16().value_or(0);
  f.time_of_week = r.f64().value_or(0.0);
  f.latitude = r.f64().value_or(0.0);
  f.longitude = r.f64().value_or(0.0);
  f.east = r.f32().value_or(0.0f);
  f.north = r.f32().value_or(0.0f);
  f.up = r.f32().value_or(0.0f);
  f.msl_height = r.f32().value_or(0.0f);
  f.leap_seconds = r.s16().value_or(0);
  f.week_days = r.u32().value_or(0);
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_pvt(pvt_layout, const model::pvt_fix& f) {
  wire::writer out;
  out.f32(f.altitude);
  out.f32(f.epe);
  out.f32(f.eph);
  out.f32(f.epv);
  out.u16(f.fix);
  out.f64(f.time_of_week);
  out.f64(f.latitude);
  out.f64(f.longitude);
  out.f32(f.east);
  out.f32(f.north);
  out.f32(f.up);
  out.f32(f.msl_height);
  out.s16(f.leap_seconds);
  out.u32(f.week_days);
  return out.take();
}

namespace {
constexpr std::size_t satellite_entry_size = 7;
constexpr std::size_t satellite_channels = 12;
}  // namespace

decoded<model::satellite_view> decode_satellites(byte_view data) {
  decoded<model::satellite_view> out;
  wire::reader r(data);
  // Rounds up so that a cut last entry is still read: 17 bytes give (17 + 6) / 7 = 3 entries, the
  // third holding only svid and snr. Empty data gives no channels.
  const std::size_t entries = (data.size + satellite_entry_size - 1) / satellite_entry_size;
  for (std::size_t i = 0; i < entries && i < satellite_channels; ++i) {
    model::satellite s;
    // Missing svid and snr become 255 and -1 instead of 0, so a cut entry does not look like
    // satellite 0 with a signal of 0.
    s.svid = r.u8().value_or(255);
    s.snr = r.s16().value_or(-1);
    s.elevation = r.u8().value_or(0);
    s.azimuth = r.u16().value_or(0);
    s.status = r.u8().value_or(0);
    out.record.channels.push_back(s);
  }
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_satellites(const model::satellite_view& v) {
  wire::writer out;
  // Channels past the twelfth are dropped, which caps the record at 84 bytes.
  for (std::size_t i = 0; i < v.channels.size() && i < satellite_channels; ++i) {
    const model::satellite& s = v.channels[i];
    out.u8(s.svid);
    out.s16(s.snr);
    out.u8(s.elevation);
    out.u16(s.azimuth);
    out.u8(s.status);
  }
  return out.take();
}

// The product data: id, version, the description, then any number of
// further texts up to the end of the data.
decoded<model::product_record> decode_product(byte_view data) {
  decoded<model::product_record> out;
  wire::reader r(data);
  out.record.product_id = r.u16().value_or(0);
  out.record.software_version = r.s16().value_or(0);
  out.record.description = r.nul_text("description");
  // Bytes left after the description are the further texts.
  std::size_t used = 4 + out.record.description.size() + 1;
  // `used` counts the 4 bytes of id and version and one NUL per text. "GPS" brings it to 8, and
  // with 12 bytes of data a further "abc" brings it to 12 and ends the loop. Each pass adds at
  // least 1, so empty texts can't stall it, and a last text without its NUL just takes the count
  // past the end.
  while (used < data.size) {
    std::string more = r.nul_text("further text");
    used += more.size() + 1;
    out.record.more.push_back(std::move(more));
  }
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_product(const model::product_record& p) {
  wire::writer out;
  out.u16(p.product_id);
  out.s16(p.software_version);
  // The limit leaves room for the NUL after the bytes already written.
  out.nul_text(p.description, max_data_bytes - out.size() - 1);
  for (const std::string& more : p.more) {
    // Once the record is full there is no room even for a NUL, and the limit computed below would
    // drop under zero. The remaining texts are left out.
    if (out.size() >= max_data_bytes) break;
    out.nul_text(more, max_data_bytes - out.size() - 1);
  }
  return out.take();
}

decoded<model::version_record> decode_version(byte_view data) {
  decoded<model::version_record> out;
  wire::reader r(data);
  const auto text = r.bytes<8>(0);
  // The length is passed explicitly, because a string built from the pointer alone would stop at
  // the first NUL.
  out.record.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
  out.faults = r.finish();
  return out;
}

}  // namespace zentrek::layouts

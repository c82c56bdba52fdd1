// Route headers D200-D202, route links D210, track points D300-D304 and
// track headers D310-D312.
#include "layouts/codecs.h"
#include "layouts/text_budget.h"

namespace zentrek::layouts {

namespace {

using wire::reader;
using wire::writer;

constexpr std::size_t route_comment_width = 20;  // D201
constexpr std::size_t link_ident_chars = 50;     // D210: 51 with the NUL
constexpr std::size_t track_ident_chars = 50;    // D310, D312: 51 with the NUL
// This and the two values below stand for "no value" in their bytes: the decoders turn them into
// an absent optional, and the encoders write them for one.
constexpr uint8_t track_default_colour = 0xFF;   // D310, D312
constexpr uint8_t heart_rate_invalid = 0;        // D303, D304
constexpr uint8_t cadence_invalid = 0xFF;        // D304

// A field cut off by a short record and one holding the unknown marker both come out absent; only
// the fault list tells them apart.
std::optional<float> known(std::optional<float> v) {
  if (v && is_unknown_float(*v)) return std::nullopt;
  return v;
}

float or_unknown(const std::optional<float>& v) { return v ? *v : unknown_float; }

// The byte counterpart of known(), with the marker given by the caller: a heart rate of 0 becomes
// absent, 72 stays, and a missing byte stays missing.
std::optional<uint8_t> unless(std::optional<uint8_t> v, uint8_t invalid) {
  if (v && *v == invalid) return std::nullopt;
  return v;
}

void read_d200(reader& r, model::route& out) { out.number = r.u8(); }

void read_d201(reader& r, model::route& out) {
  out.number = r.u8();
  out.comment = r.fixed_text(route_comment_width, ' ');
}

}  // namespace

// ---- route headers ----

decoded<model::route> decode_route_header(route_header_layout layout, byte_view data) {
  decoded<model::route> out;
  reader r(data);
  switch (layout) {
    case route_header_layout::d200: read_d200(r, out.record); break;
    case route_header_layout::d201: read_d201(r, out.record); break;
    case route_header_layout::d202: out.record.comment = r.nul_text("ident"); break;
    // The size settles which layout was sent: D200 is one byte, D201 is 1 + 20 = 21. Empty data
    // counts as D200, so it is reported 1 byte short instead of 21; 5 bytes count as a D201 that
    // is 16 short.
    case route_header_layout::d200_or_d201:
      if (data.size <= 1) {
        read_d200(r, out.record);
      } else {
        read_d201(r, out.record);
      }
      break;
  }
  // Must follow the last read, since the faults depend on how far the reads got and what they left
  // over.
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_route_header(route_header_layout layout, const model::route& route) {
  writer out;
  switch (layout) {
    case route_header_layout::d200: out.u8(route.number.value_or(0)); break;
    // When either layout would do, the longer one is written, so the comment is kept; its 21 bytes
    // decode as D201 again.
    case route_header_layout::d200_or_d201:
    case route_header_layout::d201:
      out.u8(route.number.value_or(0));
      out.fixed_text(route.comment.value_or(std::string()), route_comment_width, ' ');
      break;
    // D202 has no number field, so route.number is not sent. The text may take 254 characters,
    // leaving one of the 255 bytes for the NUL.
    case route_header_layout::d202: out.nul_text(route.comment.value_or(std::string()), max_data_bytes - 1); break;
  }
  return out.take();
}

// ---- route links ----

decoded<model::route_link> decode_route_link(route_link_layout, byte_view data) {
  decoded<model::route_link> out;
  reader r(data);
  out.record.link_class = r.u16().value_or(0);
  out.record.subclass = r.bytes<18>(0);
  out.record.ident = r.nul_text("ident");
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_route_link(route_link_layout, const model::route_link& link) {
  writer out;
  out.u16(link.link_class);
  out.bytes(link.subclass);
  // With the cut at 50 characters the record takes at most 2 + 18 + 51 = 71 bytes.
  out.nul_text(link.ident, link_ident_chars);
  return out.take();
}

// ---- track points ----

decoded<track_point_record> decode_track_point(track_point_layout layout, byte_view data) {
  decoded<track_point_record> out;
  model::track_point& p = out.record.point;
  reader r(data);
  p.where.latitude = r.s32().value_or(0);
  p.where.longitude = r.s32().value_or(0);
  // D300 keeps every value as sent, like the classic program.
  const std::optional<uint32_t> time = r.u32();
  // A time field cut off by a short record leaves p.time unset. In D301-D304 only 0xFFFFFFFF means
  // no time, so a zero is still converted.
  if (time)
    p.time = model::utc_of_receiver_seconds(*time, layout == track_point_layout::d300 ? model::receiver_no_time::none
                                                                                      : model::receiver_no_time::all_ones);
  switch (layout) {
    case track_point_layout::d300: break;
    case track_point_layout::d301:
    case track_point_layout::d302:
      p.altitude = known(r.f32());
      p.depth = known(r.f32());
      if (layout == track_point_layout::d302) p.temperature = known(r.f32());
      break;
    case track_point_layout::d303:
      p.altitude = known(r.f32());
      p.heart_rate = unless(r.u8(), heart_rate_invalid);
      break;
    case track_point_layout::d304:
      p.altitude = known(r.f32());
      p.distance = known(r.f32());
      p.heart_rate = unless(r.u8(), heart_rate_invalid);
      p.cadence = unless(r.u8(), cadence_invalid);
      // A missing byte leaves the sensor flag at its default; any nonzero value counts as true.
      if (auto s = r.u8()) out.record.sensor = *s != 0;
      break;
  }
  // Relies on the enumerators being in number order. D300-D302 end with this byte, after the
  // fields of the switch, so it has to be read last; D303 and D304 have none and keep the default.
  if (layout <= track_point_layout::d302) out.record.new_track = r.u8().value_or(0) != 0;
  out.faults = r.finish();
  return out;
}

// Each flag is written only by the layouts that hold it: new_track by D300-D302, sensor by D304.
// D303 ignores both.
std::vector<uint8_t> encode_track_point(track_point_layout layout, const model::track_point& p, bool new_track,
                                        bool sensor) {
  writer out;
  out.s32(p.where.latitude);
  out.s32(p.where.longitude);
  // A missing time goes out as 0 in D300, which has no marker for it, and as unknown_time in the
  // others.
  out.u32(receiver_time_field(p.time, layout == track_point_layout::d300 ? 0 : unknown_time));
  switch (layout) {
    case track_point_layout::d300: break;
    case track_point_layout::d301:
    case track_point_layout::d302:
      out.f32(or_unknown(p.altitude));
      out.f32(or_unknown(p.depth));
      if (layout == track_point_layout::d302) out.f32(or_unknown(p.temperature));
      break;
    case track_point_layout::d303:
      out.f32(or_unknown(p.altitude));
      out.u8(p.heart_rate.value_or(heart_rate_invalid));
      break;
    case track_point_layout::d304:
      out.f32(or_unknown(p.altitude));
      out.f32(or_unknown(p.distance));
      out.u8(p.heart_rate.value_or(heart_rate_invalid));
      out.u8(p.cadence.value_or(cadence_invalid));
      out.u8(sensor ? 1 : 0);
      break;
  }
  // Same test and place as in decode_track_point; the two must change together or the bytes no
  // longer line up.
  if (layout <= track_point_layout::d302) out.u8(new_track ? 1 : 0);
  return out.take();
}

// ---- track headers ----

decoded<track_header_record> decode_track_header(track_header_layout layout, byte_view data) {
  decoded<track_header_record> out;
  reader r(data);
  // D311 holds nothing but the index, so the header keeps its defaults; the other two layouts
  // leave the index unset.
  if (layout == track_header_layout::d311) {
    out.record.index = r.u16();
  } else {
    if (auto d = r.u8()) out.record.header.display = *d != 0;
    out.record.header.colour = unless(r.u8(), track_default_colour);
    out.record.header.name = r.nul_text("ident");
  }
  out.faults = r.finish();
  return out;
}

std::vector<uint8_t> encode_track_header(track_header_layout layout, const model::track& t, uint16_t index) {
  writer out;
  if (layout == track_header_layout::d311) {
    out.u16(index);
  } else {
    // The byte has no value for "not set", so a track without a display choice is sent as
    // displayed and reads back as true.
    out.u8(t.display.value_or(true) ? 1 : 0);
    out.u8(t.colour.value_or(track_default_colour));
    out.nul_text(t.name, track_ident_chars);
  }
  return out.take();
}

}  // namespace zentrek::layouts

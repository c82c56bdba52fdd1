// Waypoint layouts D100-D110, and the classic proximity layouts D400/D403
// that extend D100/D103.
#include <algorithm>

#include <array>

#include "layouts/codecs.h"
#include "layouts/text_budget.h"

namespace zentrek::layouts {

namespace {

using model::display_mode;
using wire::reader;
using wire::writer;

// The classic head takes 6 + 4 + 4 + 4 + 40 = 58 bytes. Reading and writing share these widths,
// since a change to one would move every field after it.
constexpr std::size_t ident_width = 6;
constexpr std::size_t comment_width = 40;
constexpr char blank = ' ';

// The most characters of the NUL-terminated texts of D108-D110 (the widths
// the Garmin document gives, less the NUL).
constexpr std::size_t long_ident_chars = 50;
// The six maxima add up to 254 characters, more than the fixed fields of D108-D110 leave free in a
// packet, so write_long_texts also has to go through text_budget.
constexpr std::size_t long_comment_chars = 50;
constexpr std::size_t facility_chars = 30;
constexpr std::size_t city_chars = 24;
constexpr std::size_t address_chars = 50;
constexpr std::size_t cross_road_chars = 50;

// Default colour values, which read back as an absent colour.
constexpr uint8_t d107_default_colour = 0;
constexpr uint8_t d108_default_colour = 0xFF;
constexpr uint8_t packed_default_colour = 0x1F;  // D109; D110 names none and shows it black
constexpr uint8_t d110_black = 0;
constexpr uint8_t d110_last_colour = 16;         // transparent

// An input that is already absent, because the record ended early, stays absent. The model thus
// holds the same for "not sent" and "sent as unknown"; just the faults tell them apart.
std::optional<float> known(std::optional<float> v) {
  if (v && is_unknown_float(*v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> known_ete(std::optional<uint32_t> v) {
  if (v && *v == unknown_time) return std::nullopt;
  return v;
}

// The time of a layout's time field (a field cut off by a short record is
// no time).
std::optional<model::utc_seconds> time_of(std::optional<uint32_t> field, model::receiver_no_time no_time) {
  if (!field) return std::nullopt;
  return model::utc_of_receiver_seconds(*field, no_time);
}

// The reverse of known(): an absent value goes out as the marker itself, which known() reads back
// as absent.
float or_unknown(const std::optional<float>& v) { return v ? *v : unknown_float; }

// ---- display values ----

// D103, D107, D108 and the display bits of D109.
std::optional<display_mode> display_d103(uint8_t v) {
  switch (v) {
    case 0: return display_mode::symbol_and_name;
    case 1: return display_mode::symbol_only;
    case 2: return display_mode::symbol_and_comment;
    default: return std::nullopt;
  }
}

// The argument type picks the overload: a raw byte decodes, the model's optional encodes. An
// absent display is sent as 0, so an unlisted byte such as 7, read as absent, goes back out as 0.
uint8_t display_d103(const std::optional<display_mode>& d) {
  switch (d.value_or(display_mode::symbol_and_name)) {
    case display_mode::symbol_only: return 1;
    case display_mode::symbol_and_comment: return 2;
    case display_mode::symbol_and_name: break;
  }
  return 0;
}

// D104 numbers its display values apart, with two for "symbol by itself".
std::optional<display_mode> display_d104(uint8_t v) {
  // Both 0 and 1 read as symbol_only, which is written as 1, so a 0 does not survive a round trip.
  // Unlisted values such as 2 and 4 read as absent and are written as 3.
  switch (v) {
    case 0:
    case 1: return display_mode::symbol_only;
    case 3: return display_mode::symbol_and_name;
    case 5: return display_mode::symbol_and_comment;
    default: return std::nullopt;
  }
}

uint8_t display_d104(const std::optional<display_mode>& d) {
  switch (d.value_or(display_mode::symbol_and_name)) {
    case display_mode::symbol_only: return 1;
    case display_mode::symbol_and_comment: return 5;
    case display_mode::symbol_and_name: break;
  }
  return 3;
}

// ---- the classic fixed part: ident, position, time, comment ----

void read_classic_head(reader& r, model::waypoint& w) {
  w.name = r.fixed_text(ident_width, blank);
  w.where.latitude = r.s32().value_or(0);
  w.where.longitude = r.s32().value_or(0);
  // The "unused" word: the classic program keeps it as the waypoint's time;
  // most units leave it 0, and 0 and 0xFFFFFFFF are no time.
  w.time = time_of(r.u32(), model::receiver_no_time::zero_or_all_ones);
  w.comment = r.fixed_text(comment_width, blank);
}

void write_classic_head(writer& out, const model::waypoint& w) {
  out.fixed_text(w.name, ident_width, blank);
  out.s32(w.where.latitude);
  out.s32(w.where.longitude);
  out.u32(receiver_time_field(w.time, 0));
  out.fixed_text(w.comment, comment_width, blank);
}

// The classic layouts have no unknown marker for the distance: a waypoint
// without one sends zero.
float classic_distance(const model::waypoint& w) { return w.proximity.value_or(0.0f); }

// A colour equal to the default cannot be told from none: in D107 a 0 reads as absent, and absent
// is written as 0 again, so the byte itself is kept.
std::optional<uint8_t> colour_unless(std::optional<uint8_t> v, uint8_t default_value) {
  if (v && *v == default_value) return std::nullopt;
  return v;
}

// D103 and D107 number their sixteen symbols on their own (0 dot, 1 house,
// 2 gas, 3 car, 4 fish, 5 boat, 6 anchor, 7 wreck, 8 exit, 9 skull, 10 flag,
// 11 camp, 12 circle with x, 13 deer, 14 first aid, 15 back track); the
// model holds the symbol numbers of the other layouts, which map programs
// name.  Back track has no such number and reads as no symbol.
constexpr uint16_t no_symbol = 0xFFFF;
// The index is the D103/D107 code and the value is the model's symbol: code 1 gives 10, and symbol
// 10 is found at index 1 when writing. The values must stay distinct, because d103_code_of stops
// at the first match.
constexpr std::array<uint16_t, 16> d103_symbols = {18,  10, 8,   170, 7,   150, 0,   19,
                                                   177, 14, 178, 151, 179, 171, 156, no_symbol};

std::optional<uint16_t> symbol_of_d103(std::optional<uint8_t> code) {
  // The size test has to stand before the lookups, since the code comes straight from the packet
  // and may be up to 255.
  if (!code || *code >= d103_symbols.size() || d103_symbols[*code] == no_symbol) return std::nullopt;
  return d103_symbols[*code];
}

// An absent symbol skips the loop and one that is not in the table runs through it; both end as
// the dot. Code 15, read as no symbol, is therefore written back as the dot.
uint8_t d103_code_of(std::optional<uint16_t> symbol) {
  for (std::size_t i = 0; symbol && i < d103_symbols.size(); ++i) {
    if (d103_symbols[i] == *symbol) return static_cast<uint8_t>(i);
  }
  return symbol_d103_dot;
}

// ---- D100-D107 ----

void read_d101_to_d104(waypoint_layout layout, reader& r, model::waypoint& w) {
  read_classic_head(r, w);
  // D103 has no distance and puts its symbol and display bytes right after the head, so it leaves
  // before the shared part. The other three read a distance first, then a symbol of one byte
  // (D101) or two (D102, D104).
  if (layout == waypoint_layout::d103) {
    w.symbol = symbol_of_d103(r.u8());
    if (auto d = r.u8()) w.display = display_d103(*d);
    return;
  }
  w.proximity = known(r.f32());
  if (layout == waypoint_layout::d101) {
    // The byte widens inside the optional, so a missing byte stays an absent symbol and does not
    // become symbol 0.
    w.symbol = r.u8();
    return;
  }
  w.symbol = r.u16();
  if (layout == waypoint_layout::d104) {
    if (auto d = r.u8()) w.display = display_d104(*d);
  }
}

void write_d101_to_d104(waypoint_layout layout, writer& out, const model::waypoint& w) {
  write_classic_head(out, w);
  if (layout == waypoint_layout::d103) {
    out.u8(d103_code_of(w.symbol));
    out.u8(display_d103(w.display));
    return;
  }
  // A distance that was absent is sent as 0 and reads back as 0.0, since known() drops just the
  // 1.0e25 marker.
  out.f32(classic_distance(w));
  if (layout == waypoint_layout::d101) {
    out.u8(static_cast<uint8_t>(w.symbol.value_or(symbol_waypoint_dot)));
    return;
  }
  out.u16(w.symbol.value_or(symbol_waypoint_dot));
  if (layout == waypoint_layout::d104) out.u8(display_d104(w.display));
}

void read_d105(reader& r, model::waypoint& w) {
  w.where.latitude = r.s32().value_or(0);
  w.where.longitude = r.s32().value_or(0);
  w.symbol = r.u16();
  w.name = r.nul_text("ident");
}

void read_d106(reader& r, waypoint_record& rec) {
  model::waypoint& w = rec.point;
  w.waypoint_class = r.u8();
  std::array<uint8_t, 18> sub{};
  // D106 carries 13 of the model's 18 subclass bytes. They fill the front, and the last five stay
  // zero, as do bytes the record was too short to hold.
  auto short_sub = r.bytes<13>(0);
  std::copy(short_sub.begin(), short_sub.end(), sub.begin());
  w.subclass = sub;
  w.where.latitude = r.s32().value_or(0);
  w.where.longitude = r.s32().value_or(0);
  w.symbol = r.u16();
  w.name = r.nul_text("ident");
  rec.link_ident = r.nul_text("link ident");
}

// The fixed fields take 1 + 13 + 4 + 4 + 2 = 24 bytes, which leaves 231 for the texts, or 229
// characters and two NULs. The name is served first: at 229 characters or more it leaves the link
// ident empty.
void write_d106(writer& out, const model::waypoint& w, const std::string& link_ident) {
  out.u8(w.waypoint_class.value_or(0));
  std::array<uint8_t, 13> sub{};
  // Only the first 13 bytes are sent; an absent subclass goes out as zeros here, unlike in
  // D108-D110, which send default_subclass.
  if (w.subclass) std::copy_n(w.subclass->begin(), sub.size(), sub.begin());
  out.bytes(sub);
  out.s32(w.where.latitude);
  out.s32(w.where.longitude);
  out.u16(w.symbol.value_or(symbol_waypoint_dot));
  // The two texts share the rest of the packet.
  auto n = text_budget(max_data_bytes - out.size(), {{w.name, max_data_bytes}, {link_ident, max_data_bytes}});
  out.nul_text(w.name, n[0]);
  out.nul_text(link_ident, n[1]);
}

void read_d107(reader& r, model::waypoint& w) {
  read_classic_head(r, w);
  w.symbol = symbol_of_d103(r.u8());
  if (auto d = r.u8()) w.display = display_d103(*d);
  // The distance sits between the display and the colour, so it cannot be read with D103's part
  // alone.
  w.proximity = known(r.f32());
  w.colour = colour_unless(r.u8(), d107_default_colour);
}

void write_d107(writer& out, const model::waypoint& w) {
  write_classic_head(out, w);
  out.u8(d103_code_of(w.symbol));
  out.u8(display_d103(w.display));
  out.f32(classic_distance(w));
  out.u8(w.colour.value_or(d107_default_colour));
}

// ---- D108-D110 ----

// The packed display-and-colour byte of D109/D110: bits 0-4 the colour,
// bits 5-6 the display, bit 7 zero.
void unpack_dspl_color(waypoint_layout layout, uint8_t packed, model::waypoint& w) {
  uint8_t colour = packed & 0x1F;
  uint8_t display = (packed >> 5) & 0x03;
  if (layout == waypoint_layout::d110) {
    // D110 reads an invalid display as "name" and an invalid colour as black.
    w.display = display_d103(display).value_or(display_mode::symbol_and_name);
    // Three cases: 0 to 16 are kept, 17 to 30 become black, and 31 leaves the colour unset. Black
    // sent as 0 thus stays apart from the default.
    if (colour != packed_default_colour) w.colour = colour <= d110_last_colour ? colour : d110_black;
    return;
  }
  // For D109 a packed 0x45 splits into colour 5 and display 2, symbol_and_comment. Display 3 has
  // no mode and reads as absent, where D110 falls back to the name.
  w.display = display_d103(display);
  w.colour = colour_unless(colour, packed_default_colour);
}

uint8_t pack_dspl_color(const model::waypoint& w) {
  // The mask keeps a larger colour out of the display bits. With no colour and symbol_and_comment
  // the byte is 2 << 5 | 0x1F = 0x5F; display_d103 gives at most 2, so bit 7 stays zero.
  uint8_t colour = w.colour.value_or(packed_default_colour) & 0x1F;
  return static_cast<uint8_t>((display_d103(w.display) << 5) | colour);
}

// A fixed field of blanks and NULs only holds no value: units pad an
// unknown state or country either way.
std::string no_blank_value(std::string text) {
  if (text.find_first_not_of(std::string(" \0", 2)) == std::string::npos) text.clear();
  return text;
}

// The six texts at the end; the place texts go with those read before them.
void read_long_texts(reader& r, model::waypoint& w, model::place_texts texts) {
  w.name = r.nul_text("ident");
  w.comment = r.nul_text("comment");
  texts.facility = r.nul_text("facility");
  texts.city = r.nul_text("city");
  texts.address = r.nul_text("address");
  texts.cross_road = r.nul_text("cross road");
  w.set_texts(std::move(texts));
}

void write_long_texts(writer& out, const model::waypoint& w) {
  const model::place_texts& t = w.texts();
  auto n = text_budget(max_data_bytes - out.size(), {{w.name, long_ident_chars},
                                                     {w.comment, long_comment_chars},
                                                     {t.facility, facility_chars},
                                                     {t.city, city_chars},
                                                     {t.address, address_chars},
                                                     {t.cross_road, cross_road_chars}});
  out.nul_text(w.name, n[0]);
  out.nul_text(w.comment, n[1]);
  out.nul_text(t.facility, n[2]);
  out.nul_text(t.city, n[3]);
  out.nul_text(t.address, n[4]);
  out.nul_text(t.cross_road, n[5]);
}

void read_d108_to_d110(waypoint_layout layout, reader& r, model::waypoint& w) {
  if (layout == waypoint_layout::d108) {
    w.waypoint_class = r.u8();
    w.colour = colour_unless(r.u8(), d108_default_colour);
    if (auto d = r.u8()) w.display = display_d103(*d);
  } else {
    r.u8();  // dtyp, always 0x01
    w.waypoint_class = r.u8();
    if (auto packed = r.u8()) unpack_dspl_color(layout, *packed, w);
  }
  w.attributes = r.u8();
  w.symbol = r.u16();
  w.subclass = r.bytes<18>(0);
  w.where.latitude = r.s32().value_or(0);
  w.where.longitude = r.s32().value_or(0);
  w.altitude = known(r.f32());
  w.depth = known(r.f32());
  w.proximity = known(r.f32());
  model::place_texts texts;
  texts.state = no_blank_value(r.fixed_text(2, '\0'));
  texts.country = no_blank_value(r.fixed_text(2, '\0'));
  if (layout != waypoint_layout::d108) w.ete = known_ete(r.u32());
  if (layout == waypoint_layout::d110) {
    w.temperature = known(r.f32());
    w.time = time_of(r.u32(), model::receiver_no_time::all_ones);
    w.category = r.u16();
    if (w.category == 0) w.category.reset();  // the default: in no category
  }
  read_long_texts(r, w, std::move(texts));
}

void write_d108_to_d110(waypoint_layout layout, writer& out, const model::waypoint& w) {
  if (layout == waypoint_layout::d108) {
    out.u8(w.waypoint_class.value_or(0));
    out.u8(w.colour.value_or(d108_default_colour));
    out.u8(display_d103(w.display));
    out.u8(attributes_d108);
  } else {
    out.u8(0x01);  // dtyp
    out.u8(w.waypoint_class.value_or(0));
    out.u8(pack_dspl_color(w));
    out.u8(layout == waypoint_layout::d109 ? attributes_d109 : attributes_d110);
  }
  out.u16(w.symbol.value_or(symbol_waypoint_dot));
  out.bytes(w.subclass.value_or(default_subclass));
  out.s32(w.where.latitude);
  out.s32(w.where.longitude);
  out.f32(or_unknown(w.altitude));
  out.f32(or_unknown(w.depth));
  out.f32(or_unknown(w.proximity));
  out.fixed_text(w.texts().state, 2, '\0');
  out.fixed_text(w.texts().country, 2, '\0');
  if (layout != waypoint_layout::d108) out.u32(w.ete.value_or(unknown_time));
  if (layout == waypoint_layout::d110) {
    out.f32(or_unknown(w.temperature));
    out.u32(receiver_time_field(w.time, unknown_time));
    out.u16(w.category.value_or(0));
  }
  write_long_texts(out, w);
}

}  // namespace

// Faults do not stop the decoding: a short record still returns the fields it had, with the faults
// beside them for the caller to judge.
decoded<waypoint_record> decode_waypoint(waypoint_layout layout, byte_view data) {
  decoded<waypoint_record> out;
  reader r(data);
  model::waypoint& w = out.record.point;
  switch (layout) {
    case waypoint_layout::d100: read_classic_head(r, w); break;
    case waypoint_layout::d101:
    case waypoint_layout::d102:
    case waypoint_layout::d103:
    case waypoint_layout::d104: read_d101_to_d104(layout, r, w); break;
    case waypoint_layout::d105: read_d105(r, w); break;
    case waypoint_layout::d106: read_d106(r, out.record); break;
    case waypoint_layout::d107: read_d107(r, w); break;
    case waypoint_layout::d108:
    case waypoint_layout::d109:
    case waypoint_layout::d110: read_d108_to_d110(layout, r, w); break;
  }
  // Has to follow the switch, because the check compares the data's size with all that the layout
  // asked for.
  out.faults = r.finish();
  return out;
}

// Only D106 has a place for link_ident; the other layouts ignore it.
std::vector<uint8_t> encode_waypoint(waypoint_layout layout, const model::waypoint& w,
                                     const std::string& link_ident) {
  writer out;
  switch (layout) {
    case waypoint_layout::d100: write_classic_head(out, w); break;
    case waypoint_layout::d101:
    case waypoint_layout::d102:
    case waypoint_layout::d103:
    case waypoint_layout::d104: write_d101_to_d104(layout, out, w); break;
    case waypoint_layout::d105: {
      out.s32(w.where.latitude);
      out.s32(w.where.longitude);
      out.u16(w.symbol.value_or(symbol_waypoint_dot));
      // The fixed fields take 10 bytes and the NUL one, which leaves 255 - 10 - 1 = 244 characters
      // for the name.
      out.nul_text(w.name, max_data_bytes - out.size() - 1);
      break;
    }
    case waypoint_layout::d106: write_d106(out, w, link_ident); break;
    case waypoint_layout::d107: write_d107(out, w); break;
    case waypoint_layout::d108:
    case waypoint_layout::d109:
    case waypoint_layout::d110: write_d108_to_d110(layout, out, w); break;
  }
  return out.take();
}

// ---- proximity ----

namespace {

// D400 and D403 are D100 and D103 with the alarm distance after them.
void read_classic_proximity(proximity_layout layout, reader& r, model::waypoint& w) {
  if (layout == proximity_layout::d400) {
    read_classic_head(r, w);
  } else {
    read_d101_to_d104(waypoint_layout::d103, r, w);
  }
  // D400 has no unknown marker: its distance is kept as sent.
  w.proximity = layout == proximity_layout::d400 ? r.f32() : known(r.f32());
}

}  // namespace

decoded<model::proximity_waypoint> decode_proximity(proximity_layout layout, byte_view data) {
  decoded<model::proximity_waypoint> out;
  if (layout == proximity_layout::d400 || layout == proximity_layout::d403) {
    reader r(data);
    read_classic_proximity(layout, r, out.record.point);
    out.faults = r.finish();
    return out;
  }
  // The cast needs the remaining proximity layouts to have the same enum values as their waypoint
  // layouts; encode_proximity relies on this too.
  auto as_waypoint = decode_waypoint(static_cast<waypoint_layout>(layout), data);
  out.record.point = std::move(as_waypoint.record.point);
  out.faults = std::move(as_waypoint.faults);
  return out;
}

std::vector<uint8_t> encode_proximity(proximity_layout layout, const model::proximity_waypoint& p) {
  if (layout == proximity_layout::d400 || layout == proximity_layout::d403) {
    writer out;
    if (layout == proximity_layout::d400) {
      write_classic_head(out, p.point);
    } else {
      write_d101_to_d104(waypoint_layout::d103, out, p.point);
    }
    out.f32(classic_distance(p.point));
    return out.take();
  }
  return encode_waypoint(static_cast<waypoint_layout>(layout), p.point);
}

}  // namespace zentrek::layouts

/*
 * Converts records between named text values and the data bytes of a packet, driven by one list of
 * field definitions per layout. encode_record finds the list by record kind and layout number and
 * has encode_field append each field in order; decode_record walks the same list over existing
 * bytes and builds a printable line. Both directions share that list, so an edit to it changes
 * what is written and what is read. decode_packet picks the kind from the packet id and the number
 * from the unit's layout_set. The tables are constant, and a separate one holds the unit profiles,
 * looked up by name.
 */
#include "layouts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gpssim {

namespace {

// How a field sits in the record.  The "unknown" forms are those the layout
// marks as not known with all ones: 0xFF, 0xFFFFFFFF, 0x7FFFFFFF positions,
// 1.0e25 floats.
enum class ft {
  u8,          // one byte
  u8_unknown,  // one byte, 0xFF written "unknown"
  u16,
  u32,
  u32_unknown, // 0xFFFFFFFF written "unknown"
  pos,         // signed semicircles, 0x7FFFFFFF written "unknown"
  f32,         // IEEE single, 1.0e25 written "unknown"
  text,        // fixed width, padded with spaces, cut when longer
  cstr,        // NUL-terminated, any length the packet allows
  raw,         // fixed width bytes, given as a string
  colour5,     // bits 0-4 of the display-and-colour byte
  // Must come directly after a colour5 field in a layout: encoding ORs into the last byte written,
  // and decoding relies on colour5 not having moved past the shared byte.
  display2,    // bits 5-6 of the same byte (takes no room of its own)
};

// One field of a layout; its place in the vector is its place in the record. The fallback is text
// in the form a fixture would give, because it goes through the same encode_field as a supplied
// value. An empty fallback for a text field thus becomes all spaces, and for a cstr a lone NUL.
struct field_def {
  const char* name;
  ft type;
  int width;             // text and raw only
  const char* fallback;  // the value when none is given
};

// The subclass of a waypoint or link that belongs to no map feature.
const char default_subclass[] = "\\x00\\x00\\x00\\x00\\x00\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff";

// The 58 bytes (6 + 4 + 4 + 4 + 40) that open several fixed-width layouts, which differ in what
// follows. A change here shifts the later fields of all the layouts built with d100_plus.
const std::vector<field_def> d100_head = {
    {"ident", ft::text, 6, ""}, {"lat", ft::pos, 0, "0"}, {"lon", ft::pos, 0, "0"},
    {"unused", ft::u32, 0, "0"}, {"comment", ft::text, 40, ""}};

std::vector<field_def> d100_plus(std::vector<field_def> tail) {
  std::vector<field_def> all = d100_head;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// These strings close the record because their lengths vary: each is found only by reading past
// the NUL of the one before. Empty strings still take one byte each, so the group needs at least 6
// bytes.
const std::vector<field_def> wide_strings = {{"ident", ft::cstr, 0, ""},    {"comment", ft::cstr, 0, ""},
                                              {"facility", ft::cstr, 0, ""}, {"city", ft::cstr, 0, ""},
                                              {"address", ft::cstr, 0, ""},  {"crossroad", ft::cstr, 0, ""}};

std::vector<field_def> with_strings(std::vector<field_def> head) {
  head.insert(head.end(), wide_strings.begin(), wide_strings.end());
  return head;
}

// Kind and number together are the key, since one number can serve several kinds: 108 is listed
// for waypoints, route waypoints and proximity waypoints.
struct layout_entry {
  record_kind kind;
  int number;
  std::vector<field_def> fields;
};

// Built once, on the first call, from d100_head and wide_strings, so that call must come after
// those two vectors are initialised. The returned reference stays valid for the rest of the run.
const std::vector<layout_entry>& layout_table() {
  using rk = record_kind;
  static const std::vector<field_def> d101 = d100_plus({{"distance", ft::f32, 0, "0"}, {"symbol", ft::u8, 0, "0"}});
  static const std::vector<field_def> d102 = d100_plus({{"distance", ft::f32, 0, "0"}, {"symbol", ft::u16, 0, "18"}});
  static const std::vector<field_def> d103 = d100_plus({{"symbol", ft::u8, 0, "0"}, {"display", ft::u8, 0, "0"}});
  static const std::vector<field_def> d104 = d100_plus(
      {{"distance", ft::f32, 0, "0"}, {"symbol", ft::u16, 0, "18"}, {"display", ft::u8, 0, "3"}});
  static const std::vector<field_def> d105 = {
      {"lat", ft::pos, 0, "0"}, {"lon", ft::pos, 0, "0"}, {"symbol", ft::u16, 0, "18"}, {"ident", ft::cstr, 0, ""}};
  // The subclass is 13 bytes here against 18 in D108 to D110, hence a fallback of its own: a raw
  // value of the wrong length is refused, the fallback included.
  static const std::vector<field_def> d106 = {
      {"class", ft::u8, 0, "0"}, {"subclass", ft::raw, 13, "\\x00\\x00\\x00\\x00\\x00\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff"},
      {"lat", ft::pos, 0, "0"},  {"lon", ft::pos, 0, "0"}, {"symbol", ft::u16, 0, "18"},
      {"ident", ft::cstr, 0, ""}, {"link", ft::cstr, 0, ""}};
  static const std::vector<field_def> d400 = d100_plus({{"distance", ft::f32, 0, "0"}});
  // The same three names follow the head as in D104, but distance comes last and the symbol is one
  // byte, giving 58 + 1 + 1 + 4 = 64 bytes where D104 has 65. The two lists cannot be swapped.
  static const std::vector<field_def> d403 = d100_plus(
      {{"symbol", ft::u8, 0, "0"}, {"display", ft::u8, 0, "0"}, {"distance", ft::f32, 0, "0"}});
  static const std::vector<field_def> d108 = with_strings(
      {{"class", ft::u8, 0, "0"}, {"colour", ft::u8, 0, "255"}, {"display", ft::u8, 0, "0"},
       {"attr", ft::u8, 0, "96"}, {"symbol", ft::u16, 0, "18"}, {"subclass", ft::raw, 18, default_subclass},
       {"lat", ft::pos, 0, "0"}, {"lon", ft::pos, 0, "0"}, {"altitude", ft::f32, 0, "unknown"},
       {"depth", ft::f32, 0, "unknown"}, {"distance", ft::f32, 0, "unknown"}, {"state", ft::text, 2, ""},
       {"country", ft::text, 2, ""}});
  // Colour and display share one byte, so the part before the strings is 52 bytes although it
  // lists 15 fields. D110 starts with the same fields and puts temperature, time and category
  // between ete and the strings.
  static const std::vector<field_def> d109 = with_strings(
      {{"dtyp", ft::u8, 0, "1"}, {"class", ft::u8, 0, "0"}, {"colour", ft::colour5, 0, "31"},
       {"display", ft::display2, 0, "0"}, {"attr", ft::u8, 0, "112"}, {"symbol", ft::u16, 0, "18"},
       {"subclass", ft::raw, 18, default_subclass}, {"lat", ft::pos, 0, "0"}, {"lon", ft::pos, 0, "0"},
       {"altitude", ft::f32, 0, "unknown"}, {"depth", ft::f32, 0, "unknown"}, {"distance", ft::f32, 0, "unknown"},
       {"state", ft::text, 2, ""}, {"country", ft::text, 2, ""}, {"ete", ft::u32_unknown, 0, "unknown"}});
  static const std::vector<field_def> d110 = with_strings(
      {{"dtyp", ft::u8, 0, "1"}, {"class", ft::u8, 0, "0"}, {"colour", ft::colour5, 0, "31"},
       {"display", ft::display2, 0, "0"}, {"attr", ft::u8, 0, "128"}, {"symbol", ft::u16, 0, "18"},
       {"subclass", ft::raw, 18, default_subclass}, {"lat", ft::pos, 0, "0"}, {"lon", ft::pos, 0, "0"},
       {"altitude", ft::f32, 0, "unknown"}, {"depth", ft::f32, 0, "unknown"}, {"distance", ft::f32, 0, "unknown"},
       {"state", ft::text, 2, ""}, {"country", ft::text, 2, ""}, {"ete", ft::u32_unknown, 0, "unknown"},
       {"temperature", ft::f32, 0, "unknown"}, {"time", ft::u32_unknown, 0, "unknown"},
       {"category", ft::u16, 0, "0"}});
  // A track point without a position gets the unknown marker, whereas waypoint layouts fall back
  // to 0, which is a real place.
  static const std::vector<field_def> track_head = {
      {"lat", ft::pos, 0, "unknown"}, {"lon", ft::pos, 0, "unknown"}, {"time", ft::u32_unknown, 0, "unknown"}};
  // Works without a capture because track_head is static. The common 12 bytes come first, then the
  // fields particular to the layout.
  auto track = [](std::vector<field_def> tail) {
    std::vector<field_def> all = track_head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // A new layout needs a row for each kind that may carry it. Route waypoints repeat the waypoint
  // rows because find_layout does not fall back from one kind to another.
  static const std::vector<layout_entry> table = {
      {rk::waypoint, 100, d100_head}, {rk::waypoint, 101, d101}, {rk::waypoint, 102, d102},
      {rk::waypoint, 103, d103},      {rk::waypoint, 104, d104}, {rk::waypoint, 105, d105},
      {rk::waypoint, 106, d106},      {rk::waypoint, 108, d108},
      {rk::waypoint, 109, d109},      {rk::waypoint, 110, d110},
      {rk::route_waypoint, 100, d100_head}, {rk::route_waypoint, 101, d101}, {rk::route_waypoint, 102, d102},
      {rk::route_waypoint, 103, d103},      {rk::route_waypoint, 104, d104}, {rk::route_waypoint, 105, d105},
      {rk::route_waypoint, 106, d106},      {rk::route_waypoint, 108, d108},
      {rk::route_waypoint, 109, d109},      {rk::route_waypoint, 110, d110},
      {rk::proximity, 400, d400}, {rk::proximity, 403, d403}, {rk::proximity, 101, d101},
      {rk::proximity, 102, d102}, {rk::proximity, 104, d104}, {rk::proximity, 108, d108},
      {rk::proximity, 109, d109}, {rk::proximity, 110, d110},
      {rk::route_header, 200, {{"number", ft::u8, 0, "0"}}},
      {rk::route_header, 201, {{"number", ft::u8, 0, "0"}, {"comment", ft::text, 20, ""}}},
      {rk::route_header, 202, {{"ident", ft::cstr, 0, ""}}},
      {rk::route_link, 210,
       {{"class", ft::u16, 0, "3"}, {"subclass", ft::raw, 18, default_subclass}, {"ident", ft::cstr, 0, ""}}},
      {rk::track_header, 310,
       {{"display", ft::u8, 0, "1"}, {"colour", ft::u8, 0, "255"}, {"ident", ft::cstr, 0, ""}}},
      {rk::track_header, 311, {{"index", ft::u16, 0, "0"}}},
      {rk::track_header, 312,
       {{"display", ft::u8, 0, "1"}, {"colour", ft::u8, 0, "255"}, {"ident", ft::cstr, 0, ""}}},
      {rk::track, 300, track({{"new", ft::u8, 0, "0"}})},
      {rk::track, 301,
       track({{"altitude", ft::f32, 0, "unknown"}, {"depth", ft::f32, 0, "unknown"}, {"new", ft::u8, 0, "0"}})},
      {rk::track, 302,
       track({{"altitude", ft::f32, 0, "unknown"}, {"depth", ft::f32, 0, "unknown"},
              {"temperature", ft::f32, 0, "unknown"}, {"new", ft::u8, 0, "0"}})},
      {rk::track, 303, track({{"altitude", ft::f32, 0, "unknown"}, {"heart", ft::u8, 0, "0"}})},
      {rk::track, 304,
       track({{"altitude", ft::f32, 0, "unknown"}, {"distance", ft::f32, 0, "unknown"}, {"heart", ft::u8, 0, "0"},
              {"cadence", ft::u8_unknown, 0, "unknown"}, {"sensor", ft::u8, 0, "0"}})},
  };
  return table;
}

// Returns a pointer into the static table, so the caller does not own it and it does not go stale.
// No row has number 0, so a layout set to 0 is not found.
const layout_entry* find_layout(record_kind k, int number) {
  for (const layout_entry& e : layout_table())
    if (e.kind == k && e.number == number) return &e;
  return nullptr;
}

// The escapes of fixture strings, for the default subclass above.
std::string unescape(const char* s) {
  std::string out;
  // The loop steps by 4 over an escape and by 1 otherwise. Each \x must be followed by two hex
  // digits, or the step of 4 could pass the terminator. The subclass fallbacks are kept escaped
  // because a real zero byte would end the C string at its start.
  for (const char* p = s; *p != '\0';) {
    if (p[0] == '\\' && p[1] == 'x') {
      char hex[3] = {p[2], p[3], 0};
      out += static_cast<char>(std::strtol(hex, nullptr, 16));
      p += 4;
    } else {
      out += *p++;
    }
  }
  return out;
}

// Kept as a bit pattern so that the test for unknown compares integers exactly, with no rounding
// involved.
constexpr uint32_t unknown_float_bits = 0x69045951u;  // 1.0e25 as an IEEE single
constexpr int32_t unknown_position = 0x7FFFFFFF;

// Base 0 lets the text choose its radix: "31" and "0x1F" both give 31, but "010" is octal and
// gives 8. The range check is made on the wide value before callers narrow it, errno catches
// overflow of long long itself, and trailing text such as "12m" fails. *out is written only on
// success.
bool parse_integer(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_float(const std::string& s, float* out) {
  if (s == "unknown") {
    const uint32_t u = unknown_float_bits;
    std::memcpy(out, &u, 4);
    return true;
  }
  // A 0x prefix gives the raw IEEE bits, not a hexadecimal number: "0x3F800000" is 1.0. This must
  // be tested before strtof, which would read the same text as the value 1065353216.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    long long bits;
    if (!parse_integer(s, 0, 0xFFFFFFFFLL, &bits)) return false;
    const uint32_t u = static_cast<uint32_t>(bits);
    std::memcpy(out, &u, 4);
    return true;
  }
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  // strtof leaves end at the start of an empty string, where *end is already NUL, so emptiness has
  // to be tested separately.
  return !s.empty() && *end == '\0';
}

// Appends to *b, so the position of a field depends on the fields encoded before it. On failure
// *error names the field and quotes the value.
bool encode_field(const field_def& f, const std::string& v, bytes* b, std::string* error) {
  long long n = 0;
  // Returns false itself so that each case can set the message and leave in one statement.
  auto bad = [&](const char* what) {
    *error = std::string(f.name) + "=\"" + v + "\": " + what;
    return false;
  };
  switch (f.type) {
    case ft::u8:
      if (!parse_integer(v, 0, 255, &n)) return bad("not a number 0 to 255");
      b->push_back(static_cast<uint8_t>(n));
      return true;
    case ft::u8_unknown:
      // The word and the number 255 give the same byte, and decoding shows both as "unknown".
      if (v == "unknown") n = 255;
      else if (!parse_integer(v, 0, 255, &n)) return bad("not a number 0 to 255 or unknown");
      b->push_back(static_cast<uint8_t>(n));
      return true;
    case ft::u16:
      if (!parse_integer(v, 0, 65535, &n)) return bad("not a number 0 to 65535");
      put_u16(*b, static_cast<uint16_t>(n));
      return true;
    case ft::u32:
      if (!parse_integer(v, 0, UINT32_MAX, &n)) return bad("not an unsigned 32-bit number");
      put_u32(*b, static_cast<uint32_t>(n));
      return true;
    case ft::u32_unknown:
      if (v == "unknown") n = UINT32_MAX;
      else if (!parse_integer(v, 0, UINT32_MAX, &n)) return bad("not an unsigned 32-bit number or unknown");
      put_u32(*b, static_cast<uint32_t>(n));
      return true;
    case ft::pos:
      if (v == "unknown") n = unknown_position;
      else if (!parse_integer(v, INT32_MIN, INT32_MAX, &n)) return bad("not whole semicircles (signed 32-bit)");
      // Goes through int32_t so that a negative position keeps its two's complement bits: -1 is
      // sent as 0xFFFFFFFF.
      put_u32(*b, static_cast<uint32_t>(static_cast<int32_t>(n)));
      return true;
    case ft::f32: {
      float x;
      if (!parse_float(v, &x)) return bad("not a decimal, 0x bit pattern or unknown");
      uint32_t u;
      // Copies the bits instead of converting the value; a cast would turn 1.5 into the integer 1.
      std::memcpy(&u, &x, 4);
      put_u32(*b, u);
      return true;
    }
    case ft::text:
      for (int i = 0; i < f.width; ++i)
        b->push_back(i < static_cast<int>(v.size()) ? static_cast<uint8_t>(v[i]) : ' ');
      return true;
    case ft::cstr:
      b->insert(b->end(), v.begin(), v.end());
      b->push_back(0);
      return true;
    case ft::raw:
      // Padding or cutting would put wrong bytes in the record without notice, so a length other
      // than the layout's is an error here, unlike for text.
      if (static_cast<int>(v.size()) != f.width)
        return bad(("needs exactly " + std::to_string(f.width) + " bytes").c_str());
      b->insert(b->end(), v.begin(), v.end());
      return true;
    case ft::colour5:
      if (!parse_integer(v, 0, 31, &n)) return bad("not a colour 0 to 31");
      b->push_back(static_cast<uint8_t>(n));
      return true;
    case ft::display2:
      if (!parse_integer(v, 0, 3, &n)) return bad("not a display setting 0 to 3");
      // Merges into the byte colour5 has just pushed, so *b must not be empty. Colour 31 with
      // display 2 gives 0x1F | 0x40 = 0x5F.
      b->back() = static_cast<uint8_t>(b->back() | (n << 5));
      return true;
  }
  return false;
}

std::string quoted(const uint8_t* p, std::size_t n) { return "\"" + escape_bytes(p, n) + "\""; }

// Appends " name=value" for the field at *at, moving *at past it; false
// when the record ends too soon.
bool decode_field(const field_def& f, const bytes& d, std::size_t* at, std::string* line) {
  // Cannot wrap below zero, because each case checks that enough bytes are left before *at is
  // moved over them. A new case must keep to that.
  const std::size_t left = d.size() - *at;
  const uint8_t* p = d.data() + *at;
  std::string v;
  std::size_t used = 0;
  switch (f.type) {
    case ft::u8:
    case ft::u8_unknown:
      if (left < 1) return false;
      v = f.type == ft::u8_unknown && p[0] == 0xFF ? "unknown" : std::to_string(p[0]);
      used = 1;
      break;
    case ft::u16:
      if (left < 2) return false;
      v = std::to_string(get_u16(p));
      used = 2;
      break;
    case ft::u32:
    case ft::u32_unknown:
      if (left < 4) return false;
      v = f.type == ft::u32_unknown && get_u32(p) == UINT32_MAX ? "unknown" : std::to_string(get_u32(p));
      used = 4;
      break;
    case ft::pos:
      if (left < 4) return false;
      // The cast restores the sign: 0xFFFFFFFF is printed as -1, not 4294967295.
      v = static_cast<int32_t>(get_u32(p)) == unknown_position ? "unknown"
                                                               : std::to_string(static_cast<int32_t>(get_u32(p)));
      used = 4;
      break;
    case ft::f32: {
      if (left < 4) return false;
      const uint32_t u = get_u32(p);
      float x;
      std::memcpy(&x, &u, 4);
      v = u == unknown_float_bits ? "unknown" : float_text(x);
      used = 4;
      break;
    }
    case ft::text:
    case ft::raw:
      if (left < static_cast<std::size_t>(f.width)) return false;
      v = quoted(p, f.width);
      used = f.width;
      break;
    case ft::cstr: {
      // The search stops at the end of the data, so a string with no NUL makes the record
      // undecodable instead of being read beyond it. For "AB" and its NUL, len is 2 and used is 3.
      const void* nul = std::memchr(p, 0, left);
      if (nul == nullptr) return false;
      const std::size_t len = static_cast<const uint8_t*>(nul) - p;
      v = quoted(p, len);
      used = len + 1;
      break;
    }
    case ft::colour5:
      if (left < 1) return false;
      v = std::to_string(p[0] & 0x1F);
      used = 0;  // the display bits of the same byte follow
      break;
    case ft::display2:
      if (left < 1) return false;
      // Reads the byte colour5 left in place: 0x5F gives display 2 here, after colour 31. Only now
      // is the byte counted as used.
      v = std::to_string((p[0] >> 5) & 0x03);
      used = 1;
      break;
  }
  *line += " ";
  *line += f.name;
  *line += "=" + v;
  *at += used;
  return true;
}

// Where a profile has a tag string, the layout numbers after it must agree with it: A201 D202 D109
// D210 goes with 201, 202, 109, 210. A 0 stands for a layout the unit does not have. The other
// record layout numbers need a row in layout_table, or their packets are reported as undecoded.
const unit_profile profiles[] = {
    {"gps12", 77, 260, "GPS 12 Software Version 2.60", nullptr, {100, 200, 201, 100, 0, 300, 0, 300, 400}},
    {"gps12xl", 77, 460, "GPS 12XL Software Version 4.60", nullptr, {103, 200, 201, 103, 0, 300, 0, 300, 403}},
    {"gps3", 72, 250, "GPS III Software Version 2.50", nullptr, {104, 200, 201, 104, 0, 300, 0, 300, 0}},
    {"gpsmap220", 29, 400, "GPSMAP 220 Software Version 4.00", nullptr, {102, 200, 201, 102, 0, 300, 0, 300, 102}},
    {"etrex-vista", 169, 360, "eTrex Vista Software Version 3.60",
     "P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A500 D501 A600 D600 A700 D700 A800 D800",
     {108, 201, 202, 108, 210, 301, 310, 301, 0}},
    {"gpsv", 155, 270, "GPS V Software Version 2.70",
     "P000 L001 A010 A100 D109 A201 D202 D109 D210 A301 D310 D301 A400 D109 A500 D501 A600 D600 A700 D700 A800 D800",
     {109, 201, 202, 109, 210, 301, 310, 301, 109}},
    {"etrex-venture-hc", 694, 280, "eTrex Venture HC Software Version 2.80",
     "P000 L001 A010 A100 D110 A201 D202 D110 D210 A301 D312 D302 A500 D501 A600 D600 A700 D700 A800 D800",
     {110, 201, 202, 110, 210, 301, 312, 302, 0}},
    {"forerunner", 484, 250, "Forerunner 305 Software Version 2.50",
     "P000 L001 A010 A100 D110 A201 D202 D110 D210 A302 D311 D304 A500 D501 A600 D600 A700 D700 A800 D800",
     {110, 201, 202, 110, 210, 302, 311, 304, 0}},
};

}  // namespace

// The match is exact, including case. Returns nullptr for an unknown name, otherwise a pointer
// into the static array.
const unit_profile* find_profile(const std::string& name) {
  for (const unit_profile& p : profiles)
    if (name == p.name) return &p;
  return nullptr;
}

std::string profile_names() {
  std::string s;
  for (const unit_profile& p : profiles) s += (s.empty() ? "" : " ") + std::string(p.name);
  return s;
}

// These words appear in the decoded lines and the error messages, so changing one changes the
// program's output.
const char* kind_word(record_kind k) {
  switch (k) {
    case record_kind::waypoint: return "waypoint";
    case record_kind::route_header: return "route_header";
    case record_kind::route_waypoint: return "route_waypoint";
    case record_kind::route_link: return "route_link";
    case record_kind::track_header: return "track_header";
    case record_kind::track: return "track";
    case record_kind::proximity: return "proximity";
  }
  return "?";
}

bool layout_known(record_kind k, int layout) { return find_layout(k, layout) != nullptr; }

// Looks through all the layouts of the kind, not just the one in use: "heart" is known for a track
// even where D300 has no such field. It tells a misspelt name from one that merely does not apply.
bool field_known(record_kind k, const std::string& name) {
  for (const layout_entry& e : layout_table())
    if (e.kind == k)
      for (const field_def& f : e.fields)
        if (name == f.name) return true;
  return false;
}

// Looks up the layout's own fields in values, so a name the layout lacks is ignored without an
// error, and a missing one takes its fallback. The record is built in a local buffer, leaving *out
// untouched on failure.
bool encode_record(record_kind k, int layout, const field_values& values, bytes* out, std::string* error) {
  const layout_entry* e = find_layout(k, layout);
  if (e == nullptr) {
    *error = std::string("no ") + kind_word(k) + " layout D" + std::to_string(layout);
    return false;
  }
  bytes b;
  for (const field_def& f : e->fields) {
    auto it = values.find(f.name);
    // Only the raw fallback is unescaped; a supplied value is taken as the bytes themselves.
    // Unescaping it here as well would corrupt data that happens to contain a backslash and an x.
    const std::string v = it != values.end() ? it->second : f.type == ft::raw ? unescape(f.fallback) : f.fallback;
    if (!encode_field(f, v, &b, error)) return false;
  }
  // Reached through the variable-length strings. D108 has 48 fixed bytes and 6 NULs, which leaves
  // 201 characters for its six strings together.
  if (b.size() > 255) {
    *error = std::string(kind_word(k)) + " of " + std::to_string(b.size()) + " bytes in D" + std::to_string(layout) +
             ": a packet holds at most 255";
    return false;
  }
  *out = b;
  return true;
}

std::string decode_record(record_kind k, int layout, const bytes& data) {
  const std::string head = std::string(kind_word(k)) + " D" + std::to_string(layout);
  const layout_entry* e = find_layout(k, layout);
  // Prepared in advance because a field that does not fit discards the partly built line, so a
  // short record never appears half decoded. The size is given instead.
  const std::string undecoded = "undecoded " + head + " size=" + std::to_string(data.size());
  if (e == nullptr) return undecoded;
  std::string line = "decoded " + head;
  std::size_t at = 0;
  for (const field_def& f : e->fields)
    if (!decode_field(f, data, &at, &line)) return undecoded;
  // Extra bytes are shown, not treated as a failure. D300 takes 13 bytes: 12 give an undecoded
  // line, and 14 decode with one trailing byte.
  if (at < data.size()) line += " trailing=" + quoted(data.data() + at, data.size() - at);
  return line;
}

// An empty result means there is nothing to print. Kinds a unit may lack are tested for layout 0
// first; route headers, route waypoints and track points are not, so a 0 there gives an
// "undecoded" line naming D0.
std::string decode_packet(const layout_set& l, const packet& p) {
  switch (p.id) {
    case pid_waypoint: return l.waypoint ? decode_record(record_kind::waypoint, l.waypoint, p.data) : "";
    case pid_route_header: return decode_record(record_kind::route_header, l.route_header, p.data);
    case pid_route_waypoint: return decode_record(record_kind::route_waypoint, l.route_waypoint, p.data);
    case pid_route_link: return l.route_link ? decode_record(record_kind::route_link, l.route_link, p.data) : "";
    case pid_track_header:
      return l.track_header ? decode_record(record_kind::track_header, l.track_header, p.data) : "";
    case pid_track: return decode_record(record_kind::track, l.track_point, p.data);
    case pid_proximity: return l.proximity ? decode_record(record_kind::proximity, l.proximity, p.data) : "";
    default: return "";
  }
}

std::string float_text(float f) {
  // The shortest of the forms that read back exactly: "10", not "1e+01".
  std::string best;
  char buf[48];
  // Nine significant digits are enough for any finite single to read back exactly. For 10, one
  // digit gives "1e+01" and two give "10", which is shorter and replaces it; on equal length the
  // earlier form stays.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f && (best.empty() || std::strlen(buf) < best.size())) best = buf;
  }
  // A NaN is unequal even to itself, so no form passes the test and the last text printed is
  // returned.
  return best.empty() ? std::string(buf) : best;
}

}  // namespace gpssim

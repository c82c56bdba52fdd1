/*
 * Builds the data a simulated receiver serves: a fixture of already encoded binary records, filled
 * from a text file or by one of two built-in generators. load_fixture takes the file line by line,
 * splits each line into words and hands them either to a parser for fixed layouts and raw bytes,
 * or to one that encodes named fields with the layouts in force at that line. Order therefore
 * matters: a profile or layouts line changes the encoding of later lines only, and route waypoints
 * and links join the route begun last. Parsers report failure by returning false with a message,
 * to which load_fixture adds path and line number.
 */
#include "fixture.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace gpssim {

namespace {

// Always adds exactly width bytes: shorter text is filled up with spaces, longer text is cut
// without notice, so parsers check the length first. "WP1" at width 6 becomes "WP1" and three
// spaces.
void put_text(bytes& b, const std::string& s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : ' ');
}

void put_f32(bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put_u32(b, u);
}

// Sends the low byte first whatever the host's byte order. 1.0 has the bits 0x3FF0000000000000 and
// becomes six zero bytes, then F0 and 3F.
void put_f64(bytes& b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Each tag turns into its letter and a 16-bit number. The number is read in base 10, so the
// leading zero of "A010" does not make it octal: it is 10. On a bad tag the result is empty and
// *error is set; an empty tag list also gives an empty result, so callers must look at *error.
bytes protocol_array(const std::vector<std::string>& tags, std::string* error) {
  bytes b;
  for (const std::string& t : tags) {
    char* end = nullptr;
    // For a tag shorter than two characters end stays null; the size test that opens the next
    // condition keeps it from being dereferenced.
    const long n = t.size() >= 2 ? std::strtol(t.c_str() + 1, &end, 10) : -1;
    if (t.size() < 2 || std::strchr("PLAD", t[0]) == nullptr || *end != '\0' || n < 0 || n > 65535) {
      *error = "bad protocol tag \"" + t + "\" (a letter P, L, A or D and a number)";
      return {};
    }
    b.push_back(static_cast<uint8_t>(t[0]));
    put_u16(b, static_cast<uint16_t>(n));
  }
  return b;
}

// Reads a quoted string starting after its opening quote at line[*i]; the
// escapes \xNN \\ \" \n \r \t \0.
bool quoted_part(const std::string& line, std::size_t* i, std::string* w, std::string* error) {
  // *i always points at the next unread character, so on success it stands just past the closing
  // quote and the caller goes on from there.
  while (*i < line.size()) {
    char c = line[(*i)++];
    if (c == '"') return true;
    if (c != '\\') { *w += c; continue; }
    // A backslash as the line's last character has nothing to escape; leaving the loop reports it
    // as an unclosed string.
    if (*i >= line.size()) break;
    char e = line[(*i)++];
    switch (e) {
      case 'x': {
        // Exactly two digits are taken, so \x414 is the byte 0x41 followed by the character 4.
        if (*i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[*i])) ||
            !std::isxdigit(static_cast<unsigned char>(line[*i + 1]))) {
          *error = "\\x needs two hex digits";
          return false;
        }
        *w += static_cast<char>(std::strtol(line.substr(*i, 2).c_str(), nullptr, 16));
        *i += 2;
        break;
      }
      case 'n': *w += '\n'; break;
      case 'r': *w += '\r'; break;
      case 't': *w += '\t'; break;
      // Appends a real zero byte, which std::string can hold; binary records depend on it. No
      // octal digits follow: \012 is a zero byte, then "12".
      case '0': *w += '\0'; break;
      case '\\': *w += '\\'; break;
      case '"': *w += '"'; break;
      default: *error = std::string("unknown escape \\") + e; return false;
    }
  }
  *error = "string without its closing quote";
  return false;
}

// Splits a fixture line into words; a word in double quotes keeps its
// spaces and takes the escapes.  With key_values, a word of the form
// key="..." also takes a quoted value (the lines of named fields); other
// lines keep a quote inside a word as it is.
bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error,
                 bool key_values = false) {
  std::size_t i = 0;
  while (i < line.size()) {
    // A carriage return counts as a blank, so a file with CRLF line ends gives the same words.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
    std::string w;
    // A quoted word is kept even when empty, so "" still fills its place among the values. The
    // closing quote ends the word, with or without a blank after it.
    if (line[i] == '"') {
      ++i;
      if (!quoted_part(line, &i, &w, error)) return false;
      words->push_back(w);
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        // Only a quote straight after '=' opens a value, so ident="A B" becomes the single word
        // ident=A B. Without key_values the same text would be split at the space, with the quotes
        // left in.
        if (key_values && line[i] == '"' && !w.empty() && w.back() == '=') {
          ++i;
          if (!quoted_part(line, &i, &w, error)) return false;
          continue;
        }
        w += line[i++];
      }
      words->push_back(w);
    }
  }
  return true;
}

// Accepts lo and hi themselves. Base 0 means that 0x1F is 31 and 010 is octal 8. Overflow,
// trailing characters and empty text all fail, and *out is written only on success.
bool to_long(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A float given as a decimal ("1852", "555.6") or as its bit pattern
// ("0x44e78000").
bool to_float(const std::string& s, float* out) {
  // Must come before strtof, which accepts hexadecimal too and would read 0x44e78000 as the number
  // 1156022272, not as the bits of 1852.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    long long bits;
    if (!to_long(s, 0, 0xFFFFFFFFLL, &bits)) return false;
    const uint32_t u = static_cast<uint32_t>(bits);
    std::memcpy(out, &u, 4);
    return true;
  }
  // strtof's result is stored before the text is judged, so *out counts only when true is
  // returned. Empty text needs its own test, because end then also points at a terminating zero.
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && *end == '\0';
}

// A 0x word is the bit pattern of the double unless it holds a 'p' or a '.', which mark a
// hexadecimal float for strtod. Thus 0x4020000000000000 and 0x1p3 both give 8.
bool to_double(const std::string& s, double* out) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && s.find('p') == std::string::npos &&
      s.find('.') == std::string::npos) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long bits = std::strtoull(s.c_str(), &end, 16);
    if (errno != 0 || *end != '\0') return false;
    std::memcpy(out, &bits, 8);
    return true;
  }
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0';
}

// "ID" LAT LON TIME "COMMENT" from words[first..first+4].
bool waypoint_from(const std::vector<std::string>& w, std::size_t first, bytes* out, std::string* error) {
  long long lat, lon, time;
  if (w.size() < first + 5) { *error = "needs identifier, latitude, longitude, time and comment"; return false; }
  // The text lengths are refused here because put_text would silently cut them to the field's
  // width.
  if (w[first].size() > 6) { *error = "identifier longer than 6 characters"; return false; }
  if (w[first + 4].size() > 40) { *error = "comment longer than 40 characters"; return false; }
  // 2^31 semicircles are 180 degrees. The bounds are those of a signed number, so a western or
  // southern place needs a minus sign: 0xC0000000 is out of range, -0x40000000 is -90 degrees.
  if (!to_long(w[first + 1], INT32_MIN, INT32_MAX, &lat) || !to_long(w[first + 2], INT32_MIN, INT32_MAX, &lon)) {
    *error = "latitude and longitude are whole semicircles (signed 32-bit)";
    return false;
  }
  if (!to_long(w[first + 3], 0, UINT32_MAX, &time)) { *error = "time is unsigned 32-bit seconds"; return false; }
  *out = waypoint_record(w[first], static_cast<int32_t>(lat), static_cast<int32_t>(lon),
                         static_cast<uint32_t>(time), w[first + 4]);
  return true;
}

// Keeps zero bytes and bytes above 0x7F as they are, since it goes by the string's length and not
// by a terminator.
bytes raw_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Expects at least the keyword in w and an empty *error, both of which load_fixture provides.
// Single values such as product and clock are replaced by a later line, while records are appended
// in file order. A failing line may leave f half changed; load_fixture then discards it.
bool parse_line(const std::vector<std::string>& w, fixture* f, std::string* error) {
  const std::string& key = w[0];
  // n does not count the keyword, so need(3) wants four words.
  auto need = [&](std::size_t n) {
    if (w.size() == n + 1) return true;
    *error = key + " takes " + std::to_string(n) + " value(s)";
    return false;
  };
  long long a, b, c, d, e, g;
  if (key == "product") {
    if (!need(3)) return false;
    if (!to_long(w[1], 0, 65535, &a) || !to_long(w[2], 0, 65535, &b)) {
      *error = "product number and software version are 16-bit numbers";
      return false;
    }
    // Cleared first because default_fixture has already put a product here. The description goes
    // in as written: a closing zero has to be in the string as \0, whereas apply_profile adds it
    // by itself.
    f->product.clear();
    put_u16(f->product, static_cast<uint16_t>(a));
    put_u16(f->product, static_cast<uint16_t>(b));
    f->product.insert(f->product.end(), w[3].begin(), w[3].end());
    return true;
  }
  if (key == "raw_product") {
    if (!need(1)) return false;
    f->product = raw_bytes(w[1]);
    return true;
  }
  if (key == "protocols") {
    f->protocols = protocol_array({w.begin() + 1, w.end()}, error);
    // protocol_array reports failure only through *error, which is why it must be empty on entry.
    // The keyword without tags is accepted and gives a present but empty array.
    f->has_protocols = error->empty();
    return f->has_protocols;
  }
  if (key == "version") {
    if (!need(1)) return false;
    f->version = raw_bytes(w[1]);
    f->has_version = true;
    return true;
  }
  if (key == "waypoint" || key == "route_waypoint") {
    bytes rec;
    if (!waypoint_from(w, 1, &rec, error)) return false;
    // Eight words are the keyword, the five waypoint values, "extra" and its bytes; six are the
    // same without the extra. The extra bytes follow the 58 of waypoint_record.
    if (w.size() == 8 && w[6] == "extra") {
      rec.insert(rec.end(), w[7].begin(), w[7].end());
    } else if (w.size() != 6) {
      *error = key + " takes \"ID\" LAT LON TIME \"COMMENT\" [extra \"BYTES\"]";
      return false;
    }
    if (key == "waypoint") {
      f->waypoints.push_back(rec);
    } else {
      if (f->routes.empty()) { *error = "route_waypoint before any route"; return false; }
      f->routes.back().waypoints.push_back(rec);
    }
    return true;
  }
  if (key == "raw_clock") {
    if (!need(1)) return false;
    f->clock = raw_bytes(w[1]);
    if (f->clock.size() > 255) { *error = "a packet holds at most 255 data bytes"; return false; }
    f->has_clock = true;
    return true;
  }
  if (key == "raw_waypoint" || key == "raw_route_waypoint" || key == "raw_track" || key == "raw_proximity" ||
      key == "raw_route" || key == "raw_route_link" || key == "raw_track_header") {
    // These keywords share one check of the length; the tests after it pick the list the record
    // goes to.
    if (!need(1)) return false;
    const bytes rec = raw_bytes(w[1]);
    if (rec.size() > 255) { *error = "a packet holds at most 255 data bytes"; return false; }
    if (key == "raw_waypoint") f->waypoints.push_back(rec);
    if (key == "raw_track") f->tracks.push_back({pid_track, rec});
    if (key == "raw_proximity") f->proximity.push_back(rec);
    // Opens a route with the given header and no waypoints; the raw_route_waypoint and
    // raw_route_link lines after it fill it.
    if (key == "raw_route") f->routes.push_back({rec, {}, {}});
    if (key == "raw_route_waypoint") {
      if (f->routes.empty()) { *error = "raw_route_waypoint before any route"; return false; }
      f->routes.back().waypoints.push_back(rec);
    }
    if (key == "raw_track_header") f->tracks.push_back({pid_track_header, rec});
    if (key == "raw_route_link") {
      // The link goes after the route waypoint before it: links[i - 1]
      // is sent between waypoints i - 1 and i.
      if (f->routes.empty() || f->routes.back().waypoints.empty()) {
        *error = "raw_route_link before any route waypoint";
        return false;
      }
      route_entry& r = f->routes.back();
      // After two waypoints one link must already be there (1 + 1 = 2) before the route's second
      // link fits. A second link after the same waypoint, or a link after one was left out
      // earlier, breaks the equality and is refused.
      if (r.links.size() + 1 != r.waypoints.size()) {
        *error = "raw_route_link takes one link after each route waypoint but the last";
        return false;
      }
      r.links.push_back(rec);
    }
    return true;
  }
  if (key == "route") {
    if (w.size() != 2 && w.size() != 3) { *error = "route takes NUMBER [\"COMMENT\"]"; return false; }
    if (!to_long(w[1], 0, 255, &a)) { *error = "route number is 0 to 255"; return false; }
    route_entry r;
    r.header.push_back(static_cast<uint8_t>(a));
    // Without a comment the header is the number byte alone; with one it is 21 bytes, the comment
    // padded to 20.
    if (w.size() == 3) {
      if (w[2].size() > 20) { *error = "route comment longer than 20 characters"; return false; }
      put_text(r.header, w[2], 20);
    }
    f->routes.push_back(r);
    return true;
  }
  if (key == "track") {
    if (!need(4)) return false;
    if (!to_long(w[1], INT32_MIN, INT32_MAX, &a) || !to_long(w[2], INT32_MIN, INT32_MAX, &b) ||
        !to_long(w[3], 0, UINT32_MAX, &c) || !to_long(w[4], 0, 255, &d)) {
      *error = "track takes LAT LON (semicircles) TIME NEW (0 to 255)";
      return false;
    }
    f->tracks.push_back({pid_track, track_record(static_cast<int32_t>(a), static_cast<int32_t>(b),
                                                 static_cast<uint32_t>(c), static_cast<uint8_t>(d))});
    return true;
  }
  if (key == "proximity") {
    bytes rec;
    float dist;
    // With a wrong word count waypoint_from is not run and *error is still empty, so the general
    // message is used; otherwise its more exact message is kept.
    if (w.size() != 7 || !waypoint_from(w, 1, &rec, error)) {
      if (error->empty()) *error = "proximity takes \"ID\" LAT LON TIME \"COMMENT\" DISTANCE";
      return false;
    }
    if (!to_float(w[6], &dist)) { *error = "distance is a decimal or 0x bit pattern of a float"; return false; }
    // The distance follows the 58 waypoint bytes, which makes a record of 62.
    put_f32(rec, dist);
    f->proximity.push_back(rec);
    return true;
  }
  if (key == "clock") {
    if (!need(6)) return false;
    // The limits are the widths of the fields, not those of a calendar: month 13 or hour 99 is
    // encoded as given.
    if (!to_long(w[1], 0, 255, &a) || !to_long(w[2], 0, 255, &b) || !to_long(w[3], 0, 65535, &c) ||
        !to_long(w[4], 0, 65535, &d) || !to_long(w[5], 0, 255, &e) || !to_long(w[6], 0, 255, &g)) {
      *error = "clock takes MONTH DAY YEAR HOUR MINUTE SECOND";
      return false;
    }
    f->clock = clock_record(int(a), int(b), int(c), int(d), int(e), int(g));
    f->has_clock = true;
    return true;
  }
  if (key == "position") {
    double lat, lon;
    if (!need(2)) return false;
    if (!to_double(w[1], &lat) || !to_double(w[2], &lon)) {
      *error = "position takes LAT LON in radians (decimal, or 0x and 16 hex digits of the double)";
      return false;
    }
    f->positions.push_back(position_record(lat, lon));
    return true;
  }
  if (key == "pvt") {
    // LAT LON (degrees) ALT MSL_HGHT EAST NORTH UP FIX TOW DAYS LEAP
    if (!need(11)) return false;
    // v[0] to v[6] take words 1 to 7, LAT to UP. FIX, word 8, is a whole number and kept apart, so
    // TOW, word 9, lands in v[7].
    double v[9];
    long long fix, days, leap;
    for (int i = 0; i < 7; ++i) {
      if (!to_double(w[1 + i], &v[i])) { *error = "pvt takes decimal numbers"; return false; }
    }
    if (!to_long(w[8], 0, 65535, &fix) || !to_double(w[9], &v[7]) || !to_long(w[10], 0, UINT32_MAX, &days) ||
        !to_long(w[11], INT16_MIN, INT16_MAX, &leap)) {
      *error = "pvt takes LAT LON ALT MSL_HGHT EAST NORTH UP FIX TOW DAYS LEAP";
      return false;
    }
    f->pvt.push_back(pvt_record(v[0], v[1], float(v[2]), float(v[3]), float(v[4]), float(v[5]), float(v[6]),
                                uint16_t(fix), v[7], uint32_t(days), int16_t(leap)));
    return true;
  }
  if (key == "satellite") {
    // SVID SNR ELEVATION AZIMUTH STATUS: one channel of the satellite record
    if (!need(5) || !to_long(w[1], 0, 255, &a) || !to_long(w[2], INT16_MIN, 65535, &b) ||
        !to_long(w[3], 0, 255, &c) || !to_long(w[4], 0, 65535, &d) || !to_long(w[5], 0, 255, &e)) {
      *error = "satellite takes SVID SNR ELEVATION AZIMUTH STATUS";
      return false;
    }
    // Each line adds seven bytes (1 + 2 + 1 + 2 + 1) to one shared record, so the order of the
    // lines is the order of the channels.
    f->satellites.push_back(uint8_t(a));
    // SNR may be written signed or unsigned, as both end in the same 16 bits: -1 and 65535 both
    // give 0xFFFF.
    put_u16(f->satellites, uint16_t(b));
    f->satellites.push_back(uint8_t(c));
    put_u16(f->satellites, uint16_t(d));
    f->satellites.push_back(uint8_t(e));
    return true;
  }
  if (key == "unasked_positions") {
    if (!need(1) || !to_long(w[1], 0, 65535, &a)) { *error = "unasked_positions takes a command number"; return false; }
    f->unasked_positions_command = int(a);
    return true;
  }
  if (key == "count") {
    if (!need(2) || !to_long(w[1], 0, 65535, &a) || !to_long(w[2], 0, 65535, &b)) {
      *error = "count takes COMMAND N";
      return false;
    }
    // A second line for the same command replaces the first.
    f->count_override[int(a)] = int(b);
    return true;
  }
  *error = "unknown keyword \"" + key + "\"";
  return false;
}

// The lines of named fields, encoded into the layouts in force when they
// are read.
const std::set<std::string> named_keywords = {"profile", "layouts", "wpt",   "rte",         "rte_wpt",
                                              "rte_link", "trk",    "trkpt", "prx",         "rate_change",
                                              "rate_confirm"};

// What one named line leaves behind for later ones. load_fixture makes a new one for each file.
struct parse_state {
  // Set when the caller of load_fixture chose the profile; the file's own profile lines then have
  // no effect.
  bool profile_forced = false;
  int tracks_begun = 0;      // trk lines so far
  bool track_start = true;   // the next trkpt begins a track
  bool link_pending = false; // a rte_link line waits for the next rte_wpt
  // Not cleared after use, so it means something only while link_pending is set.
  field_values link;
};

// key=value words from w[first] on, each key a field of the kind.
bool named_values(const std::vector<std::string>& w, std::size_t first, record_kind kind, field_values* v,
                  std::string* error) {
  for (std::size_t i = first; i < w.size(); ++i) {
    // The first '=' divides the word, so a value may contain more of them, and may be empty; a key
    // may not.
    const std::size_t eq = w[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "\"" + w[i] + "\" is not key=value";
      return false;
    }
    std::string key = w[i].substr(0, eq);
    // Both spellings are stored under one key, so the later of color= and colour= on a line wins.
    if (key == "color") key = "colour";
    // Asks whether any layout of this kind has the field, not whether the one in force has it; the
    // layout itself comes in only with encode_record.
    if (!field_known(kind, key)) {
      *error = std::string("no ") + kind_word(kind) + " layout has a field \"" + key + "\"";
      return false;
    }
    (*v)[key] = w[i].substr(eq + 1);
  }
  return true;
}

// The letter is optional and may be small: "D108", "d108" and "108" all give 108. to_long reads
// the rest in base 0, so a leading zero would make it octal.
bool layout_number(const std::string& s, char letter, int* out) {
  long long n;
  std::string digits = s;
  if (!digits.empty() && (digits[0] == letter || digits[0] == std::tolower(letter))) digits = digits.substr(1);
  if (!to_long(digits, 0, 65535, &n)) return false;
  *out = int(n);
  return true;
}

bool parse_layouts(const std::vector<std::string>& w, fixture* f, std::string* error) {
  layout_set& l = f->layouts;
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::size_t eq = w[i].find('=');
    // A word without '=' gets an empty value, which no branch below accepts, so it ends in an
    // error whether or not its key is known.
    const std::string key = eq == std::string::npos ? w[i] : w[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    struct slot { const char* key; int* target; record_kind kind; };
    const slot slots[] = {{"waypoint", &l.waypoint, record_kind::waypoint},
                          {"route_header", &l.route_header, record_kind::route_header},
                          {"route_waypoint", &l.route_waypoint, record_kind::route_waypoint},
                          {"route_link", &l.route_link, record_kind::route_link},
                          {"track_header", &l.track_header, record_kind::track_header},
                          {"track_point", &l.track_point, record_kind::track},
                          {"proximity", &l.proximity, record_kind::proximity}};
    bool done = false;
    for (const slot& s : slots) {
      if (key != s.key) continue;
      int n = 0;
      // "none" is stored as 0, which parse_named_line tests before it encodes these three optional
      // kinds. For the other kinds it falls through to layout_number and is refused.
      if (value == "none" && (s.kind == record_kind::proximity || s.kind == record_kind::track_header ||
                              s.kind == record_kind::route_link)) {
        n = 0;
      } else if (!layout_number(value, 'D', &n) || !layout_known(s.kind, n)) {
        *error = "layouts: no " + std::string(kind_word(s.kind)) + " layout \"" + value + "\"";
        return false;
      }
      *s.target = n;
      done = true;
    }
    // These two keys choose a transfer protocol, not a record layout, hence the letter A. The
    // choice decides later whether route links (201) and track headers (not 300) are put in.
    if (key == "route" || key == "track") {
      int n = 0;
      const bool route = key == "route";
      if (!layout_number(value, 'A', &n) || (route ? (n != 200 && n != 201) : (n < 300 || n > 302))) {
        *error = "layouts: " + key + " takes " + (route ? "A200 or A201" : "A300, A301 or A302");
        return false;
      }
      (route ? l.route_protocol : l.track_protocol) = n;
      done = true;
    }
    if (!done) {
      *error = "layouts: unknown key \"" + key + "\"";
      return false;
    }
  }
  f->decode = true;
  return true;
}

// "NAME" LAT LON key=value... into values.
bool place_values(const std::vector<std::string>& w, record_kind kind, field_values* v, std::string* error) {
  // Keyword, name, latitude and longitude are the least there can be.
  if (w.size() < 4) {
    *error = w[0] + " takes \"NAME\" LAT LON [key=value...]";
    return false;
  }
  (*v)["ident"] = w[1];
  (*v)["lat"] = w[2];
  (*v)["lon"] = w[3];
  // The key=value words are stored last, so one that names ident, lat or lon replaces the value
  // given by position.
  return named_values(w, 4, kind, v, error);
}

bool parse_named_line(const std::vector<std::string>& w, fixture* f, parse_state* st, std::string* error) {
  const std::string& key = w[0];
  const layout_set& l = f->layouts;
  long long n;
  if (key == "profile") {
    if (w.size() != 2) { *error = "profile takes a NAME"; return false; }
    const unit_profile* p = find_profile(w[1]);
    if (p == nullptr) { *error = "no profile \"" + w[1] + "\" (there are: " + profile_names() + ")"; return false; }
    // With a forced profile the name must still be a known one, but the forced profile stays. A
    // layouts line is applied in either case.
    if (!st->profile_forced) apply_profile(*p, f);
    return true;
  }
  if (key == "layouts") return parse_layouts(w, f, error);
  if (key == "rate_change") {
    f->rate_given = true;
    if (w.size() == 2 && w[1] == "ignore") { f->rate = rate_mode::ignore; return true; }
    if (w.size() == 2 && w[1] == "refuse") { f->rate = rate_mode::refuse; return true; }
    if ((w.size() == 2 || w.size() == 3) && w[1] == "accept") {
      f->rate = rate_mode::accept;
      // The highest rate when accept is given without MAX.
      f->rate_max = 115200;
      if (w.size() == 3) {
        if (!to_long(w[2], 300, 4000000, &n)) { *error = "rate_change accept takes a highest rate, 300 or more"; return false; }
        f->rate_max = long(n);
      }
      return true;
    }
    *error = "rate_change takes accept [MAX], refuse or ignore";
    return false;
  }
  if (key == "rate_confirm") {
    if (w.size() != 2 || !to_long(w[1], 0, 600000, &n)) { *error = "rate_confirm takes milliseconds"; return false; }
    f->rate_confirm_ms = int(n);
    return true;
  }
  field_values v;
  bytes rec;
  if (key == "wpt") {
    if (!place_values(w, record_kind::waypoint, &v, error) ||
        !encode_record(record_kind::waypoint, l.waypoint, v, &rec, error))
      return false;
    f->waypoints.push_back(rec);
    return true;
  }
  if (key == "prx") {
    if (!place_values(w, record_kind::proximity, &v, error)) return false;
    // The line's form is checked before it is dropped, and dropping it counts as success: one
    // fixture file loads under layouts with and without proximity records.
    if (l.proximity == 0) return true;  // the unit keeps no proximity waypoints
    if (!encode_record(record_kind::proximity, l.proximity, v, &rec, error)) return false;
    f->proximity.push_back(rec);
    return true;
  }
  if (key == "rte") {
    if (w.size() != 2 && w.size() != 3) { *error = "rte takes NUMBER [\"NAME\"]"; return false; }
    if (!to_long(w[1], 0, 255, &n)) { *error = "route number is 0 to 255"; return false; }
    // Number, comment and ident are all supplied, and encode_record works from them and the layout
    // number. Without a name, route 7 gets an empty comment and the ident "7".
    v["number"] = std::to_string(n);
    v["comment"] = w.size() == 3 ? w[2] : "";
    v["ident"] = w.size() == 3 ? w[2] : std::to_string(n);
    route_entry r;
    if (!encode_record(record_kind::route_header, l.route_header, v, &r.header, error)) return false;
    f->routes.push_back(r);
    // A link left waiting at the end of the previous route must not slip into this one.
    st->link_pending = false;
    return true;
  }
  if (key == "rte_link") {
    if (!named_values(w, 1, record_kind::route_link, &v, error)) return false;
    // Only held here, since a link is stored when the waypoint after it arrives. A second rte_link
    // before that waypoint replaces the first.
    st->link = v;
    st->link_pending = true;
    return true;
  }
  if (key == "rte_wpt") {
    if (f->routes.empty()) { *error = "rte_wpt before any rte"; return false; }
    if (!place_values(w, record_kind::route_waypoint, &v, error) ||
        !encode_record(record_kind::route_waypoint, l.route_waypoint, v, &rec, error))
      return false;
    route_entry& r = f->routes.back();
    // Links stand between waypoints, so the first waypoint adds none and three waypoints get two
    // links. Where no rte_link line came before, a link is still encoded, from no fields at all,
    // which keeps links one fewer than waypoints.
    if (!r.waypoints.empty() && l.route_protocol == 201 && l.route_link != 0) {
      bytes link;
      if (!encode_record(record_kind::route_link, l.route_link, st->link_pending ? st->link : field_values{}, &link,
                         error))
        return false;
      r.links.push_back(link);
    }
    // Cleared even when no link was stored; otherwise an rte_link before a route's first waypoint
    // would turn up before its second.
    st->link_pending = false;
    r.waypoints.push_back(rec);
    return true;
  }
  if (key == "trk") {
    std::size_t first = 1;
    // The name is optional and told apart by having no '=', so a name that contains one is read as
    // a field.
    if (w.size() >= 2 && w[1].find('=') == std::string::npos) {
      v["ident"] = w[1];
      first = 2;
    }
    // Tracks count from 0. Stored before the named fields, so an index= on the line wins, and
    // counted even when no header record is sent.
    v["index"] = std::to_string(st->tracks_begun);
    if (!named_values(w, first, record_kind::track_header, &v, error)) return false;
    ++st->tracks_begun;
    st->track_start = true;
    // Where no header can be sent the trk line still has its effect through track_start, which
    // marks the next point as new.
    if (l.track_protocol != 300 && l.track_header != 0) {
      if (!encode_record(record_kind::track_header, l.track_header, v, &rec, error)) return false;
      f->tracks.push_back({pid_track_header, rec});
    }
    return true;
  }
  if (key == "trkpt") {
    if (w.size() < 3) { *error = "trkpt takes LAT LON [key=value...]"; return false; }
    v["lat"] = w[1];
    v["lon"] = w[2];
    // The first point after a trk line, or of the file, gets 1 and those after it 0; a new= on the
    // line overrides this.
    v["new"] = st->track_start ? "1" : "0";
    if (!named_values(w, 3, record_kind::track, &v, error) ||
        !encode_record(record_kind::track, l.track_point, v, &rec, error))
      return false;
    st->track_start = false;
    f->tracks.push_back({pid_track, rec});
    return true;
  }
  *error = "unknown keyword \"" + key + "\"";
  return false;
}

}  // namespace

// Replaces product, protocols and layouts as a whole but leaves records already encoded as they
// are. A layouts line must therefore come after the profile line it adjusts, or its changes are
// lost.
void apply_profile(const unit_profile& p, fixture* f) {
  f->product.clear();
  put_u16(f->product, p.product);
  put_u16(f->product, p.version);
  f->product.insert(f->product.end(), p.description, p.description + std::strlen(p.description));
  f->product.push_back(0);
  // A profile with a null protocols string is a unit that has no protocol array; one left by an
  // earlier line is removed.
  f->has_protocols = p.protocols != nullptr;
  f->protocols.clear();
  if (p.protocols != nullptr) {
    std::vector<std::string> tags;
    std::istringstream in(p.protocols);
    for (std::string t; in >> t;) tags.push_back(t);
    std::string err;
    f->protocols = protocol_array(tags, &err);
  }
  f->layouts = p.layouts;
  f->decode = true;
  f->profile_name = p.name;
}

// 58 bytes: identifier 6, latitude, longitude and time 4 each, comment 40.
bytes waypoint_record(const std::string& ident, int32_t lat, int32_t lon, uint32_t time, const std::string& comment) {
  bytes b;
  put_text(b, ident, 6);
  put_u32(b, static_cast<uint32_t>(lat));
  put_u32(b, static_cast<uint32_t>(lon));
  put_u32(b, time);
  put_text(b, comment, 40);
  return b;
}

// 13 bytes: three 32-bit values and the flag that marks a track's first point.
bytes track_record(int32_t lat, int32_t lon, uint32_t time, uint8_t new_track) {
  bytes b;
  put_u32(b, static_cast<uint32_t>(lat));
  put_u32(b, static_cast<uint32_t>(lon));
  put_u32(b, time);
  b.push_back(new_track);
  return b;
}

// 8 bytes; the hour takes two of them, like the year, while the other fields take one.
bytes clock_record(int month, int day, int year, int hour, int minute, int second) {
  bytes b;
  b.push_back(static_cast<uint8_t>(month));
  b.push_back(static_cast<uint8_t>(day));
  put_u16(b, static_cast<uint16_t>(year));
  put_u16(b, static_cast<uint16_t>(hour));
  b.push_back(static_cast<uint8_t>(minute));
  b.push_back(static_cast<uint8_t>(second));
  return b;
}

// 64 bytes, in an order unlike that of the parameters: fix and time of week come before the
// position, msl_hght after the velocities. Degrees are turned into radians here, so callers must
// not convert first.
bytes pvt_record(double lat_deg, double lon_deg, float alt, float msl_hght, float east, float north, float up,
                 uint16_t fix, double tow, uint32_t wn_days, int16_t leap) {
  constexpr double pi = 3.14159265358979323846;
  bytes b;
  put_f32(b, alt);
  put_f32(b, 5.0f);   // epe
  put_f32(b, 4.0f);   // eph
  put_f32(b, 3.0f);   // epv
  put_u16(b, fix);
  put_f64(b, tow);
  put_f64(b, lat_deg * pi / 180.0);
  put_f64(b, lon_deg * pi / 180.0);
  put_f32(b, east);
  put_f32(b, north);
  put_f32(b, up);
  put_f32(b, msl_hght);
  put_u16(b, static_cast<uint16_t>(leap));
  put_u32(b, wn_days);
  return b;
}

bytes pvt_of_track_point(const bytes& d300) {
  // Only the position and time are read, so 12 of the 13 bytes are enough; a shorter record gives
  // an empty result.
  if (d300.size() < 12) return {};
  // The cast to int32_t brings the sign back: 0xC0000000 becomes -90 degrees, where the unsigned
  // value would give 270.
  const double lat = static_cast<int32_t>(get_u32(d300.data())) * (180.0 / 2147483648.0);
  const double lon = static_cast<int32_t>(get_u32(d300.data() + 4)) * (180.0 / 2147483648.0);
  const uint32_t time = get_u32(d300.data() + 8);  // seconds since 1989-12-31 UTC
  const int16_t leap = 18;
  // Added in 64 bits, as a time near the top of uint32_t would wrap around.
  const uint64_t gps = uint64_t{time} + leap;
  // Integer division cuts the days to whole weeks, and tow is the rest in seconds, 0 to 604799.
  // Time 224067787 gives gps 224067805, which is 2593 full days, so days is 2590 (370 weeks) and
  // tow 291805.
  const uint32_t days = static_cast<uint32_t>(gps / 86400 / 7 * 7);
  const double tow = static_cast<double>(gps - uint64_t{days} * 86400);
  return pvt_record(lat, lon, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3, tow, days, leap);
}

bytes position_record(double lat_rad, double lon_rad) {
  bytes b;
  put_f64(b, lat_rad);
  put_f64(b, lon_rad);
  return b;
}

// The starting point of load_fixture and both generators; it sets nothing but the product, so a
// file without a product or profile line still has one to report.
fixture default_fixture() {
  fixture f;
  const std::string text = "GPSSIM Software Version 1.00";
  put_u16(f.product, 99);
  put_u16(f.product, 100);
  f.product.insert(f.product.end(), text.begin(), text.end());
  f.product.push_back(0);
  return f;
}

bool load_fixture(const std::string& path, fixture* out, std::string* error, const std::string& forced_profile) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the fixture file";
    return false;
  }
  // All work is done on this local copy, so *out stays as it was unless the whole file loads.
  fixture f = default_fixture();
  parse_state st;
  if (!forced_profile.empty()) {
    const unit_profile* p = find_profile(forced_profile);
    if (p == nullptr) {
      *error = "no profile \"" + forced_profile + "\" (there are: " + profile_names() + ")";
      return false;
    }
    // Applied before the first line is read, so that its layouts are in force for every record of
    // the file.
    apply_profile(*p, &f);
    st.profile_forced = true;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::size_t first = line.find_first_not_of(" \t\r");
    // '#' starts a comment only as the first character that is not blank; further on it is
    // ordinary text. Skipped lines are counted all the same, and parsers can rely on at least one
    // word.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t end = line.find_first_of(" \t\r", first);
    // The keyword is looked up before the line is split, because split_words has to know whether
    // key="..." values are allowed.
    const bool named = named_keywords.count(line.substr(first, end == std::string::npos ? end : end - first)) > 0;
    std::vector<std::string> words;
    // New for every line: parse_line takes text in it as a sign of failure.
    std::string why;
    const bool ok = split_words(line, &words, &why, named) &&
                    (named ? parse_named_line(words, &f, &st, &why) : parse_line(words, &f, &why));
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  *out = f;
  return true;
}

namespace {

constexpr double semicircles_per_degree = 2147483648.0 / 180.0;

// Rounds to the nearest semicircle. Degrees must stay below 180, because 180.0 gives 2147483648,
// one more than int32_t holds.
int32_t semicircles(double degrees) { return static_cast<int32_t>(std::lround(degrees * semicircles_per_degree)); }

// 1997-02-05 09:03:07 UTC in receiver seconds (since 1989-12-31 00:00:00).
constexpr uint32_t big_base_time = 224067787u;

// Generates the same large data set on every run, with nothing random in it.
void fill_big(fixture* f) {
  *f = default_fixture();
  f->has_protocols = true;
  std::string err;
  f->protocols = protocol_array({"P000", "L001", "A010", "A100", "D100", "A200", "D201", "D100", "A300", "D300",
                                 "A400", "D400", "A500", "D500", "A600", "D600", "A700", "D700"},
                                &err);
  // A grid of 50 latitudes by 10 longitudes, one minute apart in time. For i = 123 this is WP0124
  // at 51.23, -0.96 and 7380 seconds after the base time.
  for (int i = 0; i < 500; ++i) {
    char id[8], comment[48];
    std::snprintf(id, sizeof id, "WP%04d", i + 1);
    std::snprintf(comment, sizeof comment, "GENERATED WAYPOINT %03d", i + 1);
    f->waypoints.push_back(waypoint_record(id, semicircles(51.0 + (i % 50) * 0.01),
                                           semicircles(-1.0 + (i / 50) * 0.02), big_base_time + 60u * i, comment));
  }
  for (int r = 0; r < 20; ++r) {
    route_entry route;
    char comment[24];
    std::snprintf(comment, sizeof comment, "ROUTE %02d", r + 1);
    route.header.push_back(static_cast<uint8_t>(r + 1));
    put_text(route.header, comment, 20);
    // Routes use successive runs of 30 waypoints. The modulo is needed because 20 routes ask for
    // 600 and there are 500: the route with r = 16 takes 480 to 499, then 0 to 19 less the ten it
    // has no room for, that is 0 to 9.
    for (int k = 0; k < 30; ++k) route.waypoints.push_back(f->waypoints[(r * 30 + k) % 500]);
    f->routes.push_back(route);
  }
  // Four tracks of 250 points, ten seconds apart; points 0, 250, 500 and 750 carry the new-track
  // flag.
  for (int i = 0; i < 1000; ++i)
    f->tracks.push_back({pid_track, track_record(semicircles(51.4 + i * 0.0001), semicircles(-0.1 + i * 0.0001),
                                                 big_base_time + 10u * i, i % 250 == 0 ? 1 : 0)});
  for (int i = 0; i < 9; ++i) {
    // A copy, so the distance added below does not lengthen the waypoint in the list. Waypoints 0,
    // 50 and so on to 400 are used.
    bytes rec = f->waypoints[i * 50];
    put_f32(rec, 1852.0f * (i + 1));
    f->proximity.push_back(rec);
  }
  // The same moment as big_base_time.
  f->clock = clock_record(2, 5, 1997, 9, 3, 7);
  f->has_clock = true;
}

// Makes the packet's checksum come out as 0x10 by changing its last byte.
void force_checksum_dle(uint8_t id, bytes* data) {
  // Simply tries each value and asks checksum_of. The data must not be empty, and if no value
  // fits, the last byte is left at 255.
  for (int v = 0; v < 256; ++v) {
    data->back() = static_cast<uint8_t>(v);
    if (checksum_of({id, *data}) == dle) return;
  }
}

// Fills records with 0x10, the link's DLE, which has to be doubled on the serial line wherever it
// appears in size, data or checksum. Together the records put it in each of those places.
void fill_stuff(fixture* f) {
  *f = default_fixture();
  // 16 waypoints in all, so that the records packet carries the count 0x10.
  for (int i = 0; i < 14; ++i) {
    bytes rec(58, dle);  // every data byte 0x10
    // Every second record gives up its last 0x10 in exchange for a checksum of 0x10.
    if (i % 2 == 1) force_checksum_dle(pid_waypoint, &rec);
    f->waypoints.push_back(rec);
  }
  // A record of 16 data bytes: the size byte itself is 0x10.
  f->waypoints.push_back(bytes(16, dle));
  // Here the size and the checksum are 0x10 while the data is mostly another byte, so the two are
  // exercised without a long run of DLEs.
  bytes sized16(16, 0x41);
  force_checksum_dle(pid_waypoint, &sized16);
  f->waypoints.push_back(sized16);
  route_entry r;
  // 21 bytes, the length of a route header with its comment.
  r.header = bytes(21, dle);
  r.waypoints.push_back(bytes(58, dle));
  bytes rw(58, dle);
  force_checksum_dle(pid_route_waypoint, &rw);
  r.waypoints.push_back(rw);
  f->routes.push_back(r);
  route_entry r2;
  r2.header = bytes(1, dle);  // a D200 header: route number 16
  // This route has a header and no waypoints.
  f->routes.push_back(r2);
  f->tracks.push_back({pid_track, bytes(13, dle)});
  bytes t(13, dle);
  force_checksum_dle(pid_track, &t);
  f->tracks.push_back({pid_track, t});
  // 62 bytes, the length of a waypoint with its proximity distance.
  f->proximity.push_back(bytes(62, dle));
  bytes p(62, dle);
  force_checksum_dle(pid_proximity, &p);
  f->proximity.push_back(p);
  f->clock = bytes(8, dle);
  force_checksum_dle(pid_date_time, &f->clock);
  f->has_clock = true;
  f->positions.push_back(bytes(16, dle));  // size 0x10 and data 0x10
}

}  // namespace

// An unknown name returns false and leaves *out alone; a known one overwrites all of it.
bool generate_fixture(const std::string& name, fixture* out) {
  if (name == "big") { fill_big(out); return true; }
  if (name == "stuff") { fill_stuff(out); return true; }
  return false;
}

}  // namespace gpssim

// The GPX writer: the document is built as text in a buffer (numbers by
// integer formatting and std::to_chars, never iostreams) and handed to the
// file in 64 KiB pieces.  One family of helpers writes the markup: the put_
// functions put a piece into a character buffer, and the helpers on a text
// append what a put_ function wrote (escaped text aside, which goes straight
// to the text).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gpx/gpx.h"
#include "gpx/symbols.h"
#include "gpx/value_text.h"
#include "gpx/xml_text.h"

namespace zentrek::gpx {
namespace {

constexpr std::size_t flush_size = 64 * 1024;

constexpr std::string_view gpx_start =
    "<gpx version=\"1.1\" creator=\"";
constexpr std::string_view gpx_namespaces =
    "\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\""
    " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd"
    " http://www.garmin.com/xmlschemas/GpxExtensions/v3 http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd"
    " http://www.garmin.com/xmlschemas/TrackPointExtension/v1"
    " http://www.garmin.com/xmlschemas/TrackPointExtensionv1.xsd\">\n";

// Where the text goes: a string that grows (to_gpx) or a file it is
// emptied into whenever it passes flush_size (write_gpx).
class sink {
 public:
  explicit sink(std::FILE* file) : file_(file) {
    if (file_) text.reserve(flush_size * 2);
  }
  std::string text;

  // Called between items: hands a full buffer to the file.
  void item_done() {
    if (file_ && text.size() >= flush_size) flush();
  }
  bool flush() {
    if (!file_) return true;
    if (!failed_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    text.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

bool present(const std::optional<float>& value) {
  char scratch[64];
  return value && format_measure(*value, scratch) != 0;
}

// The elements are put together in a buffer (a piece) and appended once; a
// track point is a single piece, since a track has many of them.  One with
// every element, each measure at its longest (64 characters), takes 615
// characters.
constexpr std::size_t track_point_room = 1024;

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_pad(char* out, int level) {
  const std::size_t n = static_cast<std::size_t>(level) * 2;
  std::memset(out, ' ', n);
  return out + n;
}

char* put_open_tag(char* out, int level, std::string_view tag) {
  out = put_pad(out, level);
  *out++ = '<';
  out = put_text(out, tag);
  return put_text(out, ">\n");
}

char* put_close_tag(char* out, int level, std::string_view tag) {
  out = put_pad(out, level);
  out = put_text(out, "</");
  out = put_text(out, tag);
  return put_text(out, ">\n");
}

// <tag> at level, its value to follow on the same line.
char* put_start_element(char* out, int level, std::string_view tag) {
  out = put_pad(out, level);
  *out++ = '<';
  out = put_text(out, tag);
  *out++ = '>';
  return out;
}

// </tag> and the line end after a value.
char* put_end_element(char* out, std::string_view tag) {
  out = put_text(out, "</");
  out = put_text(out, tag);
  return put_text(out, ">\n");
}

// <tag>value</tag> at level; value_at(where) writes the value there and
// returns its length, 0 for none, which leaves the element out.
template <typename Value>
char* put_element(char* out, int level, std::string_view tag, Value value_at) {
  char* const start = out;
  out = put_start_element(out, level, tag);
  const std::size_t length = value_at(out);
  if (length == 0) return start;
  return put_end_element(out + length, tag);
}

// <tag>value</tag> of a measure, or nothing when there is none (out has
// room for 64 characters of value).
char* put_measure_element(char* out, int level, std::string_view tag, const std::optional<float>& value) {
  if (!value) return out;
  return put_element(out, level, tag, [&](char* at) { return format_measure(*value, at); });
}

char* put_unsigned_element(char* out, int level, std::string_view tag, unsigned value) {
  return put_element(out, level, tag, [&](char* at) {
    return static_cast<std::size_t>(std::to_chars(at, at + 16, value).ptr - at);
  });
}

char* put_coordinates(char* out, int level, std::string_view tag, const model::position& where) {
  out = put_pad(out, level);
  *out++ = '<';
  out = put_text(out, tag);
  out = put_text(out, " lat=\"");
  out += format_degrees(where.latitude, out);
  out = put_text(out, "\" lon=\"");
  out += format_degrees(where.longitude, out);
  *out++ = '"';
  return out;
}


// The pieces appended to a text.  Every piece these write (a tag of the
// program's own, at most 5 levels deep, and at most 64 characters of value)
// fits the buffer.
template <typename Put>
void append_piece(std::string& out, Put put) {
  char piece[256];
  out.append(piece, static_cast<std::size_t>(put(piece) - piece));
}

// <tag>value</tag> with value written as it is (numbers, fixed names of at
// most 64 characters).
void raw_element(std::string& out, int level, std::string_view tag, std::string_view value) {
  append_piece(out, [&](char* at) {
    return put_element(at, level, tag, [&](char* v) { return static_cast<std::size_t>(put_text(v, value) - v); });
  });
}

// <tag>text</tag> with the text escaped; an empty text is absent unless kept.
void text_element(std::string& out, int level, std::string_view tag, std::string_view text, bool kept_empty = false) {
  if (text.empty() && !kept_empty) return;
  append_piece(out, [&](char* at) { return put_start_element(at, level, tag); });
  append_xml_text(out, text);
  append_piece(out, [&](char* at) { return put_end_element(at, tag); });
}

void open_tag(std::string& out, int level, std::string_view tag) {
  append_piece(out, [&](char* at) { return put_open_tag(at, level, tag); });
}

void close_tag(std::string& out, int level, std::string_view tag) {
  append_piece(out, [&](char* at) { return put_close_tag(at, level, tag); });
}

void measure_element(std::string& out, int level, std::string_view tag, const std::optional<float>& value) {
  append_piece(out, [&](char* at) { return put_measure_element(at, level, tag, value); });
}

void unsigned_element(std::string& out, int level, std::string_view tag, unsigned value) {
  append_piece(out, [&](char* at) { return put_unsigned_element(at, level, tag, value); });
}

void time_element(std::string& out, int level, const std::optional<model::utc_seconds>& time) {
  if (!time) return;
  append_piece(out, [&](char* at) {
    return put_element(at, level, "time", [&](char* value) { return format_time(*time, value); });
  });
}

// <tag lat="..." lon="..." and no closing bracket.
void point_start(std::string& out, int level, std::string_view tag, const model::position& where) {
  append_piece(out, [&](char* at) { return put_coordinates(at, level, tag, where); });
}

std::string_view display_mode_name(model::display_mode mode) {
  switch (mode) {
    case model::display_mode::symbol_only: return "SymbolOnly";
    case model::display_mode::symbol_and_comment: return "SymbolAndDescription";
    case model::display_mode::symbol_and_name: break;
  }
  return "SymbolAndName";
}

bool has_address(const model::waypoint& w) {
  const model::place_texts& t = w.texts();
  return !t.address.empty() || !t.city.empty() || !t.state.empty() || !t.country.empty();
}

bool has_waypoint_extension(const model::waypoint& w) {
  return present(w.proximity) || present(w.temperature) || present(w.depth) || w.display ||
         (w.category && *w.category != 0) || has_address(w);
}

void waypoint_extension(std::string& out, int level, const model::waypoint& w) {
  open_tag(out, level, "extensions");
  open_tag(out, level + 1, "gpxx:WaypointExtension");
  measure_element(out, level + 2, "gpxx:Proximity", w.proximity);
  measure_element(out, level + 2, "gpxx:Temperature", w.temperature);
  measure_element(out, level + 2, "gpxx:Depth", w.depth);
  if (w.display) raw_element(out, level + 2, "gpxx:DisplayMode", display_mode_name(*w.display));
  if (w.category && *w.category != 0) {
    // Map programs name a unit's sixteen categories "Category 1" to "Category 16".
    open_tag(out, level + 2, "gpxx:Categories");
    for (unsigned bit = 0; bit < 16; ++bit) {
      if ((*w.category >> bit & 1U) == 0) continue;
      char name[16] = "Category ";
      const auto end = std::to_chars(name + 9, name + sizeof name, bit + 1).ptr;
      raw_element(out, level + 3, "gpxx:Category", std::string_view(name, static_cast<std::size_t>(end - name)));
    }
    close_tag(out, level + 2, "gpxx:Categories");
  }
  if (has_address(w)) {
    open_tag(out, level + 2, "gpxx:Address");
    const model::place_texts& t = w.texts();
    text_element(out, level + 3, "gpxx:StreetAddress", t.address);
    text_element(out, level + 3, "gpxx:City", t.city);
    text_element(out, level + 3, "gpxx:State", t.state);
    text_element(out, level + 3, "gpxx:Country", t.country);
    close_tag(out, level + 2, "gpxx:Address");
  }
  close_tag(out, level + 1, "gpxx:WaypointExtension");
  close_tag(out, level, "extensions");
}

// Elements read from another GPX file, each as its GPX text, a line each.
void carried_element(std::string& out, int level, std::string_view element) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += element;
  out += '\n';
}
void carried_before(std::string& out, int level, const model::boxed<model::gpx_texts>& texts) {
  if (texts) texts->each_before([&](std::string_view e) { carried_element(out, level, e); });
}
void carried_after(std::string& out, int level, const model::boxed<model::gpx_texts>& texts) {
  if (texts) texts->each_after([&](std::string_view e) { carried_element(out, level, e); });
}

// A wpt or rtept: ele, time, name, cmt, (desc, src, link), sym, (type),
// extensions (the order of GPX's wptType).
void write_waypoint(std::string& out, int level, std::string_view tag, const model::waypoint& w) {
  point_start(out, level, tag, w.where);
  std::optional<std::string> symbol = w.symbol ? symbol_name(*w.symbol) : std::nullopt;
  // What another GPX file said that no receiver holds goes on as it came.
  if (!symbol && w.gpx && !w.gpx->symbol_name().empty()) symbol = std::string(w.gpx->symbol_name());
  const bool extension = has_waypoint_extension(w);
  const bool carried = w.gpx && w.gpx->has_elements();
  if (!present(w.altitude) && !w.time && w.name.empty() && w.comment.empty() && !symbol && !extension && !carried) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  measure_element(out, level + 1, "ele", w.altitude);
  time_element(out, level + 1, w.time);
  text_element(out, level + 1, "name", w.name);
  text_element(out, level + 1, "cmt", w.comment);
  carried_before(out, level + 1, w.gpx);
  if (symbol) text_element(out, level + 1, "sym", *symbol);
  carried_after(out, level + 1, w.gpx);
  if (extension) waypoint_extension(out, level + 1, w);
  close_tag(out, level, tag);
}

// TrackPointExtension v1 bounds hr to 1..255 and cad to 0..254.
bool heart_rate_present(const model::track_point& p) { return p.heart_rate && *p.heart_rate != 0; }
bool cadence_present(const model::track_point& p) { return p.cadence && *p.cadence != 255; }

void write_track_point(std::string& text, const model::track_point& p) {
  constexpr int level = 3;
  char piece[track_point_room];
  char* out = put_coordinates(piece, level, "trkpt", p.where);
  const bool extension = present(p.temperature) || present(p.depth) || heart_rate_present(p) || cadence_present(p);
  if (!present(p.altitude) && !p.time && !extension && !p.gpx) {
    out = put_text(out, "/>\n");
    text.append(piece, static_cast<std::size_t>(out - piece));
    return;
  }
  out = put_text(out, ">\n");
  out = put_measure_element(out, level + 1, "ele", p.altitude);
  if (p.time) out = put_element(out, level + 1, "time", [&](char* at) { return format_time(*p.time, at); });
  if (p.gpx) {
    // What another GPX file said of the point, as it came: any length, so
    // it goes straight to the text.
    text.append(piece, static_cast<std::size_t>(out - piece));
    carried_before(text, level + 1, p.gpx);
    out = piece;
  }
  if (extension) {
    out = put_open_tag(out, level + 1, "extensions");
    out = put_open_tag(out, level + 2, "gpxtpx:TrackPointExtension");
    out = put_measure_element(out, level + 3, "gpxtpx:atemp", p.temperature);
    out = put_measure_element(out, level + 3, "gpxtpx:depth", p.depth);
    if (heart_rate_present(p)) out = put_unsigned_element(out, level + 3, "gpxtpx:hr", *p.heart_rate);
    if (cadence_present(p)) out = put_unsigned_element(out, level + 3, "gpxtpx:cad", *p.cadence);
    out = put_close_tag(out, level + 2, "gpxtpx:TrackPointExtension");
    out = put_close_tag(out, level + 1, "extensions");
  }
  out = put_close_tag(out, level, "trkpt");
  text.append(piece, static_cast<std::size_t>(out - piece));
}

void write_track_points(sink& s, const model::track_segment& segment) {
  for (const model::track_point& p : segment) {
    write_track_point(s.text, p);
    s.item_done();
  }
}

void write_route(sink& s, const model::route& r) {
  std::string& out = s.text;
  open_tag(out, 1, "rte");
  if (r.comment) {
    // A header's comment may be present and empty; <name></name> keeps that apart from none.
    text_element(out, 2, "name", *r.comment, true);
  }
  carried_before(out, 2, r.gpx);
  if (r.number) unsigned_element(out, 2, "number", *r.number);
  carried_after(out, 2, r.gpx);
  for (const model::route_point& p : r.points) {
    write_waypoint(out, 2, "rtept", p.point);
    s.item_done();
  }
  close_tag(out, 1, "rte");
}

void write_track(sink& s, const model::track& t) {
  std::string& out = s.text;
  open_tag(out, 1, "trk");
  text_element(out, 2, "name", t.name);
  if (t.gpx) {
    carried_before(out, 2, t.gpx);
    carried_after(out, 2, t.gpx);
  }
  if (const auto colour = t.colour ? colour_name(*t.colour) : std::nullopt) {
    open_tag(out, 2, "extensions");
    open_tag(out, 3, "gpxx:TrackExtension");
    raw_element(out, 4, "gpxx:DisplayColor", *colour);
    close_tag(out, 3, "gpxx:TrackExtension");
    close_tag(out, 2, "extensions");
  }
  for (const model::track_segment& segment : t.segments) {
    open_tag(out, 2, "trkseg");
    write_track_points(s, segment);
    close_tag(out, 2, "trkseg");
  }
  close_tag(out, 1, "trk");
}

std::string software_version(int16_t hundredths) {
  const int value = hundredths < 0 ? -hundredths : hundredths;
  std::string text = hundredths < 0 ? "-" : "";
  text += std::to_string(value / 100);
  text += '.';
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
  return text;
}

// "eTrex (product 130, software 2.41); VER text" from what the receiver
// told about itself.
std::string receiver_description(const model::collection& records) {
  std::string text;
  const auto products = records.all<model::product_record>();
  if (!products.empty()) {
    const model::product_record& p = *products.front();
    text = p.description;
    if (!text.empty()) text += ' ';
    text += "(product " + std::to_string(p.product_id) + ", software " + software_version(p.software_version) + ")";
    for (const std::string& more : p.more)
      if (!more.empty()) text += "; " + more;
  }
  for (const model::version_record* v : records.all<model::version_record>()) {
    if (v->text.empty()) continue;
    if (!text.empty()) text += "; ";
    text += v->text;
    break;
  }
  return text;
}

void write_metadata(std::string& out, const model::collection& records) {
  if (!records.gpx_metadata.empty()) {
    // Another GPX file's metadata, as it came.
    open_tag(out, 1, "metadata");
    for (const std::string& e : records.gpx_metadata) carried_element(out, 2, e);
    close_tag(out, 1, "metadata");
    return;
  }
  const std::string description = receiver_description(records);
  char clock[24];
  std::size_t clock_length = 0;
  const auto clocks = records.all<model::clock_reading>();
  if (!clocks.empty()) {
    // The receiver's clock as it shows it, in an unknown zone: an
    // xsd:dateTime without a zone says just that.
    const model::clock_reading& c = *clocks.front();
    clock_length = format_local_time(c.year, c.month, c.day, c.hour, c.minute, c.second, clock);
  }
  if (description.empty() && clock_length == 0) return;
  open_tag(out, 1, "metadata");
  text_element(out, 2, "desc", description);
  if (clock_length != 0) raw_element(out, 2, "time", std::string_view(clock, clock_length));
  close_tag(out, 1, "metadata");
}

void write_document(sink& s, const model::collection& records, const write_options& options) {
  std::string& out = s.text;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += gpx_start;
  append_xml_text(out, options.version.empty() ? "zentrek" : "zentrek " + options.version);
  out += gpx_namespaces;
  write_metadata(out, records);

  const auto waypoints = records.all<model::waypoint>();
  for (const model::record& r : records.records) {
    if (const auto* w = std::get_if<model::waypoint>(&r)) {
      write_waypoint(out, 1, "wpt", *w);
    } else if (const auto* p = std::get_if<model::proximity_waypoint>(&r)) {
      bool written = false;
      for (const model::waypoint* w : waypoints) written = written || *w == p->point;
      if (!written) write_waypoint(out, 1, "wpt", p->point);
    }
    s.item_done();
  }
  for (const model::route* r : records.all<model::route>()) write_route(s, *r);
  for (const model::track* t : records.all<model::track>()) write_track(s, *t);
  out += "</gpx>\n";
}

}  // namespace

std::string to_gpx(const model::collection& records, const write_options& options) {
  sink s(nullptr);
  write_document(s, records, options);
  return std::move(s.text);
}

bool write_gpx(std::FILE* out, const model::collection& records, const write_options& options) {
  sink s(out);
  write_document(s, records, options);
  return s.flush() && !s.failed();
}

}  // namespace zentrek::gpx

// The GPX reader: libexpat, namespace-aware, fed in 64 KiB blocks.  Only the
// text of the element being read is kept (at most text_cap bytes); elements
// the reader does not know are skipped whole by depth counting, so memory
// beyond the records read stays bounded whatever the file holds.
//
// A large file is read in parts at once, one thread each (read_in_parts):
// every part but the first starts at a track point's tag, behind a made-up
// opening of the elements around the file's first track point.  A part's
// reader, on reaching the tag where the next part starts, checks that the
// file really has those elements and namespaces open there; only then does
// it stop and the next part's records join its own, and otherwise it reads
// on.  Either way the records and the first error are those of one reading
// from the start.
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "gpx/gpx.h"
#include "gpx/rounding.h"
#include "gpx/symbols.h"
#include "gpx/units.h"
#include "ground/processors.h"

namespace zentrek::gpx {
namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t text_cap = 64 * 1024;
// Expat keeps one markup item (a tag, a comment) whole until it ends; a file
// whose single item passes this many bytes is refused.
constexpr int64_t markup_cap = 16 * 1024 * 1024;
constexpr XML_Char namespace_separator = ' ';

constexpr std::string_view gpx11_uri = "http://www.topografix.com/GPX/1/1";
constexpr std::string_view gpx10_uri = "http://www.topografix.com/GPX/1/0";

struct parser_deleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using parser_ptr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, parser_deleter>;

class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Garmin's extension namespaces, known by URI whatever prefix a file uses.
enum class garmin { none, gpx_extensions, track_point_extension };

garmin garmin_namespace(std::string_view uri) {
  if (uri == "http://www.garmin.com/xmlschemas/GpxExtensions/v3" ||
      uri == "http://www.garmin.com/xmlschemas/GpxExtensions/v2" ||
      uri == "http://www.garmin.com/xmlschemas/GpxExtensions/v1")
    return garmin::gpx_extensions;
  if (uri == "http://www.garmin.com/xmlschemas/TrackPointExtension/v1" ||
      uri == "http://www.garmin.com/xmlschemas/TrackPointExtension/v2")
    return garmin::track_point_extension;
  return garmin::none;
}

enum class kind : uint8_t {
  gpx,
  wpt,
  rte,
  rtept,
  trk,
  trkseg,
  trkpt,
  point_extensions,
  waypoint_extension,
  categories,
  address,
  track_point_extension,
  track_extensions,
  track_extension,
  text,
  skip,
};

enum class field : uint8_t {
  none,
  ele,
  time,
  name,
  cmt,
  sym,
  proximity,
  temperature,
  depth,
  display_mode,
  category,
  street,
  city,
  state,
  country,
  wtemp,
  heart_rate,
  cadence,
  route_name,
  route_number,
  track_name,
  track_colour,
};

struct element {
  kind k = kind::skip;
  field f = field::none;
};

struct name_parts {
  std::string_view uri;
  std::string_view local;
  std::string_view prefix;  // as written in the tag, empty for none
};

// Expat hands names over as "uri local prefix", "uri local" or "local" (it
// refuses a namespace URI holding the separator, so the parts are plain).
name_parts split(const XML_Char* name) {
  const std::string_view full(name);
  const std::size_t first = full.find(namespace_separator);
  if (first == std::string_view::npos) return {{}, full, {}};
  const std::size_t second = full.find(namespace_separator, first + 1);
  if (second == std::string_view::npos) return {full.substr(0, first), full.substr(first + 1), {}};
  return {full.substr(0, first), full.substr(first + 1, second - first - 1), full.substr(second + 1)};
}

// A namespace declaration: its prefix (empty for the default namespace) and
// URI (empty where a declaration takes the default away).
struct declaration {
  std::string prefix;
  std::string uri;
  friend bool operator==(const declaration& a, const declaration& b) {
    return a.prefix == b.prefix && a.uri == b.uri;
  }
};

// One element open around a track point, as its tag was written.
struct open_element {
  std::string uri;
  std::string local;
  std::string prefix;
  std::vector<declaration> declared;
  friend bool operator==(const open_element& a, const open_element& b) {
    return a.uri == b.uri && a.local == b.local && a.prefix == b.prefix && a.declared == b.declared;
  }
};

// Where the later parts of a file start, each at a track point's "<", and
// what their readers assume is open there.
struct split_plan {
  std::vector<int64_t> at;            // byte offsets, ascending: the later parts' starts, in order
  std::vector<open_element> context;  // gpx, trk and trkseg
  std::string opening;                // their start tags, fed before a part
  unsigned long opening_columns = 0;  // characters of the opening (no line end in it)
};

// A position of a part's own count (line from 1, expat's column from 0) in
// the file's: a part's first line goes on with the line of its split, after
// the opening.
struct position_shift {
  bool shifted = false;
  unsigned long line = 1;    // the file's line of the split
  unsigned long column = 0;  // and its column
  unsigned long opening_columns = 0;

  std::pair<unsigned long, unsigned long> in_file(unsigned long l, unsigned long c) const {
    if (!shifted) return {l, c};
    if (l == 1) return {line, column + (c > opening_columns ? c - opening_columns : 0)};
    return {line + l - 1, c};
  }
};

// An error with the position it was found at, as the reader counted it.
struct fault {
  unsigned long line = 0;
  unsigned long column = 0;  // from 1
  std::string message;
};

std::string located(const std::string& file, const fault& f, const position_shift& shift) {
  const auto [line, column] = shift.in_file(f.line, f.column > 0 ? f.column - 1 : 0);
  return file + ":" + std::to_string(line) + ":" + std::to_string(column + 1) + ": " + f.message;
}

bool is_point(kind k) { return k == kind::wpt || k == kind::rtept || k == kind::trkpt; }

element text(field f) { return {kind::text, f}; }

// What a child element is, from its parent and its name.  `gpx` tells that
// the child is in the document's GPX namespace.
element classify(kind parent, bool gpx, garmin ns, std::string_view local) {
  switch (parent) {
    case kind::gpx:
      if (!gpx) break;
      if (local == "wpt") return {kind::wpt};
      if (local == "rte") return {kind::rte};
      if (local == "trk") return {kind::trk};
      break;
    case kind::wpt:
    case kind::rtept:
    case kind::trkpt:
      if (gpx) {
        if (local == "ele") return text(field::ele);
        if (local == "time") return text(field::time);
        if (local == "name") return text(field::name);
        if (local == "cmt") return text(field::cmt);
        if (local == "sym") return text(field::sym);
        if (local == "extensions") return {kind::point_extensions};
        break;
      }
      // GPX 1.0 has no extensions element: foreign elements sit in the point.
      return classify(kind::point_extensions, gpx, ns, local);
    case kind::point_extensions:
      if (ns == garmin::gpx_extensions && local == "WaypointExtension") return {kind::waypoint_extension};
      if (ns != garmin::none && local == "TrackPointExtension") return {kind::track_point_extension};
      break;
    case kind::waypoint_extension:
      if (ns != garmin::gpx_extensions) break;
      if (local == "Proximity") return text(field::proximity);
      if (local == "Temperature") return text(field::temperature);
      if (local == "Depth") return text(field::depth);
      if (local == "DisplayMode") return text(field::display_mode);
      if (local == "Categories") return {kind::categories};
      if (local == "Address") return {kind::address};
      break;
    case kind::categories:
      if (ns == garmin::gpx_extensions && local == "Category") return text(field::category);
      break;
    case kind::address:
      if (ns != garmin::gpx_extensions) break;
      if (local == "StreetAddress") return text(field::street);
      if (local == "City") return text(field::city);
      if (local == "State") return text(field::state);
      if (local == "Country") return text(field::country);
      break;
    case kind::track_point_extension:
      // TrackPointExtension v1/v2, or the older one of GpxExtensions v3.
      if (ns == garmin::none) break;
      if (local == "atemp" || local == "Temperature") return text(field::temperature);
      if (local == "wtemp") return text(field::wtemp);
      if (local == "depth" || local == "Depth") return text(field::depth);
      if (local == "hr") return text(field::heart_rate);
      if (local == "cad") return text(field::cadence);
      break;
    case kind::rte:
      if (!gpx) break;
      if (local == "name") return text(field::route_name);
      if (local == "number") return text(field::route_number);
      if (local == "rtept") return {kind::rtept};
      break;
    case kind::trk:
      if (!gpx) break;
      if (local == "name") return text(field::track_name);
      if (local == "trkseg") return {kind::trkseg};
      if (local == "extensions") return {kind::track_extensions};
      break;
    case kind::track_extensions:
      if (ns == garmin::gpx_extensions && local == "TrackExtension") return {kind::track_extension};
      break;
    case kind::track_extension:
      if (ns == garmin::gpx_extensions && local == "DisplayColor") return text(field::track_colour);
      break;
    case kind::trkseg:
      if (gpx && local == "trkpt") return {kind::trkpt};
      break;
    case kind::text:
    case kind::skip:
      break;
  }
  return {kind::skip};
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<model::display_mode> display_mode_from(std::string_view text) {
  if (same_ignoring_case(text, "SymbolAndName")) return model::display_mode::symbol_and_name;
  if (same_ignoring_case(text, "SymbolOnly")) return model::display_mode::symbol_only;
  if (same_ignoring_case(text, "SymbolAndDescription")) return model::display_mode::symbol_and_comment;
  return std::nullopt;
}

// "Category 1" to "Category 16" are the bits 0 to 15 of the unit's categories.
std::optional<unsigned> category_bit(std::string_view text) {
  constexpr std::string_view prefix = "Category ";
  if (text.size() <= prefix.size() || !same_ignoring_case(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  const auto number = parse_unsigned(text.substr(prefix.size()));
  if (!number || *number < 1 || *number > 16) return std::nullopt;
  return *number - 1;
}

// A value quoted for a message, cut at 40 bytes.
std::string quoted(std::string_view text) {
  constexpr std::size_t most = 40;
  std::string out = "\"";
  if (text.size() <= most) {
    out += text;
  } else {
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    out += text.substr(0, cut);
    out += "...";
  }
  return out + "\"";
}

struct frame {
  kind k;
  field f;
  std::string local;   // the element's name, for messages
  std::string prefix;  // as written, for the check of a split
  unsigned long line;
  unsigned long column;
};

enum class outcome { read, stopped_at_split, failed };

class document_reader {
 public:
  // A whole file; or, with a plan, one part of it: index 0 the first part,
  // from the file's start, and index k the one from the plan's k-th split,
  // behind the opening.
  // Every part stops at the first later split where the check holds.
  explicit document_reader(std::string name, const split_plan* plan = nullptr, std::size_t index = 0)
      : parser_(XML_ParserCreateNS(index > 0 ? "UTF-8" : nullptr, namespace_separator)),
        name_(std::move(name)),
        plan_(plan),
        next_split_(index),
        file_offset_(index > 0 ? plan->at[index - 1] - static_cast<int64_t>(plan->opening.size()) : 0) {
    XML_Parser p = parser_.get();
    if (!p) return;
    XML_SetUserData(p, this);
    XML_SetReturnNSTriplet(p, XML_TRUE);
    XML_SetElementHandler(p, &document_reader::on_start, &document_reader::on_end);
    XML_SetCharacterDataHandler(p, &document_reader::on_text);
    XML_SetCommentHandler(p, &document_reader::on_comment);
    XML_SetProcessingInstructionHandler(p, &document_reader::on_instruction);
    XML_SetStartDoctypeDeclHandler(p, &document_reader::on_doctype);
    XML_SetEntityDeclHandler(p, &document_reader::on_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    if (plan_)
      XML_SetNamespaceDeclHandler(p, &document_reader::on_declaration, &document_reader::on_declaration_end);
    stack_.reserve(16);
  }

  bool created() const { return parser_ != nullptr; }

  // Feeds bytes that the caller put into buffer().
  void* buffer() { return XML_GetBuffer(parser_.get(), static_cast<int>(block_size)); }
  outcome parse_buffer(std::size_t length, bool last) {
    fed_ += static_cast<int64_t>(length);
    return check(XML_ParseBuffer(parser_.get(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE));
  }
  outcome parse(const char* data, std::size_t length, bool last) {
    fed_ += static_cast<int64_t>(length);
    return check(XML_Parse(parser_.get(), data, static_cast<int>(length), last ? XML_TRUE : XML_FALSE));
  }

  bool failed() const { return failed_; }
  std::string error() const { return located(name_, fault_, shift_); }

  // After a stop at a split: the part that starts there, and where that
  // part's own positions lie in the file.
  std::size_t stopped_before_part() const { return next_split_ + 1; }
  position_shift shift_for_next() const {
    const auto [line, column] = shift_.in_file(stop_line_, stop_column_);
    return position_shift{true, line, column, plan_->opening_columns};
  }
  void shift_by(const position_shift& shift) { shift_ = shift; }

  // Everything read, proximity waypoints last.
  model::collection take_records() {
    for (model::proximity_waypoint& p : proximity_) records_.records.emplace_back(std::move(p));
    proximity_.clear();
    return std::move(records_);
  }

  // This reading and `next` as one reading, stopped where `next` stopped
  // (or at the end).  `next` began inside the track this reading stopped
  // in, and nothing inside a track ends a record: the first record it
  // ended, if any, is that track.
  void go_on_with(document_reader& next) {
    auto& later = next.records_.records;
    if (next.tracks_ended_ > 0) {
      model::track& rest = std::get<model::track>(later.front());
      extend_track(rest, next.first_track_named_, next.first_track_coloured_);
      records_.records.emplace_back(std::move(track_));
      for (std::size_t i = 1; i < later.size(); ++i) records_.records.push_back(std::move(later[i]));
      track_ = std::move(next.track_);
    } else {
      extend_track(next.track_, next.track_named_, next.track_coloured_);
    }
    segment_.insert(segment_.end(), next.segment_.begin(), next.segment_.end());
    for (model::proximity_waypoint& p : next.proximity_) proximity_.push_back(std::move(p));
    next_split_ = next.next_split_;
    stop_line_ = next.stop_line_;
    stop_column_ = next.stop_column_;
    shift_ = next.shift_;
  }

 private:
  // The points and fields of the track a later part began inside, after
  // those read so far: its first segment goes on with the open one.
  void extend_track(model::track& more, bool named, bool coloured) {
    if (!more.segments.empty()) {
      segment_.insert(segment_.end(), more.segments.front().begin(), more.segments.front().end());
      track_.segments.push_back(std::move(segment_));
      segment_.clear();
      for (std::size_t i = 1; i < more.segments.size(); ++i) track_.segments.push_back(std::move(more.segments[i]));
    }
    if (named) track_.name = std::move(more.name);
    if (coloured) track_.colour = more.colour;
  }

  outcome check(XML_Status status) {
    if (status == XML_STATUS_ERROR) {
      if (at_split_) return outcome::stopped_at_split;
      if (!failed_) fail_here(XML_ErrorString(XML_GetErrorCode(parser_.get())));
      return outcome::failed;
    }
    if (fed_ - last_event_ > markup_cap) {
      fail_here("a tag or comment longer than 16 MiB is not accepted");
      return outcome::failed;
    }
    return outcome::read;
  }

  static document_reader& self(void* data) { return *static_cast<document_reader*>(data); }

  void touch() {
    last_event_ = XML_GetCurrentByteIndex(parser_.get());
    // Anything past a split's offset that is not the split's own tag (the
    // offset fell inside a comment, say): that split cannot be used.
    while (watching() && file_offset_ + last_event_ > plan_->at[next_split_]) ++next_split_;
  }

  bool watching() const { return plan_ && !at_split_ && next_split_ < plan_->at.size(); }

  void fail_at(unsigned long line, unsigned long column, const std::string& message) {
    if (failed_) return;
    failed_ = true;
    fault_ = fault{line, column, message};
    XML_StopParser(parser_.get(), XML_FALSE);
  }
  void fail_here(const std::string& message) {
    fail_at(XML_GetCurrentLineNumber(parser_.get()), XML_GetCurrentColumnNumber(parser_.get()) + 1, message);
  }

  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(data).fail_here("a DOCTYPE is not accepted");
  }
  static void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                const XML_Char*, const XML_Char*, const XML_Char*) {
    self(data).fail_here("an entity declaration is not accepted");
  }
  static void XMLCALL on_comment(void* data, const XML_Char*) { self(data).touch(); }
  static void XMLCALL on_instruction(void* data, const XML_Char*, const XML_Char*) { self(data).touch(); }

  // A part keeps the namespaces in force, each with the depth of the
  // element that declares it (expat reports a declaration just before
  // the start of its element and takes it back just after the end).
  static void XMLCALL on_declaration(void* data, const XML_Char* prefix, const XML_Char* uri) {
    document_reader& r = self(data);
    r.declarations_.push_back({r.depth(), declaration{prefix ? prefix : "", uri ? uri : ""}});
  }
  static void XMLCALL on_declaration_end(void* data, const XML_Char*) {
    document_reader& r = self(data);
    if (!r.declarations_.empty()) r.declarations_.pop_back();
  }

  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    self(data).start(name, attributes);
  }
  static void XMLCALL on_end(void* data, const XML_Char*) { self(data).end(); }
  static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    self(data).characters(std::string_view(text, static_cast<std::size_t>(length)));
  }

  std::size_t depth() const { return stack_.size() + static_cast<std::size_t>(skip_depth_); }

  // At a split's offset: the reading stops here when the file has exactly
  // the elements and namespaces open that the part starting here assumed.
  bool stop_at_split(const name_parts& parts) {
    const std::vector<open_element>& assumed = plan_->context;
    bool same = skip_depth_ == 0 && stack_.size() == assumed.size() && parts.local == "trkpt" &&
                parts.uri == gpx_uri_;
    for (std::size_t i = 0; same && i < stack_.size(); ++i) {
      same = stack_[i].local == assumed[i].local && stack_[i].prefix == assumed[i].prefix &&
             assumed[i].uri == gpx_uri_;
    }
    std::size_t d = 0;
    for (std::size_t i = 0; same && i < assumed.size(); ++i) {
      for (const declaration& wanted : assumed[i].declared) {
        same = d < declarations_.size() && declarations_[d].first == i && declarations_[d].second == wanted;
        ++d;
        if (!same) break;
      }
    }
    // Declarations made by the point's own tag come after those of its
    // parents; the next part reads them itself.
    same = same && (d == declarations_.size() || declarations_[d].first == stack_.size());
    if (!same) return false;
    stop_line_ = XML_GetCurrentLineNumber(parser_.get());
    stop_column_ = XML_GetCurrentColumnNumber(parser_.get());
    at_split_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
    return true;
  }

  void start(const XML_Char* name, const XML_Char** attributes) {
    touch();
    if (failed_) return;
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return;
    }
    const name_parts parts = split(name);
    if (watching() && file_offset_ + last_event_ == plan_->at[next_split_]) {
      if (stop_at_split(parts)) return;
      ++next_split_;
    }
    if (stack_.empty()) {
      start_root(parts);
      return;
    }
    const bool in_gpx = parts.uri == gpx_uri_;
    const element e = classify(stack_.back().k, in_gpx, garmin_namespace(parts.uri), parts.local);
    if (e.k == kind::skip) {
      skip_depth_ = 1;
      return;
    }
    const unsigned long line = XML_GetCurrentLineNumber(parser_.get());
    const unsigned long column = XML_GetCurrentColumnNumber(parser_.get()) + 1;
    if (is_point(e.k) && !start_point(e.k, parts.local, attributes)) return;
    if (e.k == kind::rte) route_ = model::route{};
    if (e.k == kind::trk) {
      track_ = model::track{};
      track_named_ = track_coloured_ = false;
    }
    if (e.k == kind::trkseg) segment_.clear();
    if (e.k == kind::text) text_.clear();
    stack_.push_back(frame{e.k, e.f, std::string(parts.local), std::string(parts.prefix), line, column});
  }

  void start_root(const name_parts& parts) {
    if (parts.local != "gpx") {
      fail_here("the root element is " + std::string(parts.local) + ", not gpx");
      return;
    }
    if (!parts.uri.empty() && parts.uri != gpx11_uri && parts.uri != gpx10_uri) {
      fail_here("gpx is in namespace " + quoted(parts.uri) + ", not GPX 1.0 or 1.1");
      return;
    }
    gpx_uri_ = std::string(parts.uri);
    stack_.push_back(frame{kind::gpx, field::none, "gpx", std::string(parts.prefix), 0, 0});
  }

  std::optional<int32_t> coordinate(std::string_view tag, const XML_Char** attributes, std::string_view which,
                                    long double limit) {
    const XML_Char* value = nullptr;
    for (const XML_Char** a = attributes; *a; a += 2)
      if (which == a[0]) value = a[1];
    if (!value) {
      fail_here(std::string(tag) + " has no " + std::string(which));
      return std::nullopt;
    }
    const std::string_view text = trim(value);
    const auto degrees = parse_decimal_degrees(text);
    if (!degrees) {
      fail_here(std::string(which) + " " + quoted(text) + " is not a number");
      return std::nullopt;
    }
    if (*degrees > limit || *degrees < -limit) {
      fail_here(std::string(which) + " " + std::string(text) + " is beyond " +
                std::to_string(static_cast<int>(limit)) + " degrees");
      return std::nullopt;
    }
    return degrees_to_semicircles(*degrees);
  }

  bool start_point(kind k, std::string_view tag, const XML_Char** attributes) {
    const auto latitude = coordinate(tag, attributes, "lat", 90.0L);
    if (!latitude) return false;
    const auto longitude = coordinate(tag, attributes, "lon", 180.0L);
    if (!longitude) return false;
    wtemp_.reset();
    if (k == kind::trkpt) {
      track_point_ = model::track_point{};
      track_point_.where = {*latitude, *longitude};
    } else {
      waypoint_ = model::waypoint{};
      waypoint_.where = {*latitude, *longitude};
    }
    in_track_point_ = k == kind::trkpt;
    return true;
  }

  void characters(std::string_view text) {
    touch();
    if (failed_ || skip_depth_ > 0 || stack_.empty() || stack_.back().k != kind::text) return;
    if (text_.size() + text.size() > text_cap) {
      const frame& f = stack_.back();
      fail_at(f.line, f.column, f.local + " is longer than " + std::to_string(text_cap) + " bytes");
      return;
    }
    text_ += text;
  }

  void end() {
    touch();
    if (failed_) return;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    const frame f = std::move(stack_.back());
    stack_.pop_back();
    switch (f.k) {
      case kind::text: apply(f); break;
      case kind::wpt:
        finish_waypoint();
        records_.records.emplace_back(waypoint_);
        if (waypoint_.proximity) proximity_.push_back(model::proximity_waypoint{waypoint_});
        break;
      case kind::rtept:
        finish_waypoint();
        route_.points.push_back(model::route_point{std::move(waypoint_), std::nullopt});
        break;
      case kind::trkpt:
        if (!track_point_.temperature) track_point_.temperature = wtemp_;
        segment_.push_back(track_point_);
        break;
      case kind::trkseg: track_.segments.push_back(std::move(segment_)); segment_.clear(); break;
      case kind::rte: records_.records.emplace_back(std::move(route_)); break;
      case kind::trk:
        if (tracks_ended_++ == 0) {
          first_track_named_ = track_named_;
          first_track_coloured_ = track_coloured_;
        }
        records_.records.emplace_back(std::move(track_));
        break;
      default: break;
    }
  }

  void finish_waypoint() {
    if (!waypoint_.temperature) waypoint_.temperature = wtemp_;
  }

  std::optional<float>& point_temperature() {
    return in_track_point_ ? track_point_.temperature : waypoint_.temperature;
  }
  std::optional<float>& point_depth() { return in_track_point_ ? track_point_.depth : waypoint_.depth; }

  bool measure(const frame& f, std::string_view value, std::optional<float>& into) {
    const auto number = parse_measure(value);
    if (!number) {
      fail_at(f.line, f.column, f.local + " " + quoted(value) + " is not a number");
      return false;
    }
    into = *number;
    return true;
  }

  std::optional<uint8_t> small_number(const frame& f, std::string_view value) {
    const auto number = parse_unsigned(value);
    if (!number) {
      fail_at(f.line, f.column, f.local + " " + quoted(value) + " is not a number");
      return std::nullopt;
    }
    if (*number > 255) {
      fail_at(f.line, f.column, f.local + " " + std::string(value) + " is beyond 255");
      return std::nullopt;
    }
    return static_cast<uint8_t>(*number);
  }

  // The text of an element just ended, put where it belongs.
  void apply(const frame& f) {
    const std::string_view value = trim(text_);
    switch (f.f) {
      case field::ele: {
        std::optional<float>& altitude = in_track_point_ ? track_point_.altitude : waypoint_.altitude;
        measure(f, value, altitude);
        break;
      }
      case field::time: {
        const parsed_time t = parse_time(value);
        if (t.status == time_status::malformed) {
          fail_at(f.line, f.column, "time " + quoted(value) + " is not a time");
        } else if (t.status == time_status::before_1900) {
          fail_at(f.line, f.column, "time " + quoted(value) + " is before 1900");
        } else if (in_track_point_) {
          track_point_.time = t.receiver_seconds;
        } else {
          waypoint_.time = t.receiver_seconds;
        }
        break;
      }
      case field::name: if (!in_track_point_) waypoint_.name = text_; break;
      case field::cmt: if (!in_track_point_) waypoint_.comment = text_; break;
      case field::sym: if (!in_track_point_) waypoint_.symbol = symbol_number(value); break;
      case field::proximity: if (!in_track_point_) measure(f, value, waypoint_.proximity); break;
      case field::temperature: measure(f, value, point_temperature()); break;
      case field::wtemp: measure(f, value, wtemp_); break;
      case field::depth: measure(f, value, point_depth()); break;
      case field::display_mode: if (!in_track_point_) waypoint_.display = display_mode_from(value); break;
      case field::category:
        if (const auto bit = category_bit(value); bit && !in_track_point_)
          waypoint_.category = static_cast<uint16_t>(waypoint_.category.value_or(0) | 1U << *bit);
        break;
      case field::street: if (waypoint_.address.empty()) waypoint_.address = text_; break;
      case field::city: waypoint_.city = text_; break;
      case field::state: waypoint_.state = text_; break;
      case field::country: waypoint_.country = text_; break;
      case field::heart_rate:
        if (const auto n = small_number(f, value)) track_point_.heart_rate = *n;
        break;
      case field::cadence:
        if (const auto n = small_number(f, value)) track_point_.cadence = *n;
        break;
      case field::route_name: route_.comment = text_; break;
      case field::route_number:
        if (const auto n = small_number(f, value)) route_.number = *n;
        break;
      case field::track_name:
        track_.name = text_;
        track_named_ = true;
        break;
      case field::track_colour:
        track_.colour = colour_number(value);
        track_coloured_ = true;
        break;
      case field::none: break;
    }
  }

  parser_ptr parser_;
  std::string name_;
  const split_plan* plan_;
  bool failed_ = false;
  fault fault_;
  std::string gpx_uri_;
  // The splits: the next one this reading has not passed, the file offset
  // of the reader's byte 0, the stop at a split and where it was (in the
  // reader's own count), and how that count lies in the file.
  std::size_t next_split_;
  int64_t file_offset_;
  bool at_split_ = false;
  unsigned long stop_line_ = 0;
  unsigned long stop_column_ = 0;
  position_shift shift_;
  std::vector<std::pair<std::size_t, declaration>> declarations_;
  // Which fields of the current track the file gave, and of the first
  // track ended (for a later part, the one it began inside).
  bool track_named_ = false;
  bool track_coloured_ = false;
  bool first_track_named_ = false;
  bool first_track_coloured_ = false;
  int tracks_ended_ = 0;
  std::vector<frame> stack_;
  int64_t skip_depth_ = 0;
  std::string text_;
  int64_t fed_ = 0;
  int64_t last_event_ = 0;

  model::collection records_;
  std::vector<model::proximity_waypoint> proximity_;
  model::waypoint waypoint_;
  model::track_point track_point_;
  bool in_track_point_ = false;
  std::optional<float> wtemp_;
  model::route route_;
  model::track track_;
  model::track_segment segment_;
};

read_result failure(std::string message) {
  read_result result;
  result.error = std::move(message);
  return result;
}

read_result success(model::collection records) {
  read_result result;
  result.records = std::move(records);
  return result;
}

// Reads into buffer until it is full or the file ends; the count, or -1.
ssize_t read_block(int fd, void* buffer, std::size_t size, std::optional<int64_t> offset) {
  std::size_t got = 0;
  char* into = static_cast<char*>(buffer);
  while (got < size) {
    const ssize_t n = offset ? ::pread(fd, into + got, size - got, static_cast<off_t>(*offset + static_cast<int64_t>(got)))
                             : ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// -------- Planning a split --------

constexpr int64_t head_limit = 1 << 20;  // how far the first track point is looked for
constexpr std::size_t search_window = 256 * 1024;

// The elements open around the file's first track point, from a quick
// reading of the file's start.  Nothing when the file is not plain UTF-8
// (the later parts' readers are told that encoding), has a DOCTYPE, or has
// no track point in its first MiB.
class context_finder {
 public:
  context_finder() : parser_(XML_ParserCreateNS(nullptr, namespace_separator)) {
    XML_Parser p = parser_.get();
    if (!p) return;
    XML_SetUserData(p, this);
    XML_SetReturnNSTriplet(p, XML_TRUE);
    XML_SetElementHandler(p, &context_finder::on_start, &context_finder::on_end);
    XML_SetNamespaceDeclHandler(p, &context_finder::on_declaration, nullptr);
    XML_SetXmlDeclHandler(p, &context_finder::on_xml_declaration);
    XML_SetStartDoctypeDeclHandler(p, &context_finder::on_doctype);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  std::optional<std::vector<open_element>> find(int fd) {
    if (!parser_) return std::nullopt;
    char first = 0;
    if (::pread(fd, &first, 1, 0) != 1) return std::nullopt;
    // ASCII-compatible from the first byte: no UTF-16 (a UTF-8 byte order
    // mark starts with 0xEF).
    if (first != '<' && first != ' ' && first != '\t' && first != '\n' && first != '\r' &&
        static_cast<unsigned char>(first) != 0xEF)
      return std::nullopt;
    for (int64_t at = 0; at < head_limit && !done_;) {
      void* buffer = XML_GetBuffer(parser_.get(), static_cast<int>(block_size));
      if (!buffer) return std::nullopt;
      const ssize_t got = read_block(fd, buffer, block_size, at);
      if (got <= 0) return std::nullopt;
      at += got;
      if (XML_ParseBuffer(parser_.get(), static_cast<int>(got), XML_FALSE) == XML_STATUS_ERROR) break;
    }
    if (!found_ || refused_) return std::nullopt;
    return std::move(open_);
  }

 private:
  static context_finder& self(void* data) { return *static_cast<context_finder*>(data); }

  void stop(bool found) {
    done_ = true;
    found_ = found;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  static void XMLCALL on_xml_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding && !same_ignoring_case(encoding, "UTF-8")) self(data).refused_ = true;
  }
  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(data).refused_ = true;
    self(data).stop(false);
  }
  static void XMLCALL on_declaration(void* data, const XML_Char* prefix, const XML_Char* uri) {
    self(data).pending_.push_back(declaration{prefix ? prefix : "", uri ? uri : ""});
  }
  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char**) {
    context_finder& f = self(data);
    const name_parts parts = split(name);
    if (parts.local == "trkpt" && f.open_.size() == 3 && f.open_[0].local == "gpx" && f.open_[1].local == "trk" &&
        f.open_[2].local == "trkseg" && (parts.uri == gpx11_uri || parts.uri == gpx10_uri || parts.uri.empty()) &&
        std::all_of(f.open_.begin(), f.open_.end(), [&](const open_element& e) { return e.uri == parts.uri; })) {
      f.stop(true);
      return;
    }
    f.open_.push_back(open_element{std::string(parts.uri), std::string(parts.local), std::string(parts.prefix),
                                   std::move(f.pending_)});
    f.pending_.clear();
  }
  static void XMLCALL on_end(void* data, const XML_Char*) {
    context_finder& f = self(data);
    if (!f.open_.empty()) f.open_.pop_back();
  }

  parser_ptr parser_;
  std::vector<open_element> open_;
  std::vector<declaration> pending_;
  bool done_ = false;
  bool found_ = false;
  bool refused_ = false;
};

// An attribute value as the opening writes it: beside the markup
// characters, tab and line ends go as references, since a parser would read
// them literally as spaces.
void append_escaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// The start tags of the elements open around a track point, on one line.
std::string opening_of(const std::vector<open_element>& context) {
  std::string out;
  for (const open_element& e : context) {
    out += '<';
    if (!e.prefix.empty()) out += e.prefix + ":";
    out += e.local;
    for (const declaration& d : e.declared) {
      out += " xmlns";
      if (!d.prefix.empty()) out += ":" + d.prefix;
      out += "=\"";
      append_escaped(out, d.uri);
      out += '"';
    }
    out += '>';
  }
  return out;
}

unsigned long characters_of(std::string_view utf8) {
  return static_cast<unsigned long>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Splits at track points' tags written as the file's first one is, one
// near each k/parts of the file; nothing when none is found.
std::optional<split_plan> plan_splits(int fd, int64_t size, unsigned parts) {
  std::optional<std::vector<open_element>> context = context_finder().find(fd);
  if (!context) return std::nullopt;
  const std::string prefix = context->back().prefix;
  const std::string tag = "<" + (prefix.empty() ? std::string() : prefix + ":") + "trkpt";
  split_plan plan;
  std::string window;
  for (unsigned k = 1; k < parts; ++k) {
    const int64_t from = std::max(size * k / parts, plan.at.empty() ? int64_t{0} : plan.at.back() + 1);
    window.assign(search_window, '\0');
    const ssize_t got = read_block(fd, window.data(), window.size(), from);
    if (got <= 0) break;
    window.resize(static_cast<std::size_t>(got));
    for (std::size_t at = window.find(tag); at != std::string::npos; at = window.find(tag, at + 1)) {
      if (at + tag.size() >= window.size()) break;
      const char next = window[at + tag.size()];
      if (next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '>' && next != '/') continue;
      plan.at.push_back(from + static_cast<int64_t>(at));
      break;
    }
  }
  if (plan.at.empty()) return std::nullopt;
  plan.opening = opening_of(*context);
  plan.opening_columns = characters_of(plan.opening);
  plan.context = std::move(*context);
  return plan;
}

// -------- Reading --------

// Reads from the reader's current state to the end of the file, or to the
// split where it stops: the outcome, and the message of an error that has
// no position in the file (one that has is the reader's own).
struct feed_result {
  outcome how = outcome::read;
  std::string error;
};

feed_result feed(document_reader& reader, int fd, const std::string& path, std::optional<int64_t> from,
                 const std::atomic<bool>* cancelled) {
  int64_t total = 0;
  for (;;) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) return {outcome::failed, {}};
    void* buffer = reader.buffer();
    if (!buffer) return {outcome::failed, path + ": cannot read: out of memory"};
    const ssize_t got =
        read_block(fd, buffer, block_size, from ? std::optional<int64_t>(*from + total) : std::nullopt);
    if (got < 0) return {outcome::failed, path + ": cannot read: " + std::strerror(errno)};
    if (got == 0 && total == 0 && !from) return {outcome::failed, path + ": is empty"};
    total += got;
    const outcome how = reader.parse_buffer(static_cast<std::size_t>(got), got == 0);
    if (how != outcome::read || got == 0) return {how, {}};
  }
}

// A later part of the file, read by a thread of its own.
class later_part {
 public:
  later_part(int fd, const std::string& path, const split_plan& plan, std::size_t index)
      : reader_(path, &plan, index),
        thread_([this, fd, path, &plan, index] {
          try {
            const nearest_rounding nearest;
            if (!reader_.created()) {
              result_ = {outcome::failed, path + ": cannot read: out of memory"};
              return;
            }
            const outcome how = reader_.parse(plan.opening.data(), plan.opening.size(), false);
            result_ = how != outcome::read ? feed_result{how, {}}
                                           : feed(reader_, fd, path, plan.at[index - 1], &cancelled_);
          } catch (...) {
            thrown_ = std::current_exception();
          }
        }) {}
  ~later_part() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
  }
  later_part(const later_part&) = delete;
  later_part& operator=(const later_part&) = delete;

  // Waits for the part; rethrows what its reading threw.
  document_reader& finish(feed_result& result) {
    thread_.join();
    if (thrown_) std::rethrow_exception(thrown_);
    result = std::move(result_);
    return reader_;
  }

 private:
  document_reader reader_;
  std::atomic<bool> cancelled_{false};
  feed_result result_;
  std::exception_ptr thrown_;
  std::thread thread_;  // last: it starts once everything it uses is built
};

read_result read_sequentially(int fd, const std::string& path) {
  document_reader reader(path);
  if (!reader.created()) return failure(path + ": cannot read: out of memory");
  const feed_result fed = feed(reader, fd, path, std::nullopt, nullptr);
  if (fed.how == outcome::failed) return failure(fed.error.empty() ? reader.error() : fed.error);
  return success(reader.take_records());
}

// The first part on this thread, the others on threads of their own; then,
// from the first on, each reading that stopped at a split goes on with the part
// that started there, until one reads to the end.
read_result read_in_parts(int fd, const std::string& path, const split_plan& plan) {
  std::vector<std::unique_ptr<later_part>> later;
  try {
    for (std::size_t k = 1; k <= plan.at.size(); ++k) later.push_back(std::make_unique<later_part>(fd, path, plan, k));
  } catch (const std::system_error&) {
    later.clear();  // no threads to be had: one reading
    return read_sequentially(fd, path);
  }
  document_reader whole(path, &plan, 0);
  if (!whole.created()) return failure(path + ": cannot read: out of memory");
  feed_result fed = feed(whole, fd, path, std::nullopt, nullptr);
  unsigned parts = 1;
  while (fed.how == outcome::stopped_at_split) {
    document_reader& next = later[whole.stopped_before_part() - 1]->finish(fed);
    next.shift_by(whole.shift_for_next());
    ++parts;
    if (fed.how == outcome::failed) {
      read_result failed = failure(fed.error.empty() ? next.error() : fed.error);
      failed.parts = parts;
      return failed;
    }
    whole.go_on_with(next);
  }
  if (fed.how == outcome::failed) return failure(fed.error.empty() ? whole.error() : fed.error);
  read_result result = success(whole.take_records());
  result.parts = parts;
  return result;
}

}  // namespace

read_result read_gpx(const std::string& path, const read_options& options) {
  const file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failure(path + ": cannot open: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure(path + ": cannot open: " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failure(path + ": is a directory");

  const nearest_rounding nearest;
  unsigned parts = options.parts != 0 ? options.parts : working_threads();
  if (S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<uint64_t>(info.st_size) >= options.parallel_from &&
      parts > 1) {
    if (const std::optional<split_plan> plan = plan_splits(fd.get(), info.st_size, parts))
      return read_in_parts(fd.get(), path, *plan);
  }
  return read_sequentially(fd.get(), path);
}

read_result read_gpx_text(std::string_view text, const std::string& name) {
  if (text.empty()) return failure(name + ": is empty");
  const nearest_rounding nearest;
  document_reader reader(name);
  if (!reader.created()) return failure(name + ": cannot read: out of memory");
  for (std::size_t at = 0; at < text.size(); at += block_size) {
    const std::size_t length = std::min(block_size, text.size() - at);
    if (reader.parse(text.data() + at, length, false) == outcome::failed) return failure(reader.error());
  }
  if (reader.parse(nullptr, 0, true) == outcome::failed) return failure(reader.error());
  return success(reader.take_records());
}

}  // namespace zentrek::gpx

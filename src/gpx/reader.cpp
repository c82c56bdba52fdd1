// The GPX reader: libexpat, namespace-aware, one pass over the file fed in
// 64 KiB blocks.  Only the text of the element being read is kept (at most
// text_cap bytes); elements the reader does not know are skipped whole by
// depth counting, so memory beyond the records read stays bounded whatever
// the file holds.
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "gpx/gpx.h"
#include "gpx/rounding.h"
#include "gpx/symbols.h"
#include "gpx/value_text.h"
#include "gpx/xml_text.h"
#include "ground/shown_text.h"

namespace zentrek::gpx {
namespace {

// Both entry points feed expat in pieces of this size. It is cast to int for expat's calls, so it
// must stay within an int.
constexpr std::size_t block_size = 64 * 1024;
// Two buffers share this limit with different results: a text field that passes it fails the whole
// read, while a carried element that passes it is dropped and reported in left_out.
constexpr std::size_t text_cap = 64 * 1024;
// Expat keeps one markup item (a tag, a comment) whole until it ends; a file
// whose single item passes this many bytes is refused.
constexpr int64_t markup_cap = 16 * 1024 * 1024;
// A space cannot occur in an XML name, so the first one found marks the end of the URI.
constexpr XML_Char namespace_separator = ' ';

constexpr std::string_view gpx11_uri = "http://www.topografix.com/GPX/1/1";
constexpr std::string_view gpx10_uri = "http://www.topografix.com/GPX/1/0";

struct parser_deleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using parser_ptr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, parser_deleter>;

// Owns one descriptor and closes it on every way out of the scope. A negative value from a failed
// open may be held and is not closed. Copying is deleted because two owners would close the same
// descriptor twice.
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

// URIs are compared whole and exactly, as XML namespaces require. One that is not listed gives
// none, and classify then skips the element.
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

// The state of the reader for an open element: classify takes the parent's kind and the child's
// name and gives the child's kind. An element of kind skip is counted in skip_depth_ and gets no
// frame on the stack.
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
  metadata,  // <metadata>: its children are carried
  carry,     // an element kept as GPX text for a GPX output (see carried_)
  skip,
};

// Tells apply where the text of a finished element goes. It matters for kind text; the structural
// kinds leave it at none.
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

// The defaults make an element without further data one that is skipped, and let classify write
// {kind::wpt} with the field left at none.
struct element {
  kind k = kind::skip;
  field f = field::none;
};

// Both views point into expat's own string, which lasts only for the handler call. Whatever must
// live longer, such as a frame's name or gpx_uri_, is copied into a std::string.
struct name_parts {
  std::string_view uri;
  std::string_view local;
};

// Expat hands names over as "uri local" or "local" (it refuses a namespace
// URI holding the separator, so the parts are plain).
name_parts split(const XML_Char* name) {
  // For the GPX 1.1 waypoint tag the parts are the 1.1 URI and "wpt". A name in no namespace has
  // no separator and gets an empty URI, which lets a file without xmlns match an empty gpx_uri_.
  const std::string_view full(name);
  const std::size_t first = full.find(namespace_separator);
  if (first == std::string_view::npos) return {{}, full};
  return {full.substr(0, first), full.substr(first + 1)};
}

// An error with the position it was found at, as the reader counted it.
struct fault {
  unsigned long line = 0;
  unsigned long column = 0;  // from 1
  std::string message;
};

std::string located(const std::string& file, const fault& f) {
  return file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message;
}

bool is_point(kind k) { return k == kind::wpt || k == kind::rtept || k == kind::trkpt; }

element text(field f) { return {kind::text, f}; }

// What a child element is, from its parent and its name.  `gpx` tells that
// the child is in the document's GPX namespace.
element classify(kind parent, bool gpx, garmin ns, std::string_view local) {
  // A break anywhere in this switch leads to the final return, which skips the child with
  // everything inside it. A new element therefore needs a line under its parent here, and a text
  // element also a case in apply.
  switch (parent) {
    case kind::gpx:
      if (!gpx) break;
      if (local == "metadata") return {kind::metadata};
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
        if (local == "extensions") return {kind::point_extensions};
        // A track point's texts have no field in the model: carried.
        if (parent == kind::trkpt && (local == "name" || local == "cmt" || local == "desc" || local == "src" ||
                                      local == "link" || local == "sym" || local == "type"))
          return {kind::carry};
        // For a trkpt the carry test above has already returned for name, cmt and sym, so these
        // three lines serve wpt and rtept.
        if (local == "name") return text(field::name);
        if (local == "cmt") return text(field::cmt);
        if (local == "sym") return text(field::sym);
        if (parent != kind::trkpt && (local == "desc" || local == "src" || local == "link" || local == "type"))
          return {kind::carry};
        break;
      }
      // GPX 1.0 has no extensions element: foreign elements sit in the point.
      return classify(kind::point_extensions, gpx, ns, local);
    case kind::point_extensions:
      if (ns == garmin::gpx_extensions && local == "WaypointExtension") return {kind::waypoint_extension};
      // Either Garmin namespace is accepted for this name, since older files hold the track point
      // data under GpxExtensions.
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
      // atemp and Temperature fill the same field, so when both are present the later one in the
      // file stays. wtemp has a field of its own because it ranks behind them whatever the order.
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
      if (local == "cmt" || local == "desc" || local == "src" || local == "link" || local == "type")
        return {kind::carry};
      break;
    case kind::trk:
      if (!gpx) break;
      if (local == "name") return text(field::track_name);
      if (local == "cmt" || local == "desc" || local == "src" || local == "link" || local == "number" ||
          local == "type")
        return {kind::carry};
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
    case kind::metadata:
      // The extensions child of metadata is skipped with its content; the other GPX children are
      // each carried as an element of their own.
      if (gpx && local != "extensions") return {kind::carry};
      break;
    case kind::carry:
      // GPX children of a carried element, such as the text inside a link, become part of the same
      // carried text. Children from another namespace are skipped.
      if (gpx) return {kind::carry};
      break;
    // A text element has no known children. Text around a skipped child still joins up: "ab", a
    // child holding "c", then "d" gives "abd".
    case kind::text:
    case kind::skip:
      break;
  }
  return {kind::skip};
}

// True for an empty text too, so callers need no separate test for it. Tabs and line breaks do not
// count as blanks.
bool only_blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, independent of the locale; the other bytes, UTF-8 sequences
    // included, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<model::display_mode> display_mode_from(std::string_view text) {
  if (same_ignoring_case(text, "SymbolAndName")) return model::display_mode::symbol_and_name;
  if (same_ignoring_case(text, "SymbolOnly")) return model::display_mode::symbol_only;
  if (same_ignoring_case(text, "SymbolAndDescription")) return model::display_mode::symbol_and_comment;
  // An unknown mode is not an error: apply stores the empty value and the waypoint's display stays
  // absent.
  return std::nullopt;
}

// "Category 1" to "Category 16" are the bits 0 to 15 of the unit's categories.
std::optional<unsigned> category_bit(std::string_view text) {
  constexpr std::string_view prefix = "Category ";
  // The size test also refuses the bare prefix with no number after it, so the substr below has at
  // least one character.
  if (text.size() <= prefix.size() || !same_ignoring_case(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  const auto number = parse_unsigned(text.substr(prefix.size()));
  if (!number || *number < 1 || *number > 16) return std::nullopt;
  // "Category 3" gives bit 2, which apply turns into the mask 4; 0 and 17 are refused by the range
  // test above.
  return *number - 1;
}

// A value quoted for a message, cut at 40 bytes.
std::string quoted(std::string_view text) {
  constexpr std::size_t most = 40;
  std::string out = "\"";
  if (text.size() <= most) {
    out += shown_text(text);
  } else {
    // The cut steps back while the first byte left out is a UTF-8 continuation byte, so no
    // character is split. With a two-byte character at bytes 39 and 40, the cut moves from 40 to
    // 39 and 39 bytes are kept.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    out += shown_text(text.substr(0, cut));
    out += "...";
  }
  return out + "\"";
}

// One open element on the stack. The position is that of its start tag, kept because a bad value
// is noticed at the end tag, when expat's own position has moved on.
struct frame {
  kind k;
  field f;
  std::string local;  // the element's name, for messages
  unsigned long line;
  unsigned long column;
};

enum class outcome { read, failed };

// Turns expat's events into model records. start classifies each element against the top of stack_
// and pushes a frame, characters gathers its text, and end pops the frame and stores the result.
// Points, routes and tracks are built in the members waypoint_, track_point_, route_, segment_ and
// track_, then handed to keep. Call created() first, then parse or parse_buffer until the last
// piece; after a failure read error(), after success take_records() and take_left_out().
class document_reader {
 public:
  document_reader(std::string name, const read_options& options)
      : parser_(XML_ParserCreateNS(nullptr, namespace_separator)), name_(std::move(name)), options_(options) {
    XML_Parser p = parser_.get();
    // Without a parser no handler can be set. The object exists but must not be used further,
    // which is why callers test created() right after construction.
    if (!p) return;
    // Expat keeps this pointer for the handlers, so the reader must stay at the same address while
    // parsing.
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &document_reader::on_start, &document_reader::on_end);
    XML_SetCharacterDataHandler(p, &document_reader::on_text);
    XML_SetCommentHandler(p, &document_reader::on_comment);
    XML_SetProcessingInstructionHandler(p, &document_reader::on_instruction);
    XML_SetStartDoctypeDeclHandler(p, &document_reader::on_doctype);
    XML_SetEntityDeclHandler(p, &document_reader::on_entity);
    // Expat is told not to process external parameter entities or an external DTD subset, so
    // parsing does not lead to other files.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    stack_.reserve(16);
  }

  bool created() const { return parser_ != nullptr; }

  // Feeds bytes that the caller put into buffer().
  void* buffer() { return XML_GetBuffer(parser_.get(), static_cast<int>(block_size)); }
  outcome parse_buffer(std::size_t length, bool last) {
    // Counted before the parse, so that check can compare all bytes handed over with the place of
    // the last event.
    fed_ += static_cast<int64_t>(length);
    return check(XML_ParseBuffer(parser_.get(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE));
  }
  outcome parse(const char* data, std::size_t length, bool last) {
    fed_ += static_cast<int64_t>(length);
    return check(XML_Parse(parser_.get(), data, static_cast<int>(length), last ? XML_TRUE : XML_FALSE));
  }

  // Has a meaning only after a parse call returned failed; before that the fault is empty and its
  // position is 0:0.
  std::string error() const { return located(name_, fault_); }
  // The elements to be carried that were too long, each named at its place.
  std::vector<std::string> take_left_out() { return std::move(left_out_); }

  // Everything read, proximity waypoints last.
  model::collection take_records() {
    // Into a vector of the exact size, each block of the records read given
    // back once moved: a file of many waypoints is never held twice over,
    // nor in a vector's spare half.
    std::size_t count = proximity_.size();
    for (const std::vector<model::record>& block : read_) count += block.size();
    // Reserving the exact count first means that none of the emplace_back calls below has to move
    // the records to a larger array.
    records_.records.reserve(count);
    for (std::vector<model::record>& block : read_) {
      for (model::record& r : block) records_.records.emplace_back(std::move(r));
      // Swapping with an empty temporary releases the block's memory at once; clear() would keep
      // its capacity.
      std::vector<model::record>().swap(block);
    }
    read_.clear();
    for (model::proximity_waypoint& p : proximity_) records_.records.emplace_back(std::move(p));
    proximity_.clear();
    // records_ is a member, so without std::move the return would copy the whole collection. The
    // reader is spent afterwards.
    return std::move(records_);
  }


 private:
  outcome check(XML_Status status) {
    if (status == XML_STATUS_ERROR) {
      // When a handler has stopped the parser, expat reports only that parsing was aborted.
      // failed_ is then set, and the handler's own message is kept instead of that one.
      if (!failed_) fail_here(XML_ErrorString(XML_GetErrorCode(parser_.get())));
      return outcome::failed;
    }
    // The distance from the last event to the end of the fed data is the size of the item still
    // pending. With the last event at byte 100, 256 full blocks (16777216 bytes) leave 16777116
    // pending and pass; one more block gives 16842652 and is refused.
    if (fed_ - last_event_ > markup_cap) {
      fail_here("a tag or comment longer than 16 MiB is not accepted");
      return outcome::failed;
    }
    return outcome::read;
  }

  static document_reader& self(void* data) { return *static_cast<document_reader*>(data); }

  // Notes the byte offset of the current event. It has to be called from the handlers of all
  // ordinary events, or a long run of them would look to check like one huge item.
  void touch() { last_event_ = XML_GetCurrentByteIndex(parser_.get()); }

  void fail_at(unsigned long line, unsigned long column, const std::string& message) {
    // The first fault wins; later ones, which may just follow from it, cannot replace its message
    // or position.
    if (failed_) return;
    failed_ = true;
    fault_ = fault{line, column, message};
    // XML_FALSE makes the stop final. Expat may still deliver a few callbacks after it, such as
    // the end of an empty element, so start, characters and end test failed_ themselves.
    XML_StopParser(parser_.get(), XML_FALSE);
  }
  void fail_here(const std::string& message) {
    // Expat counts columns from 0 and lines from 1, hence the addition for the column alone.
    fail_at(XML_GetCurrentLineNumber(parser_.get()), XML_GetCurrentColumnNumber(parser_.get()) + 1, message);
  }

  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Called as the DOCTYPE begins, so parsing stops before the declarations inside it are worked
    // through.
    self(data).fail_here("a DOCTYPE is not accepted");
  }
  static void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                const XML_Char*, const XML_Char*, const XML_Char*) {
    self(data).fail_here("an entity declaration is not accepted");
  }
  // A comment has no content the reader wants, but it counts as an event, so many short comments
  // in a row do not add up to markup_cap.
  static void XMLCALL on_comment(void* data, const XML_Char*) { self(data).touch(); }
  static void XMLCALL on_instruction(void* data, const XML_Char*, const XML_Char*) { self(data).touch(); }

  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    self(data).start(name, attributes);
  }
  static void XMLCALL on_end(void* data, const XML_Char*) { self(data).end(); }
  static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    // The text from expat is not null-terminated; the length is the only sign of its end.
    self(data).characters(std::string_view(text, static_cast<std::size_t>(length)));
  }

  void start(const XML_Char* name, const XML_Char** attributes) {
    touch();
    if (failed_) return;
    if (skip_depth_ > 0) {
      // Inside a skipped element only the nesting is counted. An element with one child takes the
      // depth through 1, 2, 1 and 0, and normal reading goes on at 0.
      ++skip_depth_;
      return;
    }
    const name_parts parts = split(name);
    if (stack_.empty()) {
      start_root(parts);
      return;
    }
    // The namespace must be the root's own: in a GPX 1.0 file an element in the 1.1 namespace is
    // not taken as GPX.
    const bool in_gpx = parts.uri == gpx_uri_;
    const element e = classify(stack_.back().k, in_gpx, garmin_namespace(parts.uri), parts.local);
    if (e.k == kind::skip) {
      skip_depth_ = 1;
      return;
    }
    const unsigned long line = XML_GetCurrentLineNumber(parser_.get());
    const unsigned long column = XML_GetCurrentColumnNumber(parser_.get()) + 1;
    // A false return means that start_point has recorded a fault. No frame is pushed then, which
    // does no harm because end returns early once failed_ is set.
    if (is_point(e.k) && !start_point(e.k, parts.local, attributes)) return;
    // The members being built are reset at the start tag, not at the end, so whatever the previous
    // element left in them, even moved-from, is gone before use.
    if (e.k == kind::rte) route_ = model::route{};
    if (e.k == kind::trk) track_ = model::track{};
    if (e.k == kind::trkseg) segment_.clear();
    if (e.k == kind::text) text_.clear();
    // Must come before the push_back: start_carried looks at the top of the stack as the parent,
    // to tell a new carried element from one nested in another.
    if (e.k == kind::carry) start_carried(parts.local, attributes);
    stack_.push_back(frame{e.k, e.f, std::string(parts.local), line, column});
  }

  // An element the model has no field for, kept as GPX text: its tag with
  // the attributes that are in no namespace, its text, its GPX children.
  void start_carried(std::string_view local, const XML_Char** attributes) {
    // A parent of another kind means that this is the outermost carried element, so the buffer
    // starts afresh. A nested one appends to what its parent has written.
    if (stack_.back().k != kind::carry) {
      carried_.clear();
      carry_dropped_ = false;
    }
    carried_ += '<';
    carried_ += local;
    // Expat passes attributes as name and value in turn, ended by a null pointer.
    for (const XML_Char** a = attributes; *a; a += 2) {
      if (std::string_view(a[0]).find(namespace_separator) != std::string_view::npos) continue;
      carried_ += ' ';
      carried_ += a[0];
      carried_ += "=\"";
      // Expat hands over the value with its character references already resolved, so it goes
      // through append_xml_text instead of being added raw.
      append_xml_text(carried_, a[1]);
      carried_ += '"';
    }
    carried_ += '>';
    if (carried_.size() > text_cap) carry_dropped_ = true;
  }

  void end_carried(const frame& f) {
    carried_ += "</";
    carried_ += f.local;
    carried_ += '>';
    // end has already popped this element's frame, so the top of the stack is its parent.
    const kind parent = stack_.back().k;
    // A nested element stays in carried_ until the outermost one ends; storing it here would cut
    // the text in two.
    if (parent == kind::carry) return;
    // Too long an element is left out whole, since a part of it would not be well-formed. The read
    // goes on and the message names the place of the start tag.
    if (carry_dropped_) {
      carried_.clear();
      left_out_.push_back(located(name_, fault{f.line, f.column,
                                               f.local + " is longer than " + std::to_string(text_cap) +
                                                   " bytes and is left out"}));
    } else if (parent == kind::metadata) {
      records_.gpx_metadata.push_back(std::move(carried_));
    } else {
      // Anything but rte, trk and trkpt as parent is a wpt or rtept here, and both build
      // waypoint_. GPX 1.1 puts type after sym in a point and after number in a route, and the
      // other carried texts before them, so type is stored apart.
      model::gpx_texts& texts = parent == kind::rte     ? route_.gpx.fill()
                                : parent == kind::trk   ? track_.gpx.fill()
                                : parent == kind::trkpt ? track_point_.gpx.fill()
                                                        : waypoint_.gpx.fill();
      // A track point's elements stay together, in their order.
      const bool kept = f.local == "type" && parent != kind::trkpt ? texts.add_after(carried_)
                                                                   : texts.add_before(carried_);
      if (!kept) left_out_.push_back(located(name_, fault{f.line, f.column, f.local + " is left out: too much text"}));
    }
    // Also brings the string back to a known state after the std::move above.
    carried_.clear();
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
    // Later elements are compared with this copy. It is empty when the root has no namespace, and
    // elements without a namespace then count as GPX.
    gpx_uri_ = std::string(parts.uri);
    // The position 0:0 never reaches a message, because only text and carried elements are
    // reported through their frame.
    stack_.push_back(frame{kind::gpx, field::none, "gpx", 0, 0});
  }

  std::optional<int32_t> coordinate(std::string_view tag, const XML_Char** attributes, std::string_view which,
                                    long double limit) {
    const XML_Char* value = nullptr;
    // The name must match exactly. A prefixed attribute arrives with its URI in front, so it is
    // not taken for lat or lon.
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
    // The limits themselves are allowed: a lat of 90 or -90 passes, 90.1 is refused.
    if (*degrees > limit || *degrees < -limit) {
      fail_here(std::string(which) + " " + std::string(text) + " is beyond " +
                std::to_string(static_cast<int>(limit)) + " degrees");
      return std::nullopt;
    }
    return semicircles_nearest(*degrees);
  }

  bool start_point(kind k, std::string_view tag, const XML_Char** attributes) {
    // Latitude is checked first, so a point with neither attribute is reported as having no lat.
    const auto latitude = coordinate(tag, attributes, "lat", 90.0L);
    if (!latitude) return false;
    const auto longitude = coordinate(tag, attributes, "lon", 180.0L);
    if (!longitude) return false;
    // A wtemp belongs to one point; without the reset, the next point lacking a temperature would
    // inherit it.
    wtemp_.reset();
    if (k == kind::trkpt) {
      track_point_ = model::track_point{};
      track_point_.where = {*latitude, *longitude};
    } else {
      waypoint_ = model::waypoint{};
      waypoint_.where = {*latitude, *longitude};
    }
    // From here until the next point starts, this decides whether apply writes the fields both
    // have, such as ele and time, to track_point_ or waypoint_.
    in_track_point_ = k == kind::trkpt;
    return true;
  }

  void characters(std::string_view text) {
    touch();
    if (failed_ || skip_depth_ > 0 || stack_.empty()) return;
    if (stack_.back().k == kind::carry) {
      // An element too long to carry is left behind, as any element the
      // reader does not keep.
      if (carried_.size() + text.size() > text_cap) carry_dropped_ = true;
      if (!carry_dropped_) append_xml_text(carried_, text);
      return;
    }
    // Text directly inside a structural element, usually the line breaks and indentation between
    // tags, is dropped.
    if (stack_.back().k != kind::text) return;
    // Tested before appending, so text_ never grows past the cap: 65536 bytes in total are
    // accepted, one more fails the read.
    if (text_.size() + text.size() > text_cap) {
      const frame& f = stack_.back();
      fail_at(f.line, f.column, f.local + " is longer than " + std::to_string(text_cap) + " bytes");
      return;
    }
    // Expat may deliver the text of one element in several calls, so it is appended here and
    // interpreted only in end.
    text_ += text;
  }

  void end() {
    touch();
    if (failed_) return;
    if (skip_depth_ > 0) {
      // A skipped element was never pushed, so its end tag only lowers the count and must not pop
      // a frame.
      --skip_depth_;
      return;
    }
    // The frame is moved out before the pop because the cases below still need its field, name and
    // position.
    const frame f = std::move(stack_.back());
    stack_.pop_back();
    switch (f.k) {
      case kind::text: apply(f); break;
      case kind::carry: end_carried(f); break;
      case kind::wpt:
        finish_waypoint();
        // Copied, not moved: the line below may need the same waypoint again for the proximity
        // list.
        keep(model::record(waypoint_));
        if (waypoint_.proximity) proximity_.push_back(model::proximity_waypoint{waypoint_});
        break;
      case kind::rtept:
        finish_waypoint();
        // This can move, as a route point is stored once and start_point assigns a fresh waypoint_
        // for the next one. Its proximity, if any, stays on the point and adds no proximity
        // waypoint.
        route_.points.push_back(model::route_point{std::move(waypoint_), std::nullopt});
        break;
      case kind::trkpt:
        // The water temperature stands in only when no other temperature was read. This has to
        // wait for the end of the point, since wtemp may come before atemp.
        if (!track_point_.temperature) track_point_.temperature = wtemp_;
        segment_.push_back(std::move(track_point_));
        break;
      // A trkseg without points still adds an empty segment, so the file's division of the track
      // is kept. The clear gives the moved-from vector a known state.
      case kind::trkseg: track_.segments.push_back(std::move(segment_)); segment_.clear(); break;
      case kind::rte: keep(model::record(std::move(route_))); break;
      case kind::trk: keep(model::record(std::move(track_))); break;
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

  // On a bad number the whole read fails and the target keeps its former value. The name in the
  // message is taken from the frame, so one function serves all measures.
  bool measure(const frame& f, std::string_view value, std::optional<float>& into) {
    const auto number = parse_measure(value);
    if (!number) {
      fail_at(f.line, f.column, f.local + " " + quoted(value) + " is not a number");
      return false;
    }
    into = *number;
    return true;
  }

  // An empty result means that the read has already been failed here, so callers just store
  // nothing. 255 passes; 300 is reported as beyond 255.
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
    // Numbers, times and symbols use this trimmed view, while names, comments and address parts
    // are stored from text_ with their blanks kept. The view points into text_, which must not
    // change while it is in use.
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
        } else if (options_.receiver_times && !model::receiver_seconds_of_utc(t.utc)) {
          fail_at(f.line, f.column,
                  "time " + quoted(value) +
                      " is outside the receiver's times, 1989-12-31T00:00:00Z to 2126-02-06T06:28:15Z");
        } else if (in_track_point_) {
          track_point_.time = t.utc;
        } else {
          waypoint_.time = t.utc;
        }
        break;
      }
      case field::name: if (!in_track_point_) waypoint_.name = text_; break;
      case field::cmt: if (!in_track_point_) waypoint_.comment = text_; break;
      case field::sym:
        if (in_track_point_) break;
        // A name no symbol number stands for goes on as text to a GPX file.
        // A second sym (not valid GPX, but read) replaces the first.
        waypoint_.symbol = symbol_number(value);
        if (!waypoint_.symbol && !value.empty()) {
          waypoint_.gpx.fill().set_symbol_name(value);
        } else if (waypoint_.gpx) {
          // Drops the name an earlier sym may have stored. If no carried elements remain either,
          // gpx is reset, so the waypoint looks as if it had never had any texts.
          model::gpx_texts& texts = waypoint_.gpx.fill();
          texts.set_symbol_name({});
          if (!texts.has_elements()) waypoint_.gpx.reset();
        }
        break;
      case field::proximity: if (!in_track_point_) measure(f, value, waypoint_.proximity); break;
      case field::temperature: measure(f, value, point_temperature()); break;
      case field::wtemp: measure(f, value, wtemp_); break;
      case field::depth: measure(f, value, point_depth()); break;
      // An unknown mode in a repeated DisplayMode clears the value of the first one.
      case field::display_mode: if (!in_track_point_) waypoint_.display = display_mode_from(value); break;
      case field::category:
        // Each Category adds its bit to those already set: "Category 1" and "Category 3" together
        // give 1 | 4 = 5. A text that names no category is ignored and does not fail the read.
        if (const auto bit = category_bit(value); bit && !in_track_point_)
          waypoint_.category = static_cast<uint16_t>(waypoint_.category.value_or(0) | 1U << *bit);
        break;
      case field::street:
        // The first StreetAddress that is not empty stays and later ones are ignored, whereas a
        // later City, State or Country replaces the earlier one.
        if (waypoint_.texts().address.empty() && !text_.empty()) waypoint_.place.fill().address = text_;
        break;
      case field::city: if (!text_.empty()) waypoint_.place.fill().city = text_; break;
      // A state or country of blanks alone (as units pad an unknown one,
      // and older downloads wrote it) is no value.
      case field::state: if (!only_blanks(text_)) waypoint_.place.fill().state = text_; break;
      case field::country: if (!only_blanks(text_)) waypoint_.place.fill().country = text_; break;
      // TrackPointExtension v1 bounds hr to 1..255 and cad to 0..254; hr 0
      // and cad 255, the units' marks for none, are no value (the writer
      // leaves them out too).
      case field::heart_rate:
        // Written to track_point_ whatever the point is. Under a wpt or rtept the value has no
        // effect on the records, since the next trkpt starts with a fresh track_point_, but a
        // malformed number still fails the read.
        if (const auto n = small_number(f, value); n && *n != 0) track_point_.heart_rate = *n;
        break;
      case field::cadence:
        if (const auto n = small_number(f, value); n && *n != 255) track_point_.cadence = *n;
        break;
      case field::route_name: route_.comment = text_; break;
      case field::route_number:
        // The number must fit 0 to 255; a larger one fails the read instead of being cut down.
        if (const auto n = small_number(f, value)) route_.number = *n;
        break;
      case field::track_name: track_.name = text_; break;
      case field::track_colour: track_.colour = colour_number(value); break;
      case field::none: break;
    }
  }

  parser_ptr parser_;
  std::string name_;
  read_options options_;
  bool failed_ = false;
  fault fault_;
  std::string gpx_uri_;
  // The open elements that are not skipped, from the root gpx to the current one; its top decides
  // what a child or a piece of text means.
  std::vector<frame> stack_;
  // Above 0 while inside a skipped element; stack_ is left alone during that time and its top
  // remains the skipped element's parent.
  int64_t skip_depth_ = 0;
  std::string text_;
  std::string carried_;  // the carried element being read, as GPX text
  bool carry_dropped_ = false;  // it grew beyond text_cap
  // Bytes handed to expat so far, and below it the offset of the latest event; check works with
  // the difference of the two.
  int64_t fed_ = 0;
  int64_t last_event_ = 0;

  // Until take_records runs, only the metadata texts are gathered here; the records themselves
  // wait in read_ and proximity_.
  model::collection records_;
  // The records read, in the file's order, until take_records: in blocks of
  // a fixed size, so that no block is ever copied to grow.
  static constexpr std::size_t block_records = 1024;
  // When this outer vector grows, the blocks are moved by their pointers and the records in them
  // stay where they are.
  std::vector<std::vector<model::record>> read_;
  void keep(model::record r) {
    // The 1025th record finds the first block full and opens a second one. The reserve must equal
    // block_records, or push_back could reallocate within a block.
    if (read_.empty() || read_.back().size() == block_records) {
      read_.emplace_back();
      read_.back().reserve(block_records);
    }
    read_.back().push_back(std::move(r));
  }
  // Held apart from read_ because these records must come after all others, while a wpt that
  // yields one may stand anywhere among them.
  std::vector<model::proximity_waypoint> proximity_;
  std::vector<std::string> left_out_;
  // Shared by wpt and rtept, which cannot nest in each other, so one member is enough.
  model::waypoint waypoint_;
  model::track_point track_point_;
  bool in_track_point_ = false;
  std::optional<float> wtemp_;
  model::route route_;
  model::track track_;
  model::track_segment segment_;
};

// The result holds no records, so what was read before the fault is not passed on.
read_result failure(std::string message) {
  read_result result;
  result.error = std::move(message);
  return result;
}

read_result success(document_reader& reader) {
  read_result result;
  result.records = reader.take_records();
  result.left_out = reader.take_left_out();
  return result;
}

// Reads into buffer until it is full or the file ends; the count, or -1.
ssize_t read_block(int fd, void* buffer, std::size_t size) {
  std::size_t got = 0;
  char* into = static_cast<char*>(buffer);
  // read may return fewer bytes than asked for, from a pipe for example, so the loop goes on until
  // the block is full. A count of 0 thus means the end of the file, which read_gpx relies on.
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    // A signal that interrupts the call before any data came is no error; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

read_result read_gpx(const std::string& path, const read_options& options) {
  const file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failure(path + ": cannot open: " + std::strerror(errno));
  // On Linux a directory can be opened for reading and fails only at read, so it is looked for
  // here to give a clear message. fstat asks about the file that was opened, not about whatever
  // the path names by now.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure(path + ": cannot open: " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failure(path + ": is a directory");

  const nearest_rounding nearest;
  document_reader reader(path, options);
  if (!reader.created()) return failure(path + ": cannot read: out of memory");
  for (int64_t total = 0;;) {
    // Expat owns this memory and a parse may move it, so a buffer is fetched anew for each block
    // and not kept across parse_buffer.
    void* buffer = reader.buffer();
    if (!buffer) return failure(path + ": cannot read: out of memory");
    const ssize_t got = read_block(fd.get(), buffer, block_size);
    if (got < 0) return failure(path + ": cannot read: " + std::strerror(errno));
    // Tested before expat sees the end, to give a plainer message than its own for a document
    // without elements.
    if (got == 0 && total == 0) return failure(path + ": is empty");
    total += got;
    // The empty block at the end of the file doubles as the final call, with which expat checks
    // that the document is complete, so a truncated file fails here.
    if (reader.parse_buffer(static_cast<std::size_t>(got), got == 0) == outcome::failed) return failure(reader.error());
    if (got == 0) return success(reader);
  }
}
read_result read_gpx_text(std::string_view text, const std::string& name, const read_options& options) {
  if (text.empty()) return failure(name + ": is empty");
  const nearest_rounding nearest;
  document_reader reader(name, options);
  if (!reader.created()) return failure(name + ": cannot read: out of memory");
  // Cutting the text into pieces keeps each length within an int and lets check test markup_cap
  // after each one. A text of 150000 bytes goes in as 65536, 65536 and 18928.
  for (std::size_t at = 0; at < text.size(); at += block_size) {
    const std::size_t length = std::min(block_size, text.size() - at);
    if (reader.parse(text.data() + at, length, false) == outcome::failed) return failure(reader.error());
  }
  // No piece above is marked as last, so this empty call tells expat that the document has ended;
  // without it an unclosed element would go unnoticed.
  if (reader.parse(nullptr, 0, true) == outcome::failed) return failure(reader.error());
  return success(reader);
}

}  // namespace zentrek::gpx

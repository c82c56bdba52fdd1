// The record model: what a receiver or a file holds, in plain typed structs
// that every format and the receiver link translate to and from.
//
// Units: positions are semicircles on WGS 84 (2^31 = 180 degrees, north and
// east positive), held exactly as the receiver sends them; times are
// seconds since 1970-01-01 00:00:00 UTC in 64 bits (utc_seconds: every time
// a GPX file holds), turned into the receiver's 32-bit seconds and back by
// the one pair of functions below; altitude and depth are
// metres, temperature degrees Celsius, distances metres.  A field that a
// layout lacks, or that the receiver marked unknown, is absent: the wire's
// own markers (1.0e25, 0xFFFFFFFF, 0xFF) are decoded and encoded at the link.
//
// Follows the record kinds of the Garmin Device Interface Specification
// (waypoint, route, track, proximity, clock, product, position).  Known
// limits: no almanac, no flight book or fitness records beyond a track
// point's heart rate and cadence.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ground/calendar.h"

namespace zentrek::model {

// A time: seconds since 1970-01-01 00:00:00 UTC, negative before.
using utc_seconds = int64_t;

// The receiver's time field counts unsigned 32-bit seconds from its epoch
// (calendar::receiver_epoch_since_1970) to calendar::receiver_last_since_1970.

// Which values of a layout's time field stand for "no time".
enum class receiver_no_time : uint8_t {
  none,              // every value is a time (the D300 track point, kept as sent)
  all_ones,          // 0xFFFFFFFF (D108 to D110, D301 and the later track points)
  zero_or_all_ones,  // 0 and 0xFFFFFFFF (D100 to D104: most units leave it 0)
};

// The time a receiver's 32-bit field holds, or none for the values the
// layout marks as no time.
inline std::optional<utc_seconds> utc_of_receiver_seconds(uint32_t field, receiver_no_time no_time) {
  const bool all_ones = field == 0xFFFFFFFFu;
  if (no_time == receiver_no_time::all_ones && all_ones) return std::nullopt;
  if (no_time == receiver_no_time::zero_or_all_ones && (all_ones || field == 0)) return std::nullopt;
  return calendar::receiver_epoch_since_1970 + static_cast<utc_seconds>(field);
}

// The receiver's 32-bit seconds of a time, or none for a time outside
// 1989-12-31 00:00:00 to 2126-02-06 06:28:15 UTC, which no receiver field
// (and no exchange-file date) can hold.
inline std::optional<uint32_t> receiver_seconds_of_utc(utc_seconds t) {
  if (t < calendar::receiver_epoch_since_1970 || t > calendar::receiver_last_since_1970) return std::nullopt;
  return static_cast<uint32_t>(t - calendar::receiver_epoch_since_1970);
}

struct position {
  int32_t latitude = 0;   // semicircles
  int32_t longitude = 0;  // semicircles
  friend bool operator==(const position& a, const position& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude;
  }
};

// A value kept on the heap only when there is one, so that a record
// without it costs one pointer; copies copy the value.
template <typename T>
class boxed {
 public:
  boxed() = default;
  boxed(const boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  boxed(boxed&&) noexcept = default;
  boxed& operator=(const boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  boxed& operator=(boxed&&) noexcept = default;
  explicit operator bool() const { return value_ != nullptr; }
  void reset() { value_.reset(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  // The value, made empty first when there is none.
  T& fill() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  friend bool operator==(const boxed& a, const boxed& b) {
    return a.value_ ? b.value_ && *a.value_ == *b.value_ : !b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

// What a GPX file says of a waypoint, route, track or track point that no
// receiver layout holds, kept so that GPX to GPX carries it through: each
// element as its GPX text (UTF-8), in the order the file gave them, to be
// written back around the elements the model writes itself.  Everything
// shares one text (each element ended by a NUL, which XML cannot hold,
// then the symbol name), so a record costs one small allocation for the
// box and one for the text, however many elements it has.
class gpx_texts {
 public:
  // Before: a wpt's desc, src and link (before its sym); a trkpt's name,
  // cmt, desc, src, link and sym (after its time); a rte's cmt, desc, src
  // and link (before its number); a trk's cmt, desc, src, link and number.
  // False, and nothing kept, past 4 GiB of text in one record.
  bool add_before(std::string_view element) {
    if (!room_for(element)) return false;
    insert(after_at_, element);
    after_at_ += static_cast<uint32_t>(element.size() + 1);
    symbol_at_ += static_cast<uint32_t>(element.size() + 1);
    return true;
  }
  // After: the <type> element (a trkpt's is with the others).
  bool add_after(std::string_view element) {
    if (!room_for(element)) return false;
    insert(symbol_at_, element);
    symbol_at_ += static_cast<uint32_t>(element.size() + 1);
    return true;
  }
  bool has_elements() const { return symbol_at_ != 0; }
  template <typename F>
  void each_before(F&& f) const { each(0, after_at_, f); }
  template <typename F>
  void each_after(F&& f) const { each(after_at_, symbol_at_, f); }

  // A wpt's <sym> that no symbol number stands for; empty when none.
  std::string_view symbol_name() const { return std::string_view(text_).substr(symbol_at_); }
  void set_symbol_name(std::string_view name) {
    if (name.size() > UINT32_MAX - symbol_at_) return;
    text_.resize(symbol_at_);
    text_.append(name.data(), name.size());
  }

  friend bool operator==(const gpx_texts& a, const gpx_texts& b) {
    return a.text_ == b.text_ && a.after_at_ == b.after_at_ && a.symbol_at_ == b.symbol_at_;
  }

 private:
  bool room_for(std::string_view element) const { return element.size() < UINT32_MAX - text_.size(); }
  void insert(std::size_t at, std::string_view element) {
    text_.insert(at, element.data(), element.size());
    text_.insert(at + element.size(), 1, '\0');
  }
  template <typename F>
  void each(std::size_t from, std::size_t to, F& f) const {
    while (from < to) {
      const std::size_t end = text_.find('\0', from);
      f(std::string_view(text_).substr(from, end - from));
      from = end + 1;
    }
  }
  std::string text_;
  uint32_t after_at_ = 0;   // where the elements after begin
  uint32_t symbol_at_ = 0;  // where the symbol name begins
};

// The texts of the newer layouts (D108-D110) that most waypoints lack.
struct place_texts {
  std::string facility;
  std::string city;
  std::string state;    // 2 characters on the wire
  std::string country;  // 2 characters on the wire
  std::string address;
  std::string cross_road;
  bool empty() const {
    return facility.empty() && city.empty() && state.empty() && country.empty() && address.empty() &&
           cross_road.empty();
  }
  friend bool operator==(const place_texts& a, const place_texts& b) {
    return a.facility == b.facility && a.city == b.city && a.state == b.state && a.country == b.country &&
           a.address == b.address && a.cross_road == b.cross_road;
  }
};

// How a map page shows a waypoint.
enum class display_mode : uint8_t { symbol_and_name, symbol_only, symbol_and_comment };

struct waypoint {
  std::string name;     // any length; the classic layout holds 6 characters
  std::string comment;  // the classic layout holds 40
  position where;
  std::optional<utc_seconds> time;
  std::optional<float> altitude;        // metres
  std::optional<float> depth;           // metres
  std::optional<float> temperature;     // degrees Celsius
  std::optional<float> proximity;       // alarm distance, metres
  std::optional<uint16_t> symbol;       // the receiver's symbol number
  std::optional<display_mode> display;
  std::optional<uint8_t> colour;        // the layout's colour number
  std::optional<uint8_t> waypoint_class;
  std::optional<std::array<uint8_t, 18>> subclass;
  std::optional<uint16_t> category;     // bit field of the unit's categories
  std::optional<uint32_t> ete;          // estimated time en route, seconds
  std::optional<uint8_t> attributes;    // the layout's attribute byte
  // What a waypoint seldom has sits in allocations of its own, made only
  // when it has them, so that a file of many plain waypoints stays small.
  boxed<place_texts> place;             // facility, city, state, country, address, cross road
  boxed<gpx_texts> gpx;                 // only from a GPX file

  // The place texts, all empty when there are none.
  const place_texts& texts() const {
    static const place_texts none;
    return place ? *place : none;
  }
  // Sets the place texts; texts all empty are kept as none.
  void set_texts(place_texts t) {
    if (t.empty()) {
      place.reset();
    } else {
      place.fill() = std::move(t);
    }
  }
  friend bool operator==(const waypoint& a, const waypoint& b);
};

// The link record (D210) between two route points.
struct route_link {
  uint16_t link_class = 0;
  std::array<uint8_t, 18> subclass{};
  std::string ident;
  friend bool operator==(const route_link& a, const route_link& b) {
    return a.link_class == b.link_class && a.subclass == b.subclass && a.ident == b.ident;
  }
};

struct route_point {
  waypoint point;
  std::optional<route_link> link_to_next;  // the link that follows this point
  friend bool operator==(const route_point& a, const route_point& b) {
    return a.point == b.point && a.link_to_next == b.link_to_next;
  }
};

struct route {
  std::optional<uint8_t> number;  // 0 to 255 on the wire; the file holds 00 to 20
  std::optional<std::string> comment;  // name or comment; absent when the header layout has none (D200)
  std::vector<route_point> points;
  boxed<gpx_texts> gpx;  // only from a GPX file
  friend bool operator==(const route& a, const route& b) {
    return a.number == b.number && a.comment == b.comment && a.points == b.points && a.gpx == b.gpx;
  }
};

struct track_point {
  position where;
  std::optional<utc_seconds> time;
  std::optional<float> altitude;
  std::optional<float> depth;
  std::optional<float> temperature;
  std::optional<uint8_t> heart_rate;  // beats a minute
  std::optional<uint8_t> cadence;     // revolutions a minute
  std::optional<float> distance;      // metres from the start of the track
  boxed<gpx_texts> gpx;               // only from a GPX file
  friend bool operator==(const track_point& a, const track_point& b) {
    return a.where == b.where && a.time == b.time && a.altitude == b.altitude && a.depth == b.depth &&
           a.temperature == b.temperature && a.heart_rate == b.heart_rate && a.cadence == b.cadence &&
           a.distance == b.distance && a.gpx == b.gpx;
  }
};

using track_segment = std::vector<track_point>;

// The newer track layouts mark a point recorded without a fix with
// 0x7FFFFFFF in both halves of its position.
constexpr int32_t no_position = 0x7FFFFFFF;
inline bool has_position(const track_point& p) {
  return !(p.where.latitude == no_position && p.where.longitude == no_position);
}

struct track {
  std::string name;
  std::optional<bool> display;
  std::optional<uint8_t> colour;
  std::vector<track_segment> segments;  // a new segment wherever the receiver marks a new track
  boxed<gpx_texts> gpx;                 // only from a GPX file
  friend bool operator==(const track& a, const track& b) {
    return a.name == b.name && a.display == b.display && a.colour == b.colour && a.segments == b.segments &&
           a.gpx == b.gpx;
  }
};

// A waypoint with an alarm distance (waypoint.proximity holds it).
struct proximity_waypoint {
  waypoint point;
  friend bool operator==(const proximity_waypoint& a, const proximity_waypoint& b) { return a.point == b.point; }
};

// The receiver's clock as it shows it (D600).
struct clock_reading {
  uint8_t month = 0;
  uint8_t day = 0;
  uint16_t year = 0;
  uint16_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  friend bool operator==(const clock_reading& a, const clock_reading& b) {
    return a.month == b.month && a.day == b.day && a.year == b.year && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
  }
};

struct product_record {
  uint16_t product_id = 0;
  int16_t software_version = 0;  // hundredths
  std::string description;       // the first text, up to its NUL
  std::vector<std::string> more; // the texts that follow it
  friend bool operator==(const product_record& a, const product_record& b) {
    return a.product_id == b.product_id && a.software_version == b.software_version &&
           a.description == b.description && a.more == b.more;
  }
};

// The receiver's version record (packet 0x20), shown as the "Ver." line.
struct version_record {
  std::string text;
  friend bool operator==(const version_record& a, const version_record& b) { return a.text == b.text; }
};

// A position fix the receiver sent (D700), radians on WGS 84, with the
// computer's clock at its arrival (seconds since 1970).
struct position_fix {
  double latitude = 0.0;
  double longitude = 0.0;
  int64_t received_at = 0;
  friend bool operator==(const position_fix& a, const position_fix& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude && a.received_at == b.received_at;
  }
};

// One live fix of the receiver (D800, sent once a second while PVT is on),
// its fields as the unit sent them.  Positions are radians on WGS 84.
struct pvt_fix {
  float altitude = 0.0f;        // metres above the WGS 84 ellipsoid
  float epe = 0.0f;             // estimated position error, 2 sigma, metres
  float eph = 0.0f;             // the same, horizontal only
  float epv = 0.0f;             // the same, vertical only
  uint16_t fix = 0;             // 0 failed its check, 1 none, 2 2D, 3 3D, 4 2D and 5 3D differential
  double time_of_week = 0.0;    // GPS seconds since the start of the week
  double latitude = 0.0;        // radians
  double longitude = 0.0;       // radians
  float east = 0.0f;            // metres a second
  float north = 0.0f;
  float up = 0.0f;
  float msl_height = 0.0f;      // height of the WGS 84 ellipsoid above mean sea level, metres
  int16_t leap_seconds = 0;     // GPS time minus UTC, seconds
  uint32_t week_days = 0;       // days from 1989-12-31 to the start of the week
  friend bool operator==(const pvt_fix& a, const pvt_fix& b) {
    return a.altitude == b.altitude && a.epe == b.epe && a.eph == b.eph && a.epv == b.epv && a.fix == b.fix &&
           a.time_of_week == b.time_of_week && a.latitude == b.latitude && a.longitude == b.longitude &&
           a.east == b.east && a.north == b.north && a.up == b.up && a.msl_height == b.msl_height &&
           a.leap_seconds == b.leap_seconds && a.week_days == b.week_days;
  }
};

// One channel of the receiver's satellite record.
struct satellite {
  uint8_t svid = 255;    // 1-32 GPS, 33-64 SBAS (NMEA numbers them 120-151); 255: an empty channel
  int16_t snr = -1;      // hundredths of a dB; negative or -1: not heard
  uint8_t elevation = 0; // degrees
  uint16_t azimuth = 0;  // degrees
  uint8_t status = 0;    // bit 0 ephemeris, bit 1 differential correction, bit 2 used in the fix
  friend bool operator==(const satellite& a, const satellite& b) {
    return a.svid == b.svid && a.snr == b.snr && a.elevation == b.elevation && a.azimuth == b.azimuth &&
           a.status == b.status;
  }
};

// The satellite record: the receiver's channels, empty ones included.
struct satellite_view {
  std::vector<satellite> channels;
  friend bool operator==(const satellite_view& a, const satellite_view& b) { return a.channels == b.channels; }
};

inline bool operator==(const waypoint& a, const waypoint& b) {
  return a.name == b.name && a.comment == b.comment && a.where == b.where && a.time == b.time &&
         a.altitude == b.altitude && a.depth == b.depth && a.temperature == b.temperature &&
         a.proximity == b.proximity && a.symbol == b.symbol && a.display == b.display && a.colour == b.colour &&
         a.waypoint_class == b.waypoint_class && a.subclass == b.subclass && a.category == b.category &&
         a.ete == b.ete && a.attributes == b.attributes && a.texts() == b.texts() && a.gpx == b.gpx;
}

// One record as it came, in the order it came.
using record = std::variant<product_record, version_record, proximity_waypoint, route, clock_reading, track,
                            waypoint, position_fix>;

// Everything a run moved, in the receiver's (or the file's) order.  What a
// receiver sent is on WGS 84 (datum 100); what an exchange file held stays
// on the file's datum until a sink shifts it, so that each sink makes the
// same single shift from the file's datum that it always made.
struct collection {
  int datum = 100;  // the datum index of every position in the records
  std::vector<record> records;
  // The children of a GPX file's <metadata> (name, desc, author, copyright,
  // link, time, keywords, bounds), each as GPX text, written back by the
  // GPX writer; empty for every other source.
  std::vector<std::string> gpx_metadata;

  template <typename T>
  std::vector<const T*> all() const {
    std::vector<const T*> found;
    for (const record& r : records) {
      if (const T* p = std::get_if<T>(&r)) found.push_back(p);
    }
    return found;
  }
};

}  // namespace zentrek::model

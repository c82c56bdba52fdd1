// The exchange file round-trips the model: a waypoint or track point
// written by the writer, after the file's datum line, is read back by the
// reader as the same record.  Everything stays in memory streams.
//
// The line layout (README): "W  ", identifier (6), latitude (11), longitude
// (12), date (24) and comment (40), one blank between the fields, written
// after a line end; "T  ", latitude, longitude, date and a line end.  A time
// the record lacks is written as receiver time 0 (Sun Dec 31 00:00:00 1989)
// and comes back as that time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "exchange/reader.h"
#include "exchange/writer.h"
#include "ground/ending.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

// Semicircles of a position that a coordinate field holds exactly: what
// reading the field gives, so that writing it shows the same field again.
int32_t on_grid(long double degrees) { return semicircles_toward_zero(degrees); }

model::waypoint waypoint(std::string name, std::string comment, long double latitude, long double longitude,
                         std::optional<uint32_t> time) {  // receiver seconds
  model::waypoint w;
  w.name = std::move(name);
  w.comment = std::move(comment);
  w.where = {on_grid(latitude), on_grid(longitude)};
  if (time) w.time = calendar::receiver_epoch_since_1970 + *time;
  return w;
}

model::track_point track_point(long double latitude, long double longitude, std::optional<uint32_t> time) {
  model::track_point p;
  p.where = {on_grid(latitude), on_grid(longitude)};
  if (time) p.time = calendar::receiver_epoch_since_1970 + *time;
  return p;
}

struct round_trip {
  const char* legend;
  int datum;  // the file's datum
  std::variant<model::waypoint, model::track_point> record;
  std::string line;  // the exact text written for the record, when given
};

// Wed Feb 05 14:03:09 1997 is receiver time 224085789.
constexpr uint32_t feb_05_1997_09_03_07 = 224085789u - 5 * 3600 - 2;
// Built when the test runs, under the program's arithmetic.
std::vector<round_trip> rows() {
  const std::string forty = "FORTY CHARACTERS: 0123456789 -+/.,()#@!?";
  return {
    {"the example of the layout", 100,
     waypoint("GRNWCH", "ROYAL OBSERVATORY", 51 + 28.6111L / 60, -(0.03L / 60), feb_05_1997_09_03_07),
     "\nW  GRNWCH N51 28.6111 W000 00.0300 Wed Feb 05 09:03:07 1997 ROYAL OBSERVATORY" + std::string(23, ' ')},
    {"a one-character name, no comment, no time, the north pole on the date line", 100,
     waypoint("A", "", 90, 180, std::nullopt),
     "\nW  A      N90 00.0000 E180 00.0000 Sun Dec 31 00:00:00 1989 " + std::string(40, ' ')},
    {"a six-character name, a full comment, the south pole on the date line", 100,
     waypoint("Z-9-0A", forty, -90, -180, 86400u), ""},
    {"the top of the receiver's count", 100, waypoint("TOP", "LAST SECOND", 0, 0, 0xFFFFFFFFu), ""},
    {"a waypoint on another datum", 75, waypoint("HOME", "MY HOUSE", 51.5L, -0.125L, 86400u), ""},
    {"a track point of the example", 100,
     track_point(51 + 28.6978L / 60, -(0.1006L / 60), feb_05_1997_09_03_07 + 60),
     "T  N51 28.6978 W000 00.1006 Wed Feb 05 09:04:07 1997\n"},
    {"a track point without a time at the south pole on the date line", 100, track_point(-90, -180, std::nullopt),
     ""},
    {"a track point at the north pole on the date line", 100, track_point(90, 180, 10u), ""},
    {"a track point on another datum", 75, track_point(52 + 12.5L / 60, -(7.5L / 60), 1u), ""},
  };
}

// What write puts on a memory stream.
std::string written(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

struct read_back {
  int datum = -1;
  std::vector<model::waypoint> waypoints;
  std::vector<model::track_point> track;
};

// The file read as an upload reads it; a fault fails the test with the
// reader's messages.
read_back read(std::string file) {
  read_back back;
  char* messages = nullptr;
  std::size_t messages_size = 0;
  std::FILE* error = open_memstream(&messages, &messages_size);
  std::FILE* in = fmemopen(file.data(), file.size(), "r");
  testing::fake_console keyboard;
  try {
    exchange_reader reader(in, error, keyboard);
    back.datum = reader.file_datum(100);
    back.waypoints = reader.read_waypoints();
    back.track = reader.read_tracks();
  } catch (const run_ending& ending) {
    std::fflush(error);
    ADD_FAILURE() << "the reader ended the run: " << std::string(messages, messages_size) << ending.text;
  }
  std::fclose(in);
  std::fclose(error);
  std::free(messages);
  return back;
}

// Back on WGS 84, as an upload sends it: within one field step (a
// ten-thousandth of a minute, 19.88 semicircles) of where it was written from.
void expect_position_near(model::position back, int datum, const model::position& written_from) {
  shift_to_wgs84(back.latitude, back.longitude, datum);
  EXPECT_NEAR(back.latitude, written_from.latitude, 20);
  EXPECT_NEAR(back.longitude, written_from.longitude, 20);
}

template <typename Record>
void expect_same(Record back, int datum, Record expected) {
  expected.time = expected.time.value_or(calendar::receiver_epoch_since_1970);
  if (datum != 100) {
    expect_position_near(back.where, datum, expected.where);
    back.where = expected.where;
  }
  EXPECT_EQ(back, expected);
}

TEST(exchange_file, round_trips_the_model) {
  for (const round_trip& row : rows()) {
    SCOPED_TRACE(row.legend);
    const std::string record = written([&](std::FILE* out) {
      if (const auto* w = std::get_if<model::waypoint>(&row.record)) write_waypoint_line(out, *w, row.datum);
      if (const auto* p = std::get_if<model::track_point>(&row.record)) write_track_line(out, *p, row.datum);
    });
    if (!row.line.empty()) {
      EXPECT_EQ(record, row.line);
    }

    const read_back back = read(written([&](std::FILE* out) { write_datum_line(out, row.datum); }) + record);
    EXPECT_EQ(back.datum, row.datum);
    if (const auto* w = std::get_if<model::waypoint>(&row.record)) {
      EXPECT_TRUE(back.track.empty());
      ASSERT_EQ(back.waypoints.size(), 1u);
      expect_same(back.waypoints[0], row.datum, *w);
    } else {
      EXPECT_TRUE(back.waypoints.empty());
      ASSERT_EQ(back.track.size(), 1u);
      expect_same(back.track[0], row.datum, std::get<model::track_point>(row.record));
    }
  }
}

}  // namespace
}  // namespace zentrek

// Running the reading and upload passes in-process against an exchange file
// of the test's own, with the fake line as the receiver: every frame the
// program sends is answered with an acknowledgement, and the frames sent can
// be decoded afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "datum/coordinates.h"
#include "exchange/reader.h"
#include "link/garmin_link.h"
#include "link/uploads.h"
#include "modes/modes.h"
#include "support/fakes.h"

namespace zentrek::testing {

// One frame as the program sent it, unstuffed.
struct sent_frame {
  uint8_t id = 0;
  std::vector<uint8_t> data;
  bool checksum_ok = false;

  uint16_t u16(std::size_t offset) const {
    return static_cast<uint16_t>(data.at(offset) | data.at(offset + 1) << 8);
  }
  uint32_t u32(std::size_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | data.at(offset + i);
    return v;
  }
  int32_t i32(std::size_t offset) const { return static_cast<int32_t>(u32(offset)); }
  float f32(std::size_t offset) const {
    const uint32_t bits = u32(offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string text(std::size_t offset, std::size_t n) const {
    return std::string(data.begin() + offset, data.begin() + offset + n);
  }
};

// Splits the bytes sent into frames: DLE, identifier, size, data, checksum,
// DLE, ETX, with every DLE after the identifier doubled.  Bytes that do not
// form a frame make the test fail.
inline std::vector<sent_frame> decode_frames(const std::vector<uint8_t>& bytes) {
  std::vector<sent_frame> frames;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != 0x10 || i + 1 >= bytes.size()) {
      ADD_FAILURE() << "no frame start at byte " << i;
      return frames;
    }
    sent_frame f;
    f.id = bytes[i + 1];
    std::vector<uint8_t> body;  // size, data, checksum
    std::size_t j = i + 2;
    bool closed = false;
    while (j < bytes.size()) {
      if (bytes[j] == 0x10 && j + 1 < bytes.size() && bytes[j + 1] == 0x03) {
        closed = true;
        j += 2;
        break;
      }
      if (bytes[j] == 0x10 && j + 1 < bytes.size() && bytes[j + 1] == 0x10) ++j;
      body.push_back(bytes[j++]);
    }
    if (!closed || body.size() < 2 || body[0] + 2u != body.size()) {
      ADD_FAILURE() << "malformed frame at byte " << i;
      return frames;
    }
    unsigned sum = f.id;
    for (const uint8_t b : body) sum += b;
    f.checksum_ok = sum % 256 == 0;
    f.data.assign(body.begin() + 1, body.end() - 1);
    frames.push_back(f);
    i = j;
  }
  return frames;
}

// The receiver's frame of a packet: DLE, id, size, data, checksum, DLE, ETX,
// every DLE from the size on doubled.
inline std::vector<uint8_t> receiver_frame(uint8_t id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {0x10, id};
  unsigned sum = id + static_cast<unsigned>(data.size());
  auto put = [&](uint8_t b) {
    f.push_back(b);
    if (b == 0x10) f.push_back(0x10);
  };
  put(static_cast<uint8_t>(data.size()));
  for (const uint8_t b : data) {
    put(b);
    sum += b;
  }
  put(static_cast<uint8_t>((256 - sum % 256) % 256));
  f.push_back(0x10);
  f.push_back(0x03);
  return f;
}

// The receiver's acknowledgement of identifier id: 10 06 02 id 00 cs 10 03.
inline std::vector<uint8_t> ack_frame(uint8_t id) {
  const uint8_t cs = static_cast<uint8_t>(256 - (0x06 + 0x02 + id) % 256);
  std::vector<uint8_t> f = {0x10, 0x06, 0x02, id};
  if (id == 0x10) f.push_back(0x10);
  f.push_back(0x00);
  f.push_back(cs);
  if (cs == 0x10) f.push_back(0x10);
  f.push_back(0x10);
  f.push_back(0x03);
  return f;
}

// The fixture with an exchange file as input and an acknowledging receiver.
class upload_harness {
 public:
  // name: unique among all the tests that share the build's test directory.
  explicit upload_harness(const std::string& name) : scratch_("upload-harness-" + name) {}

  // Writes text as the input file "upload.txt", for a mode that opens it by
  // name.
  void write_input(const std::string& text) { write_file("upload.txt", text); }

  // Writes text as the input file, opens it as the run's input and puts a
  // reader over it.
  void use_file(const std::string& text) {
    write_input(text);
    fixture.context.input.open("upload.txt");
    reader_.emplace(fixture.context.input.get(), fixture.error(), fixture.keyboard);
  }

  exchange_reader& reader() { return *reader_; }

  // Installs the fake line with a peer that acknowledges every complete
  // frame the program sends, and answers a product request with the product
  // data of a "GPS 38".
  void use_receiver() {
    fixture.open_line();
    fixture.line.on_write = [this](uint8_t b) { watch(b); };
  }

  garmin_link& link() { return fixture.link(); }

  std::vector<sent_frame> frames() { return decode_frames(fixture.line.sent); }

  // The passes of an upload, one by one, as the Garmin transfer runs them
  // (each after the waypoint pass of the same reader): read from the file,
  // shifted from the file's datum to WGS 84, sent.  The waypoint, proximity
  // and track passes write their totals as that mode writes them; the route
  // pass's total is the reader's own.  Each returns the records as read,
  // on the file's datum (the waypoint pass: those the reader keeps for the
  // route and proximity passes).
  const std::vector<model::waypoint>& waypoint_pass(int datum = 100) {
    const std::vector<model::waypoint>& read = reader().read_waypoints();
    std::vector<model::waypoint> waypoints = read;
    std::fprintf(fixture.error(), "\n Total number of waypoint to upload is %d\n",
                 static_cast<int>(waypoints.size()));
    for (model::waypoint& w : waypoints) w = on_wgs84(std::move(w), datum);
    send_waypoints(link(), waypoints);
    return read;
  }
  std::vector<model::route> route_pass(int datum = 100) {
    const std::vector<model::route> read = reader().read_routes();
    std::vector<model::route> routes = read;
    for (model::route& r : routes) {
      for (model::route_point& p : r.points) p.point = on_wgs84(std::move(p.point), datum);
    }
    send_routes(link(), routes);
    return read;
  }
  std::vector<model::proximity_waypoint> proximity_pass(int datum = 100) {
    const std::vector<model::proximity_waypoint> read = reader().read_proximity();
    std::vector<model::proximity_waypoint> proximity = read;
    std::fprintf(fixture.error(), "\n Total number of proximity waypoints to download is %d\n",
                 static_cast<int>(proximity.size()));
    for (model::proximity_waypoint& p : proximity) p.point = on_wgs84(std::move(p.point), datum);
    send_proximity(link(), proximity);
    return read;
  }
  std::vector<model::track_point> track_pass(int datum = 100) {
    const std::vector<model::track_point> read = reader().read_tracks();
    std::vector<model::track_point> track = read;
    std::fprintf(fixture.error(), "\n Total number of track to upload is %d\n", static_cast<int>(track.size()));
    for (model::track_point& p : track) shift_to_wgs84(p.where.latitude, p.where.longitude, datum);
    send_track(link(), track);
    return read;
  }

  program_fixture fixture;

 private:
  void watch(uint8_t b) {
    // Tracks the host's frames: after DLE and the identifier, a DLE is
    // either doubled (data) or followed by ETX (the end).
    switch (state_) {
      case 0: state_ = b == 0x10 ? 1 : 0; break;
      case 1: id_ = b; state_ = 2; break;
      case 2: state_ = b == 0x10 ? 3 : 2; break;
      case 3:
        if (b == 0x03) {
          for (const uint8_t a : ack_frame(id_)) fixture.line.incoming.push_back(a);
          if (id_ == 0xFE) {
            // Product 999: no unit of the product table, so the classic layouts.
            const std::vector<uint8_t> product = {0xE7, 0x03, 0xE6, 0x00, 'G', 'P', 'S', ' ', '3', '8', 0x00};
            for (const uint8_t a : receiver_frame(0xFF, product)) fixture.line.incoming.push_back(a);
          }
          state_ = 0;
        } else {
          state_ = 2;
        }
        break;
    }
  }

  scratch_directory scratch_;
  std::optional<exchange_reader> reader_;
  int state_ = 0;
  uint8_t id_ = 0;
};

// A W line laid out as the writer lays it out: identifier (6), latitude,
// longitude, date and comment.
inline std::string w_line(const std::string& id, const std::string& lat, const std::string& lon,
                          const std::string& date = "Wed Feb 05 14:03:09 1997",
                          const std::string& comment = "") {
  return "W  " + id + " " + lat + " " + lon + " " + date + " " + comment + "\n";
}

inline std::string t_line(const std::string& lat, const std::string& lon,
                          const std::string& date = "Wed Feb 05 14:03:09 1997") {
  return "T  " + lat + " " + lon + " " + date + "\n";
}

// A text filled with blanks (or cut) to width, as the fixed-width fields of
// the exchange file and the records hold it.
inline std::string field(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace zentrek::testing

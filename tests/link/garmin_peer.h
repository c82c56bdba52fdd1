// A scripted Garmin receiver for the link and transfer tests: it frames the
// packets it sends (written here independently of the program's framing)
// and splits the program's bytes back into packets as they are written.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace zentrek::testing {

using bytes = std::vector<uint8_t>;

// The frame of a packet with the given data, stuffed, with its checksum.
inline bytes wire(uint8_t id, const bytes& data) {
  bytes out{0x10, id};
  unsigned sum = id + static_cast<unsigned>(data.size());
  auto put = [&](uint8_t b) {
    out.push_back(b);
    if (b == 0x10) out.push_back(0x10);
  };
  put(static_cast<uint8_t>(data.size()));
  for (uint8_t b : data) {
    put(b);
    sum += b;
  }
  put(static_cast<uint8_t>(-sum & 0xFF));
  out.push_back(0x10);
  out.push_back(0x03);
  return out;
}

inline bytes ack_of(uint8_t id) { return wire(0x06, {id, 0}); }
inline bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
inline bytes join(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A packet the program sent: identifier and unstuffed data.
struct sent_packet {
  uint8_t id;
  bytes data;
};

// Watches the program's bytes on the fake line and hands each complete
// packet to on_packet, which may queue the receiver's answer with reply().
class garmin_peer {
 public:
  explicit garmin_peer(program_fixture& f) : f_(f) {
    f_.line.on_write = [this](uint8_t b) { take(b); };
  }
  ~garmin_peer() { f_.line.on_write = nullptr; }

  void reply(const bytes& b) { f_.line.incoming.insert(f_.line.incoming.end(), b.begin(), b.end()); }

  std::function<void(const sent_packet&)> on_packet;
  std::vector<sent_packet> packets;  // everything the program sent, in order

 private:
  void take(uint8_t b) {
    if (!in_frame_) {
      if (b == 0x10) in_frame_ = true, raw_.clear(), dle_ = false;
      return;
    }
    if (dle_) {
      dle_ = false;
      if (b == 0x03) {
        in_frame_ = false;
        if (raw_.size() >= 3) {
          sent_packet p{raw_[0], bytes(raw_.begin() + 2, raw_.end() - 1)};
          packets.push_back(p);
          if (on_packet) on_packet(p);
        }
        return;
      }
      raw_.push_back(b);  // the second of a doubled DLE
      return;
    }
    if (b == 0x10) {
      dle_ = true;
      return;
    }
    raw_.push_back(b);
  }

  program_fixture& f_;
  bool in_frame_ = false;
  bool dle_ = false;
  bytes raw_;
};

}  // namespace zentrek::testing

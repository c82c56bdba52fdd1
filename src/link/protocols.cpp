#include "link/protocols.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "link/frame.h"
#include "link/packet.h"

namespace zentrek {

namespace {

// The longest array a packet can carry: 255 data bytes, 3 to an entry.
constexpr std::size_t max_tags = 85;

struct protocol_tag {
  char letter = 0;
  uint16_t number = 0;
};

struct receiver_protocols {
  bool seen = false;
  std::array<protocol_tag, max_tags> tags{};
  std::size_t count = 0;
};

receiver_protocols protocols;

// The n-th data layout that follows application protocol a (0 the first),
// or -1 when the array does not name a or that many layouts after it.
int layout_after(uint16_t a, std::size_t n) {
  for (std::size_t i = 0; i < protocols.count; ++i) {
    if (protocols.tags[i].letter != 'A' || protocols.tags[i].number != a) continue;
    std::size_t seen = 0;
    for (std::size_t j = i + 1; j < protocols.count && protocols.tags[j].letter == 'D'; ++j) {
      if (seen++ == n) return protocols.tags[j].number;
    }
    return -1;
  }
  return -1;
}

bool names(uint16_t a) { return layout_after(a, 0) >= 0; }

std::string layout_text(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "D%03d", number);
  return text;
}

// Empty when the layout is one the writers read (or not named at all).
std::string unless(int layout, std::initializer_list<int> readable) {
  if (layout < 0) return {};
  for (int r : readable) {
    if (layout == r) return {};
  }
  return layout_text(layout);
}

}  // namespace

void take_protocol_array(const receive_buffer& buffer, std::size_t stored) {
  if (check_frame(buffer, stored) != 0) {
    send_nak(packet_id::protocol_array);
    return;
  }
  std::array<uint8_t, 2 + 255 + 1> copy{};
  const uint8_t* begin = buffer.data() + 1;
  unstuff_copy(begin, buffer.data() + stored, copy.data(), copy.size());
  note_protocol_array(copy.data() + 2, copy[1]);
  send_ack(packet_id::protocol_array);
}

void note_protocol_array(const uint8_t* data, std::size_t size) {
  protocols = receiver_protocols{};
  protocols.seen = true;
  for (std::size_t i = 0; i + 3 <= size && protocols.count < max_tags; i += 3) {
    protocol_tag& tag = protocols.tags[protocols.count++];
    tag.letter = static_cast<char>(data[i]);
    tag.number = static_cast<uint16_t>(data[i + 1] | (data[i + 2] << 8));
  }
}

std::string refused_layout(record_kind kind) {
  if (!protocols.seen) return {};
  switch (kind) {
    case record_kind::waypoints:
      return unless(layout_after(100, 0), {100});
    case record_kind::routes:
      for (uint16_t a : {200, 201}) {
        if (!names(a)) continue;
        std::string header = unless(layout_after(a, 0), {200, 201});
        if (!header.empty()) return header;
        return unless(layout_after(a, 1), {100});
      }
      return {};
    case record_kind::track:
      if (names(300)) return unless(layout_after(300, 0), {300});
      // Track logs with header records: the writers know no track header,
      // so the kind is refused whatever the point layout.
      for (uint16_t a : {301, 302}) {
        if (!names(a)) continue;
        const int points = layout_after(a, 1);
        if (points >= 0 && points != 300) return layout_text(points);
        return layout_text(layout_after(a, 0));
      }
      return {};
    case record_kind::proximity:
      return unless(layout_after(400, 0), {400});
  }
  return {};
}

const char* kind_name(record_kind kind) {
  switch (kind) {
    case record_kind::waypoints: return "waypoints";
    case record_kind::routes: return "routes";
    case record_kind::track: return "track points";
    case record_kind::proximity: return "proximity waypoints";
  }
  return "";
}

bool protocol_array_seen() { return protocols.seen; }

void reset_receiver_protocols() { protocols = receiver_protocols{}; }

}  // namespace zentrek

#include "link/protocols.h"

#include <cstdio>
#include <initializer_list>

namespace zentrek {

namespace {

std::string layout_text(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "D%03d", number);
  return text;
}

// Empty when the layout is one the program reads (or not named at all).
std::string unless(int layout, std::initializer_list<int> readable) {
  if (layout < 0) return {};
  for (int r : readable) {
    if (layout == r) return {};
  }
  return layout_text(layout);
}

}  // namespace

// The n-th data layout that follows application protocol a (0 the first),
// or -1 when the array does not name a or that many layouts after it.
int receiver_protocols::layout_after(uint16_t a, std::size_t n) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (tags_[i].letter != 'A' || tags_[i].number != a) continue;
    std::size_t seen = 0;
    for (std::size_t j = i + 1; j < count_ && tags_[j].letter == 'D'; ++j) {
      if (seen++ == n) return tags_[j].number;
    }
    return -1;
  }
  return -1;
}

void receiver_protocols::note_array(const uint8_t* data, std::size_t size) {
  *this = receiver_protocols{};
  seen_ = true;
  for (std::size_t i = 0; i + 3 <= size && count_ < max_tags; i += 3) {
    tag& t = tags_[count_++];
    t.letter = static_cast<char>(data[i]);
    t.number = static_cast<uint16_t>(data[i + 1] | (data[i + 2] << 8));
  }
}

std::string receiver_protocols::refused_layout(record_kind kind) const {
  if (!seen_) return {};
  const auto names = [&](uint16_t a) { return layout_after(a, 0) >= 0; };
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
      // Track logs with header records: the classic lines know no track
      // header, so the kind is refused whatever the point layout.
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

}  // namespace zentrek

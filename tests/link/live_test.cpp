// Live fixes over the fake line: a scripted unit that announces A800 D800,
// answers command 49 with fixes and then falls silent.  The fake clock
// moves as the link waits, so the operator's prompt after 30 silent
// seconds shows without a real wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/garmin_link.h"
#include "link/garmin_peer.h"
#include "link/live.h"
#include "link/transfer.h"
#include "model/record_sink.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::bytes;
using testing::join;
using testing::text_bytes;
using testing::wire;

bytes tag(char letter, uint16_t number) {
  return {static_cast<uint8_t>(letter), static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
}

// Product 999 (not in the table of units without an array), "GPS X".
const bytes product_data = join({{0xE7, 0x03, 0xE6, 0x00}, text_bytes("GPS X"), {0x00}});
const bytes live_array = join({tag('P', 0), tag('L', 1), tag('A', 10), tag('A', 100), tag('D', 100), tag('A', 800),
                               tag('D', 800)});
const bytes classic_array = join({tag('P', 0), tag('L', 1), tag('A', 10), tag('A', 100), tag('D', 100)});

// A D800 of a 3D fix at time of week 1000.5 s (the rest zero), by the
// document's offsets: fix at 16, tow at 18.
bytes d800() {
  bytes b(64, 0);
  b[16] = 3;
  const double tow = 1000.5;
  std::memcpy(b.data() + 18, &tow, sizeof tow);
  return b;
}

struct fixes_kept final : live_sink {
  std::vector<model::pvt_fix> fixes;
  int satellite_records = 0;
  std::size_t writable = 1000;  // fixes it takes before its output is gone
  bool fix(const model::pvt_fix& f) override {
    if (fixes.size() == writable) return false;
    fixes.push_back(f);
    return true;
  }
  void satellites(const model::satellite_view&) override { ++satellite_records; }
};

class live_test : public ::testing::Test {
 protected:
  live_test() : peer(fixture) { fixture.open_line(); }

  // The unit: product and array on request; command 49 acknowledged and
  // answered with `fixes` fixes and a satellite record; then silence.
  void script(const bytes& array, int fixes) {
    peer.on_packet = [this, array, fixes](const testing::sent_packet& p) {
      if (p.id == 0xFE) {
        peer.reply(join({testing::ack_of(0xFE), wire(0xFF, product_data), wire(0xFD, array)}));
        return;
      }
      if (p.id != 0x0A || p.data.size() != 2) return;
      peer.reply(testing::ack_of(0x0A));
      if (p.data[0] == 49) {
        for (int i = 0; i < fixes; ++i) peer.reply(join({wire(0x33, d800()), wire(0x72, {5, 0x68, 0x10, 45, 0, 1, 4})}));
      }
    };
  }

  std::vector<int> commands() const {
    std::vector<int> sent;
    for (const auto& p : peer.packets)
      if (p.id == 0x0A) sent.push_back(p.data[0]);
    return sent;
  }

  testing::program_fixture fixture;
  testing::garmin_peer peer;
  model::collection product;
  collecting_sink product_sink{product};
  fixes_kept kept;
};

const std::string prompt =
    "Make sure GPS is turned on & conected to COM1 port\n"
    "and the Garmin interface is set to GARMIN/GARMIN.\n"
    "Press a key to exit.\n";

TEST_F(live_test, a_silent_unit_brings_the_prompts_and_a_key_ends_the_session_normally) {
  script(live_array, 2);
  fixture.keyboard.key_at_time = 70;  // two prompts' worth of silence
  fixture.keyboard.keys = "q";
  EXPECT_EQ(fixture.run([&] { run_live(fixture.link(), product_sink, kept); }), -1) << fixture.error_text();
  ASSERT_EQ(kept.fixes.size(), 2u);
  EXPECT_EQ(kept.fixes[0].fix, 3);
  EXPECT_EQ(kept.fixes[0].time_of_week, 1000.5);
  EXPECT_EQ(kept.satellite_records, 2);
  EXPECT_EQ(fixture.error_text(), prompt + prompt);
  // Live fixes on, then off once the key came; every fix and satellite
  // record acknowledged.
  EXPECT_EQ(commands(), (std::vector<int>{49, 50}));
  int acks = 0;
  for (const auto& p : peer.packets) acks += p.id == 0x06 && (p.data[0] == 0x33 || p.data[0] == 0x72);
  EXPECT_EQ(acks, 4);
}

TEST_F(live_test, a_signal_ends_it_normally_too) {
  script(live_array, 1);
  fixture.keyboard.on_idle = [&] {
    if (fixture.keyboard.now_us > 5000000) fixture.keyboard.signal_came = true;
  };
  EXPECT_EQ(fixture.run([&] { run_live(fixture.link(), product_sink, kept); }), -1);
  EXPECT_EQ(kept.fixes.size(), 1u);
  EXPECT_EQ(commands(), (std::vector<int>{49, 50}));
}

// The output's reader went away: the session ends at once, normally for
// the link, the unit told to stop; the run's ending is the sink's owner's.
TEST_F(live_test, a_sink_that_cannot_write_ends_the_session_and_the_unit_is_told) {
  script(live_array, 3);
  kept.writable = 1;
  EXPECT_EQ(fixture.run([&] { run_live(fixture.link(), product_sink, kept); }), -1) << fixture.error_text();
  EXPECT_EQ(kept.fixes.size(), 1u);
  EXPECT_EQ(commands(), (std::vector<int>{49, 50}));
  EXPECT_EQ(fixture.error_text(), "");
}

TEST_F(live_test, a_unit_without_a800_is_refused_before_anything_is_asked) {
  script(classic_array, 0);
  EXPECT_EQ(fixture.run([&] { run_live(fixture.link(), product_sink, kept); }), 1);
  EXPECT_EQ(fixture.error_text(),
            "\nThis receiver announces no live fixes (A800); -L cannot be used with it\n\nProgram Terminated.\n\n");
  EXPECT_EQ(commands(), (std::vector<int>{}));
}

}  // namespace
}  // namespace zentrek

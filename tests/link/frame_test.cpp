// Framing, sending and frame reception, from the frame examples worked out
// by hand: 10 FE 00 02 10 03 is the product request; the acknowledgement of
// 0x23 is 10 06 02 23 00 D5 10 03 (6 + 2 + 0x23 + 0 = 0x2B, 0x100 - 0x2B =
// 0xD5).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "link/frame.h"
#include "link/garmin_link.h"
#include "link/garmin_peer.h"
#include "link/packet.h"
#include "link/unit_records.h"
#include "model/records.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::bytes;

// The size is narrowed to one byte, so `data` may hold at most 255 bytes and must also fit the
// packet's own array. The longest used here is 62.
packet make_packet(uint8_t id, const bytes& data) {
  packet p;
  p.id = id;
  p.size = static_cast<uint8_t>(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) p.data[i] = data[i];
  return p;
}

bytes repeated(std::size_t n, uint8_t b) { return bytes(n, b); }

// One row serves three tests: building the frame, sending it, and counting the writes it takes.
// `data` is the plain payload, while `frame` is the full wire image with size, data and checksum
// bytes of 0x10 already doubled.
struct frame_case {
  const char* legend;
  uint8_t id;
  bytes data;
  bytes frame;
};

// Built on the first call and shared by reference afterwards. The 130-byte proximity frame has to
// stay the last row, because worked_examples looks it up with back().
const std::vector<frame_case>& frame_cases() {
  static const std::vector<frame_case> cases = {
      {"product request, no data", 0xFE, {}, {0x10, 0xFE, 0x00, 0x02, 0x10, 0x03}},
      {"acknowledgement of 0x23", 0x06, {0x23, 0x00}, {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}},
      // 0x0A + 2 + 0x10 = 0x1C, checksum 0xE4
      {"data byte 0x10 doubled", 0x0A, {0x10, 0x00}, {0x10, 0x0A, 0x02, 0x10, 0x10, 0x00, 0xE4, 0x10, 0x03}},
      // 0x0A + 2 + 0xE4 = 0xF0, checksum 0x10
      {"checksum 0x10 doubled", 0x0A, {0xE4, 0x00}, {0x10, 0x0A, 0x02, 0xE4, 0x00, 0x10, 0x10, 0x10, 0x03}},
      // 0x20 + 0x10 = 0x30, checksum 0xD0
      {"size 16 doubled", 0x20, repeated(16, 0x00),
       testing::join({{0x10, 0x20, 0x10, 0x10}, repeated(16, 0x00), {0xD0, 0x10, 0x03}})},
      // 0x13 + 62 + 62 * 0x10 = 1073 = 0x31 mod 256, checksum 0xCF; 130 bytes
      {"proximity waypoint of 62 bytes 0x10", 0x13, repeated(62, 0x10),
       testing::join({{0x10, 0x13, 0x3E}, repeated(124, 0x10), {0xCF, 0x10, 0x03}})},
  };
  return cases;
}

TEST(build_frame, worked_examples) {
  for (const frame_case& c : frame_cases()) {
    // The capacity is passed along with the buffer, so build_frame can refuse a frame that doesn't
    // fit; here it is sized for the largest frame sent.
    uint8_t out[max_send_frame];
    const std::size_t n = build_frame(make_packet(c.id, c.data), out, sizeof out);
    EXPECT_EQ(bytes(out, out + n), c.frame) << c.legend;
  }
  // 3 bytes of DLE, identifier and size, 62 * 2 = 124 doubled data bytes, 1 checksum and 2 closing
  // bytes make 130.
  EXPECT_EQ(frame_cases().back().frame.size(), 130u);
}

// The frame needs 130 bytes and gets 10. The result is 0, not the length of a part frame, so a
// caller can tell that there is nothing to send.
TEST(build_frame, refuses_a_buffer_too_small) {
  uint8_t out[10];
  EXPECT_EQ(build_frame(make_packet(0x13, repeated(62, 0x10)), out, sizeof out), 0u);
}

class link_test : public ::testing::Test {
 protected:
  // The directory name carries suite and test name, so tests don't share files such as nmea.log.
  // The line is opened here, before any test body uses link().
  explicit link_test(const char* name = "link") : scratch(std::string(name) + "-" + test_name()) {
    fixture.open_line();
  }
  static std::string test_name() {
    // This is null when no test is running, so the fixture can be constructed only from within a
    // test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
  }
  // Adds to the end of what the line has yet to deliver, so several frames can be queued and are
  // read in order.
  void receive(const bytes& b) { fixture.line.incoming.insert(fixture.line.incoming.end(), b.begin(), b.end()); }
  garmin_link& link() { return fixture.link(); }
  // The serial line's frame buffer, and one frame read through the link:
  // the count of bytes the line stored, or -1 after a prompt.
  receive_buffer& buffer() { return link().serial()->buffer(); }
  // The count is of bytes as they came over the wire, with doubled DLEs still counted twice.
  int read_frame() { return link().read_packet() < 0 ? -1 : static_cast<int>(link().serial()->stored()); }

  // Declared before `fixture`, so the directory is made first and removed last, after the fixture
  // has been destroyed.
  testing::scratch_directory scratch;
  testing::program_fixture fixture;
};

TEST_F(link_test, send_packet_sends_the_whole_frame) {
  for (const frame_case& c : frame_cases()) {
    fixture.line.sent.clear();
    link().send_packet(make_packet(c.id, c.data));
    EXPECT_EQ(fixture.line.sent, c.frame) << c.legend;
  }
}

// The frame is assembled whole and handed to the line in one write, never
// byte by byte: the 130 bytes of the proximity waypoint included.
TEST_F(link_test, a_frame_goes_out_in_one_write) {
  for (const frame_case& c : frame_cases()) {
    fixture.line.sent.clear();
    // `writes` keeps a running total that clearing `sent` does not reset, hence the difference.
    const std::size_t before = fixture.line.writes;
    link().send_packet(make_packet(c.id, c.data));
    EXPECT_EQ(fixture.line.writes - before, 1u) << c.legend;
    EXPECT_EQ(fixture.line.sent, c.frame) << c.legend;
  }
}

// Both control packets carry two data bytes: the identifier being answered, then 0.
TEST_F(link_test, control_packets) {
  struct row {
    const char* legend;
    std::function<void()> send;
    bytes frame;
  };
  const std::vector<row> rows = {
      {"ack of 0x23", [&] { link().send_ack(0x23); }, {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}},
      // 0x15 + 2 + 0x23 = 0x3A, checksum 0xC6
      {"nak of 0x23", [&] { link().send_nak(0x23); }, {0x10, 0x15, 0x02, 0x23, 0x00, 0xC6, 0x10, 0x03}},
  };
  for (const row& r : rows) {
    fixture.line.sent.clear();
    r.send();
    EXPECT_EQ(fixture.line.sent, r.frame) << r.legend;
  }
}

// The acknowledged senders, each answered by an acknowledgement.
TEST_F(link_test, acknowledged_builders) {
  testing::garmin_peer peer(fixture);
  // The peer answers each packet except an acknowledgement, so one acknowledgement never calls
  // forth another. Without these replies the senders below would be left waiting.
  peer.on_packet = [&](const testing::sent_packet& p) {
    if (p.id != 0x06) peer.reply(testing::ack_of(p.id));
  };
  link().send_records(0x0110);
  link().send_xfer_complete(7);
  // Byte 0 is route number 3. The other 20 bytes are all 'A', so the comment fills its field
  // exactly and no padding enters the comparison.
  uint8_t header[21] = {3};
  for (int i = 1; i < 21; ++i) header[i] = 'A';
  // The 21-byte route header (route number, 20 comment bytes).
  model::route route;
  route.number = header[0];
  route.comment = std::string(header + 1, header + 21);
  link().send_acked(route_header_packet(link(), route));
  ASSERT_EQ(peer.packets.size(), 3u);
  EXPECT_EQ(peer.packets[0].id, 0x1B);
  // 0x0110 goes out low byte first.
  EXPECT_EQ(peer.packets[0].data, (bytes{0x10, 0x01}));
  EXPECT_EQ(peer.packets[1].id, 0x0C);
  EXPECT_EQ(peer.packets[1].data, (bytes{0x07, 0x00}));
  EXPECT_EQ(peer.packets[2].id, 0x1D);
  EXPECT_EQ(peer.packets[2].data, bytes(header, header + 21));
}

TEST(unstuff_copy, undoes_doubling_and_stops_at_the_end) {
  // identifier 0x23, size 3, data 10 03 41, checksum 0x86
  const bytes frame = {0x23, 0x03, 0x10, 0x10, 0x03, 0x41, 0x86, 0x10, 0x03};
  // The range starts at the identifier, without the frame's leading DLE, and `end` lies just past
  // the closing 10 03.
  const uint8_t* end = frame.data() + frame.size();
  struct row {
    const char* legend;
    std::size_t n;
    const uint8_t* end;
    bytes copied;
  };
  // `n` counts bytes written, not bytes read: the first row takes six input bytes to give five. In
  // the third row the range stops between the two halves of a doubled DLE, and the single 0x10 is
  // still copied.
  const std::vector<row> rows = {
      {"10 10 03 in the data is data", 5, end, {0x23, 0x03, 0x10, 0x03, 0x41}},
      {"past the data comes the checksum, then the end", 20, end, {0x23, 0x03, 0x10, 0x03, 0x41, 0x86}},
      {"never past the end pointer", 20, frame.data() + 3, {0x23, 0x03, 0x10}},
      {"nothing from an empty range", 20, frame.data(), {}},
  };
  for (const row& r : rows) {
    uint8_t out[32] = {};
    const std::size_t n = unstuff_copy(frame.data(), r.end, out, r.n);
    EXPECT_EQ(bytes(out, out + n), r.copied) << r.legend;
  }
}

TEST_F(link_test, read_frame_cases) {
  struct row {
    const char* legend;
    bytes wire;
    // Counts from the DLE that opens the frame to the closing 03, leaving out skipped bytes. In
    // the last row 11 bytes arrive and 10 are stored, because the first of the two leading DLEs is
    // dropped.
    int stored;
    uint8_t id;
    // 0 for a good frame, -1 for a bad one; check_frame on the buffer and check_received on the
    // link have to agree.
    int check;
  };
  const std::vector<row> rows = {
      {"acknowledgement of 0x23", {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}, 8, 0x06, 0},
      {"10 10 03 inside the data", {0x10, 0x23, 0x03, 0x10, 0x10, 0x03, 0x41, 0x86, 0x10, 0x03}, 10, 0x23, 0},
      {"checksum 0x10 ends 10 10 10 03", {0x10, 0x0A, 0x02, 0xE4, 0x00, 0x10, 0x10, 0x10, 0x03}, 9, 0x0A, 0},
      {"bytes before the DLE skipped", {0x41, 0x42, 0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}, 8, 0x06, 0},
      {"stray 10 03 skipped", {0x10, 0x03, 0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}, 8, 0x06, 0},
      {"10 10 23 starts a frame of 0x23",
       {0x10, 0x10, 0x23, 0x03, 0x10, 0x10, 0x03, 0x41, 0x86, 0x10, 0x03}, 10, 0x23, 0},
  };
  for (const row& r : rows) {
    receive(r.wire);
    EXPECT_EQ(read_frame(), r.stored) << r.legend;
    EXPECT_EQ(buffer()[1], r.id) << r.legend;
    EXPECT_EQ(check_frame(buffer(), static_cast<std::size_t>(r.stored)), r.check) << r.legend;
    EXPECT_EQ(link().check_received(), r.check) << r.legend;
  }
  // Skipping stray bytes ahead of a good frame is not an error, so nothing is logged.
  EXPECT_EQ(testing::read_file("nmea.log"), "");
}

TEST_F(link_test, bad_frames_are_noted_in_the_log) {
  struct row {
    const char* legend;
    bytes wire;
  };
  // In turn: the checksum should be 0xD5; the 0x10 after the size is followed by 0x41 and not by
  // its double; the size promises five data bytes but the frame ends after one.
  const std::vector<row> rows = {
      {"checksum changed", {0x10, 0x06, 0x02, 0x23, 0x00, 0xD4, 0x10, 0x03}},
      {"lone DLE in the data", {0x10, 0x23, 0x03, 0x10, 0x41, 0x42, 0x43, 0x10, 0x03}},
      {"frame shorter than its size", {0x10, 0x23, 0x05, 0x41, 0x10, 0x03}},
  };
  for (const row& r : rows) {
    receive(r.wire);
    const int stored = read_frame();
    // Reading only finds where a frame begins and ends, so a bad one still gives a positive count.
    // The verdict and the log entry come from check_received().
    ASSERT_GT(stored, 0) << r.legend;
    EXPECT_EQ(link().check_received(), -1) << r.legend;
  }
  // Entries are appended with no newline between them, and the identifier is printed in hex
  // without a leading zero, as in 0x6.
  EXPECT_EQ(testing::read_file("nmea.log"), "Packet error 0x6 errorPacket error 0x23 errorPacket error 0x23 error");
}

TEST_F(link_test, check_never_reads_past_what_this_frame_stored) {
  receive({0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03});
  ASSERT_EQ(read_frame(), 8);
  // The whole good frame still lies in the buffer; counted short it fails.
  for (std::size_t stored : {0u, 1u, 2u, 5u, 7u}) {
    // Even 7, which lacks just the closing 03, has to fail: bytes beyond the count may be left
    // over from an earlier frame.
    EXPECT_EQ(check_frame(buffer(), stored), -1) << stored;
  }
}

TEST_F(link_test, an_endless_frame_is_cut_off_at_the_buffer_end) {
  receive(testing::join({{0x10, 0x23}, repeated(1100, 0x41), {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}}));
  // The opening DLE and identifier plus 1022 of the 0x41 bytes fill the 1024 stored. The other 78
  // are still on the line, and the next read skips them as bytes before a DLE.
  ASSERT_EQ(read_frame(), 1024);
  EXPECT_EQ(link().check_received(), -1);
  EXPECT_EQ(testing::read_file("nmea.log"), "Packet error 0x23 error");
  // What follows is read as usual.
  EXPECT_EQ(read_frame(), 8);
  EXPECT_EQ(buffer()[1], 0x06);
}

// Compared character for character with the printed prompt, so the two must change together.
const char* const prompt_com1 =
    "Make sure GPS is turned on & conected to COM1 port\n"
    "and the Garmin interface is set to GARMIN/GARMIN.\n"
    "Press a key to exit.\n";

TEST_F(link_test, silence_prompts_after_thirty_seconds) {
  struct row {
    const char* legend;
    bytes wire;
  };
  const std::vector<row> rows = {
      {"nothing at all", {}},
      {"a DLE and then nothing", {0x10}},
      {"half a frame", {0x10, 0x23, 0x05, 0x41}},
  };
  for (const row& r : rows) {
    receive(r.wire);
    // Waiting is measured on the keyboard's clock, and by difference, because that clock runs on
    // from row to row.
    const long long before = fixture.keyboard.now_us;
    EXPECT_EQ(read_frame(), -1) << r.legend;
    const long long waited = fixture.keyboard.now_us - before;
    EXPECT_GT(waited, 30LL * 1000000) << r.legend;
    EXPECT_LE(waited, 32LL * 1000000) << r.legend;
  }
  // The error text is not cleared between rows, so it holds one prompt for each of the three.
  EXPECT_EQ(fixture.error_text(), std::string(prompt_com1) + prompt_com1 + prompt_com1);
}

TEST_F(link_test, every_byte_restarts_the_thirty_seconds) {
  // A byte 20 seconds into the wait, and the next 20 seconds later: no prompt.
  int step = 0;
  // The times are compared for equality, which works because 20 seconds is a whole number of 200
  // ms slices (100). `step` makes sure each part is delivered once. The frame is complete only
  // after 60 seconds, yet no gap exceeds 20.
  fixture.keyboard.on_idle = [&] {
    if (fixture.keyboard.now_us == 20LL * 1000000 && step == 0) receive({0x10}), step = 1;
    if (fixture.keyboard.now_us == 40LL * 1000000 && step == 1) receive({0x06}), step = 2;
    if (fixture.keyboard.now_us == 60LL * 1000000 && step == 2)
      receive({0x02, 0x23, 0x00, 0xD5, 0x10, 0x03}), step = 3;
  };
  EXPECT_EQ(read_frame(), 8);
  EXPECT_EQ(fixture.error_text(), "");
}

TEST_F(link_test, the_prompt_names_a_device_path) {
  run_options options;
  options.port_path = "/dev/ttyUSB0";
  // A second link over the fixture's own line, keyboard and error stream, so that only the port
  // name differs from the other tests.
  testing::fake_line port(&fixture.line);
  garmin_link device_link(port, fixture.keyboard, fixture.error(), port_name(options));
  EXPECT_EQ(device_link.serial()->wait_frame_start(device_link.waits()), -1);
  EXPECT_EQ(fixture.error_text(),
            "Make sure GPS is turned on & conected to /dev/ttyUSB0 port\n"
            "and the Garmin interface is set to GARMIN/GARMIN.\n"
            "Press a key to exit.\n");
}

TEST_F(link_test, a_key_ends_the_wait) {
  fixture.keyboard.key_at_time = 5;
  // The key ends the program instead of making read_frame() return, so the call is wrapped in
  // run(), which gives 1.
  EXPECT_EQ(fixture.run([&] { read_frame(); }), 1);
  // The key comes at 5 seconds, well before the thirty are up, so the turn-on prompt is absent.
  EXPECT_EQ(fixture.error_text(), "key pressed\nProgram Terminated.\n\n");
  EXPECT_LT(fixture.keyboard.now_us, 6LL * 1000000);
}

TEST_F(link_test, the_waits_idle_rather_than_spin) {
  EXPECT_EQ(read_frame(), -1);
  // 31 seconds in wait slices (200 ms each: an idle wait wakes five times a
  // second)
  const long slices = 31L * 1000000 / idle_slice_us;
  // The bounds below are derived from this constant and would move with it, so its value is pinned
  // separately.
  EXPECT_EQ(idle_slice_us, 200000);
  EXPECT_GE(fixture.keyboard.idles, slices);
  // 31 seconds make 155 slices, and 155 / 15 allows 10 more. A loop that polled without sleeping a
  // full slice would go far beyond 165.
  EXPECT_LE(fixture.keyboard.idles, slices + slices / 15);
}

}  // namespace
}  // namespace zentrek

// The whole program run in this process: run() from the command line on a
// fixture's context, the fake line as its port and the fake console as its
// keyboard and clock, against a scripted receiver that answers as the
// simulator's receiver does.  The clock moves only while the program waits,
// so a wait of thirty seconds of silence takes no time at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run_context.h"
#include "e2e/garmin_run.h"
#include "link/garmin_peer.h"
#include "support/fakes.h"

namespace zentrek::testing {
namespace {

using byte_string = bytes;

void put_le16(byte_string& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void put_le32(byte_string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// A text cut or filled with blanks to width bytes.
void put_text(byte_string& b, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

// The receiver of the download tests (tests/data/e2e/receiver.txt): its
// product data (product 999, which the table of units without a capability
// array does not hold: the classic layouts) and its six D100 waypoints.
byte_string product_data() {
  byte_string b;
  put_le16(b, 999);
  put_le16(b, 250);
  const std::string text = "GPS 38 Software Version 2.50";
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}

byte_string d100(const std::string& ident, int32_t latitude, int32_t longitude, uint32_t time,
                 const std::string& comment) {
  byte_string b;
  put_text(b, ident, 6);
  put_le32(b, static_cast<uint32_t>(latitude));
  put_le32(b, static_cast<uint32_t>(longitude));
  put_le32(b, time);
  put_text(b, comment, 40);
  return b;
}

std::vector<byte_string> fixture_waypoints() {
  return {d100("LIGHT", 606300894, -13211632, 0, "LIGHTHOUSE"),
          d100("BUOY", -143877851, -919117555, 224067787, "BUOY OFF THE REEF"),
          d100("HOME", 614157084, -67033, 224067787, "HOUSE BY THE PARK"),
          d100("PORT05", 61049206, 84191772, 300000000, "HARBOUR"),
          d100("WEST", 485440900, -883393713, 100000, "BATTERY PARK"),
          d100("SOUTH", -403895068, 1804008041, 1000000000, "OPERA HOUSE")};
}

// A receiver on the fake line (the link tests' peer splits the program's
// bytes into packets).  It keeps a record of them as the simulator's record file
// has them ("product_request", "command 7", "ack 0x23", "ignored command 7"),
// acknowledges every packet but the one it was told to leave unanswered
// (counting the host's packets other than ACK and NAK from 1), and sends a
// transfer one packet at a time, each packet that the host acknowledges
// after that acknowledgement.
class scripted_receiver {
 public:
  scripted_receiver(program_fixture& f, int ignored_packet) : peer_(f), ignored_(ignored_packet) {
    peer_.on_packet = [this](const sent_packet& p) { handle(p); };
  }
  scripted_receiver(const scripted_receiver&) = delete;
  scripted_receiver& operator=(const scripted_receiver&) = delete;

  std::vector<std::string> record;

 private:
  static std::string hex(uint8_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", id);
    return text;
  }

  static std::string describe(const sent_packet& p) {
    if (p.id == 0xFE && p.data.empty()) return "product_request";
    if (p.id == 0x0A && p.data.size() == 2) return "command " + std::to_string(p.data[0] | (p.data[1] << 8));
    return "packet id=" + hex(p.id) + " size=" + std::to_string(p.data.size());
  }

  void send(const sent_packet& p) { peer_.reply(wire(p.id, p.data)); }

  void send_next() {
    while (!queue_.empty() && !waiting_ack_) {
      const sent_packet p = queue_.front();
      queue_.pop_front();
      send(p);
      if (p.id == 0x1B || p.id == 0x23) {  // records, waypoint
        waiting_ack_ = true;
        awaited_ = p.id;
      }
    }
  }

  void handle(const sent_packet& p) {
    if (p.id == 0x06 || p.id == 0x15) {
      const bool ack = p.id == 0x06;
      record.push_back(std::string(ack ? "ack" : "nak") + (p.data.empty() ? "" : " " + hex(p.data[0])));
      if (ack && !p.data.empty() && waiting_ack_ && p.data[0] == awaited_) {
        waiting_ack_ = false;
        send_next();
      }
      return;
    }
    if (++host_packets_ == ignored_) {
      record.push_back("ignored " + describe(p));
      return;
    }
    send({0x06, {p.id, 0}});
    record.push_back(describe(p));
    if (p.id == 0xFE) {
      send({0xFF, product_data()});
      return;
    }
    if (p.id == 0x0A && p.data.size() == 2 && p.data[0] == 7 && p.data[1] == 0) {
      const std::vector<byte_string> waypoints = fixture_waypoints();
      byte_string count;
      put_le16(count, static_cast<uint16_t>(waypoints.size()));
      queue_.push_back({0x1B, count});
      for (const byte_string& w : waypoints) queue_.push_back({0x23, w});
      byte_string done;
      put_le16(done, 7);
      queue_.push_back({0x0C, done});
      waiting_ack_ = false;
      send_next();
    }
  }

  garmin_peer peer_;
  int ignored_;
  int host_packets_ = 0;
  std::deque<sent_packet> queue_;
  bool waiting_ack_ = false;
  uint8_t awaited_ = 0;
};

// run() with the arguments as a shell would pass them, the program's name
// first.
void run_with(const std::vector<std::string>& arguments, run_context& context) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  zentrek::run(static_cast<int>(copies.size()), argv.data(), context);
}

// Host packet 2 (command 7) gets no answer: after the thirty seconds of
// silence the operator is told and the command goes out again.
TEST(InProcessRun, AnUnansweredCommandIsSentAgainAfterThePrompt) {
  scratch_directory dir("in-process-ignored");
  program_fixture f;
  f.open_line();
  scripted_receiver receiver(f, 2);
  const int status = f.run([&] { run_with({"zentrek", "-W", "out.txt", "-S/dev/ttyUSB0"}, f.context); });
  EXPECT_EQ(status, 0) << f.error_text();
  EXPECT_EQ(read_file("out.txt"), read_file(ZENTREK_TEST_DATA "/e2e/download_W.txt"));
  ASSERT_GE(receiver.record.size(), 3u);
  EXPECT_EQ(receiver.record[1], "ignored command 7");
  EXPECT_EQ(receiver.record[2], "command 7");
  const std::string prompt = reminder + "Make sure GPS is turned on & conected to ";
  const std::string tail = after_banner(f.error_text());
  EXPECT_EQ(tail.substr(0, prompt.size()), prompt);
  EXPECT_NE(tail.find(" port\nand the Garmin interface is set to GARMIN/GARMIN.\nPress a key to exit.\n" + all_done),
            std::string::npos)
      << tail;
  // The prompt came from the fake clock: more than thirty seconds of it
  // passed while the program waited.
  EXPECT_GT(f.keyboard.now_us, 30LL * 1000000);
}

}  // namespace
}  // namespace zentrek::testing

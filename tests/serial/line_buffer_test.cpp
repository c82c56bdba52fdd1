// The real serial line over a small scripted device: received bytes pass
// through the 4096-slot ring buffer in order, the device is never asked for
// more than the ring can hold, every byte taken lands masked in the capture
// once the burst is taken, and a frame goes to the device in one write.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "serial/capture.h"
#include "serial/serial.h"
#include "support/fakes.h"

namespace zentrek::testing {
namespace {

using bytes = std::vector<uint8_t>;

// What the device saw, kept by the test after the line owns the device.
struct device_log {
  std::deque<uint8_t> incoming;
  std::vector<std::size_t> asked;  // max of every read_some that found bytes
  std::vector<bytes> writes;       // each write_bytes call
  int fd = -1;
};

class scripted_device final : public line_device {
 public:
  explicit scripted_device(device_log& log) : log_(log) {}
  std::size_t read_some(uint8_t* dst, std::size_t max) override {
    if (log_.incoming.empty()) return 0;
    log_.asked.push_back(max);
    std::size_t n = 0;
    while (n < max && !log_.incoming.empty()) {
      dst[n++] = log_.incoming.front();
      log_.incoming.pop_front();
    }
    return n;
  }
  void write_bytes(const uint8_t* b, std::size_t n) override { log_.writes.emplace_back(b, b + n); }
  int wait_fd() const override { return log_.fd; }

 private:
  device_log& log_;
};

std::string test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "-" + info->name();
}

class line_buffer_test : public ::testing::Test {
 protected:
  line_buffer_test() : scratch_("line-" + test_name()), line_("/dev/ttyS0", 9600, capture_) {}

  void install(device_log& log) { line_.install(std::make_unique<scripted_device>(log)); }

  scratch_directory scratch_;
  capture_file capture_;
  serial_line line_;
};

TEST_F(line_buffer_test, BytesComeOutInOrderAndTheDeviceIsAskedForNoMoreThanTheRingHolds) {
  device_log log;
  for (int i = 0; i < 5000; ++i) log.incoming.push_back(static_cast<uint8_t>(i * 7));
  install(log);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(line_.get_byte(), (i * 7) & 0xFF) << i;
  EXPECT_EQ(line_.get_byte(), -1);
  // 4095 bytes fill the ring; the other 905 come once it has run empty.
  EXPECT_EQ(log.asked, (std::vector<std::size_t>{4095, 4095}));
}

TEST_F(line_buffer_test, TheCaptureIsWrittenOutOnceTheBurstIsTaken) {
  ASSERT_TRUE(capture_.create());
  device_log log;
  log.incoming = {0x00, 0x5A, 0xFF};
  install(log);
  EXPECT_EQ(line_.get_byte(), 0x00);
  EXPECT_EQ(read_file(capture_file_name), "") << "two bytes still wait in the ring";
  EXPECT_EQ(line_.get_byte(), 0x5A);
  EXPECT_EQ(line_.get_byte(), 0xFF);
  // 0x00, 0x5A and 0xFF XORed with 0x5A.
  EXPECT_EQ(read_file(capture_file_name), std::string("\x5A\x00\xA5", 3));
  EXPECT_EQ(line_.get_byte(), -1);
  EXPECT_EQ(read_file(capture_file_name), std::string("\x5A\x00\xA5", 3));
}

TEST_F(line_buffer_test, InstallingAnotherDeviceForgetsWhatTheRingHeld) {
  device_log first;
  first.incoming = {0x01, 0x02, 0x03};
  install(first);
  EXPECT_EQ(line_.get_byte(), 0x01);
  device_log second;
  second.incoming = {0x41};
  install(second);
  EXPECT_EQ(line_.get_byte(), 0x41);
  EXPECT_EQ(line_.get_byte(), -1);
}

TEST_F(line_buffer_test, AFrameGoesToTheDeviceInOneWrite) {
  device_log log;
  log.fd = 17;
  install(log);
  const bytes frame = {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03};
  line_.put_bytes(frame.data(), frame.size());
  line_.put_byte(0x10);
  EXPECT_EQ(log.writes, (std::vector<bytes>{frame, {0x10}}));
  EXPECT_EQ(line_.wait_fd(), 17);
}

}  // namespace
}  // namespace zentrek::testing

// The real serial line over a pseudo-terminal: what the receiver sends
// comes out of get_byte in order and lands masked in deg.cap, what the
// program sends arrives untouched, the line is raw 8N1 at the chosen speed,
// and the ending puts the device back as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run_context.h"
#include "ground/ending.h"
#include "serial/capture.h"
#include "serial/serial.h"
#include "support/fakes.h"

namespace zentrek::testing {
namespace {

using bytes = std::vector<uint8_t>;

// Compared character for character with the run's error text, so an extra or missing newline in
// the ending shows up as a failure.
const std::string terminated = "\nProgram Terminated.\n\n";

// Plays the receiver on the master end of a pseudo-terminal while the line under test opens the
// slave end by its path. The fixture keeps its own slave descriptor as well: terminal settings
// belong to the terminal and not to a descriptor, so tests can read them there before the line
// opens and after the ending has released it.
class serial_port_test : public ::testing::Test {
 protected:
  serial_port_test() : scratch_("serial-" + test_name()) {
    char path[128];
    if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
    slave_path_ = path;
  }
  // The line is dropped while both ends still exist. An end already closed by a test is marked -1
  // and skipped.
  ~serial_port_test() override {
    reset_line();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Gives each test a scratch directory of its own. It needs a running test, which holds here
  // because gtest builds the fixture inside one.
  static std::string test_name() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
  }

  // Forgets the line and the capture file, as at the start of a run.
  void reset_line() {
    run_context& c = fixture_.context;
    // The order matters: port is a plain pointer into the object that line owns, and that object
    // was built on the capture, so the pointer goes first and the capture is closed last.
    c.port = nullptr;
    c.line.reset();
    c.capture.close();
  }

  // Chooses the device as the driver does, before it is opened: from here on
  // the ending restores it.
  void select_port(const std::string& path, uint16_t speed) {
    run_context& c = fixture_.context;
    // A path that is not empty wins over the port character, so the '1' has no effect in these
    // tests.
    c.line = std::make_unique<serial_line>(serial_device_for('1', path), speed, c.capture);
    c.port = c.line.get();
  }

  // A failed ASSERT here leaves only this helper; the calling test carries on with a line that is
  // not ready.
  void open_port(uint16_t speed) {
    select_port(slave_path_, speed);
    line().install();
    ASSERT_TRUE(line().ready());
  }

  // Valid only between select_port and the ending or reset_line, both of which leave context.line
  // null.
  serial_line& line() { return *fixture_.context.line; }

  void send_from_receiver(const bytes& b) {
    ASSERT_EQ(write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }

  // Takes count bytes, waiting on the port between tries (the pseudo-
  // terminal hands bytes over a little later than they were written).
  bytes take(std::size_t count) {
    bytes got;
    // Only tries that found no byte count as waits, so a long burst cannot use them up. With 100
    // waits of up to 100 ms, it gives up after about 10 seconds and returns what it has, which
    // then fails the caller's comparison.
    for (int waits = 0; got.size() < count && waits < 100;) {
      const int b = line().get_byte();
      if (b >= 0) {
        got.push_back(static_cast<uint8_t>(b));
        continue;
      }
      // If wait_fd gives -1, poll ignores the entry and simply sleeps out its 100 ms.
      pollfd p{line().wait_fd(), POLLIN, 0};
      poll(&p, 1, 100);
      ++waits;
    }
    return got;
  }

  // May return more than count, because a whole chunk is kept. Surplus bytes that arrive with the
  // wanted ones therefore make the comparison fail instead of passing unseen.
  bytes read_at_receiver(std::size_t count) {
    bytes got;
    for (int waits = 0; got.size() < count && waits < 100; ++waits) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      uint8_t chunk[256];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

  // Members are destroyed in reverse order, so scratch_ leaves its directory before fixture_
  // closes the run's streams.
  program_fixture fixture_;
  scratch_directory scratch_;
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// Bytes chosen so that any cooking of the line would show: carriage return,
// line feed, the interrupt and XON/XOFF characters, DEL, zero, 0xFF and the
// mask itself.
const bytes line_bytes = {0x10, 0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0x00, 0xFF, 0x5A, 0xA5};
// The same XORed with 0x5A, worked out by hand.
const bytes captured_bytes = {0x4A, 0x57, 0x50, 0x59, 0x4B, 0x49, 0x25, 0x5A, 0xA5, 0x00, 0xFF};

TEST_F(serial_port_test, ReceivedBytesComeOutInOrderAndLandMaskedInTheCapture) {
  ASSERT_TRUE(fixture_.context.capture.create());
  open_port(9600);
  EXPECT_EQ(line().get_byte(), -1);
  EXPECT_EQ(read_file(capture_file_name), "") << "an empty line writes nothing to the capture";

  send_from_receiver(line_bytes);
  EXPECT_EQ(take(line_bytes.size()), line_bytes);
  EXPECT_EQ(line().get_byte(), -1);
  // The ring buffer has run empty: the capture is written out.
  EXPECT_EQ(read_file(capture_file_name), std::string(captured_bytes.begin(), captured_bytes.end()));

  // A second burst is appended after the first, and the ending keeps it.
  send_from_receiver({0x5A});
  // 0x5A masked with 0x5A is 0x00, so the capture must grow by one zero byte. The expected text
  // builds it with a count, since a "\0" literal would convert to an empty string.
  EXPECT_EQ(take(1), bytes{0x5A});
  EXPECT_EQ(fixture_.run([] { finish(""); }), 1);
  EXPECT_EQ(read_file(capture_file_name),
            std::string(captured_bytes.begin(), captured_bytes.end()) + std::string(1, '\0'));
}

// With output processing left on, the 0x0A in line_bytes could arrive as 0x0D 0x0A, shifting every
// byte after it.
TEST_F(serial_port_test, SentBytesArriveUntouched) {
  open_port(9600);
  for (uint8_t b : line_bytes) line().put_byte(b);
  EXPECT_EQ(read_at_receiver(line_bytes.size()), line_bytes);
}

// speed is the plain number handed to serial_line, while expected is the termios constant that
// tcgetattr should then report.
struct speed_case {
  const char* legend;
  uint16_t speed;
  speed_t expected;
};

TEST_F(serial_port_test, LineIsRawEightBitsNoParityOneStopNoFlowControl) {
  const speed_case cases[] = {
      {"Garmin binary", 9600, B9600},
      {"NMEA", 4800, B4800},
      {"any other speed is 9600", 1200, B9600},
  };
  for (const speed_case& c : cases) {
    reset_line();
    open_port(c.speed);
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), c.expected) << c.legend;
    EXPECT_EQ(cfgetospeed(&t), c.expected) << c.legend;
    // CSIZE covers a field of several bits, so the masked value is compared with CS8 instead of
    // being tested for non-zero.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << c.legend;
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << c.legend;
    // CLOCAL makes the line ignore the modem control signals, and CREAD lets it receive at all.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD)) << c.legend;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u) << c.legend;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.legend;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.legend;
    // VMIN and VTIME both zero make a read return at once with whatever has arrived, even nothing.
    // That lets get_byte answer -1 instead of blocking.
    EXPECT_EQ(t.c_cc[VMIN], 0) << c.legend;
    EXPECT_EQ(t.c_cc[VTIME], 0) << c.legend;
  }
}

TEST_F(serial_port_test, EndingPutsTheEarlierSettingsBackAndSaysSo) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  // Start from cooked settings and a speed the line does not choose for 9600, so that an ending
  // which restored nothing would differ in every compared field.
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_iflag |= ICRNL | IXON;
  before.c_oflag |= OPOST | ONLCR;
  cfsetispeed(&before, B2400);
  cfsetospeed(&before, B2400);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);
  // Read back what the terminal really kept: tcsetattr reports success even when only some of the
  // changes were carried out.
  ASSERT_EQ(tcgetattr(slave_, &before), 0);

  open_port(9600);
  EXPECT_EQ(fixture_.run([] { finish(""); }), 1);
  EXPECT_EQ(fixture_.error_text(), terminated);
  EXPECT_EQ(fixture_.context.port, nullptr) << "the ending lets go of the line";
  EXPECT_EQ(fixture_.context.line, nullptr) << "the ending lets go of the line";

  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B2400));
}

TEST_F(serial_port_test, PortIsForThisProgramAlone) {
  // Exclusive use refuses new opens with EBUSY but does not bind the super-user. The fixture's own
  // slave descriptor was opened earlier and keeps working.
  if (geteuid() == 0) GTEST_SKIP() << "the super-user may open an exclusive terminal";
  open_port(9600);
  const int second = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_LT(second, 0);
  EXPECT_EQ(errno, EBUSY);
  if (second >= 0) close(second);
}

TEST_F(serial_port_test, LineWhoseOtherEndHasGoneIsNotWaitedOn) {
  open_port(9600);
  close(master_);
  // Keeps the destructor from closing a descriptor number that may since have been given to
  // something else.
  master_ = -1;
  EXPECT_EQ(line().get_byte(), -1);
  EXPECT_EQ(line().get_byte(), -1);
  // Asked only after get_byte has had the chance to meet the hang-up. With -1, a caller's poll
  // sleeps for its timeout instead of returning at once each time round.
  EXPECT_EQ(line().wait_fd(), -1) << "a hung-up line would poll ready for ever";
}

TEST_F(serial_port_test, CaptureThatCannotBeWrittenStillGivesTheBytes) {
  struct capture_case {
    const char* legend;
    void (*prepare)();
  };
  const capture_case cases[] = {
      {"deg.cap is a directory", [] { mkdir(capture_file_name, 0777); }},
      {"the disk is full", [] { ASSERT_EQ(symlink("/dev/full", capture_file_name), 0); }},
  };
  for (const capture_case& c : cases) {
    reset_line();
    // Comparing the function pointers tells the cases apart: the first runs in capture-dir, the
    // second in capture-full.
    const std::string dir = std::string("capture-") + (c.prepare == cases[0].prepare ? "dir" : "full");
    mkdir(dir.c_str(), 0777);
    // The capture's name is relative, so the directory must be entered before prepare puts the
    // obstacle in the way and before create meets it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    c.prepare();
    // The result is left unchecked because the cases fail at different points: a directory cannot
    // be opened for writing, while /dev/full opens and then refuses the data.
    fixture_.context.capture.create();
    open_port(9600);
    send_from_receiver(line_bytes);
    EXPECT_EQ(take(line_bytes.size()), line_bytes) << c.legend;
    EXPECT_EQ(line().get_byte(), -1) << c.legend;
    EXPECT_EQ(fixture_.run([] { finish(""); }), 1) << c.legend;
    ASSERT_EQ(chdir(".."), 0);
  }
}

// device is the path expected from serial_device_for and prompt_name the text expected from
// port_name. They are separate because an unknown digit changes the first but not the second.
struct port_case {
  const char* legend;
  char port_char;
  std::string path;
  std::string device;
  std::string prompt_name;
};

// Digits 1 to 4 map to ttyS0 to ttyS3, one lower than typed; other characters take ttyS0. Each
// case has its own fixture, so its error text starts empty.
TEST(SerialSelect, PortCharacterOrPathChoosesTheDevice) {
  const port_case cases[] = {
      {"-S1", '1', "", "/dev/ttyS0", "COM1"},
      {"-S2", '2', "", "/dev/ttyS1", "COM2"},
      {"-S3", '3', "", "/dev/ttyS2", "COM3"},
      {"-S4", '4', "", "/dev/ttyS3", "COM4"},
      {"-S7 falls back to the first port, the prompts still say COM7", '7', "", "/dev/ttyS0", "COM7"},
      {"-S0 falls back to the first port", '0', "", "/dev/ttyS0", "COM0"},
      {"-S alone falls back to the first port", '\0', "", "/dev/ttyS0", "COM"},
      {"a device path is kept as typed", '1', "/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  for (const port_case& c : cases) {
    program_fixture fixture;
    run_options options;
    options.port_char = c.port_char;
    options.port_path = c.path;
    // Selects only, as the driver does: nothing is opened.
    run_context& context = fixture.context;
    context.line = std::make_unique<serial_line>(serial_device_for(c.port_char, c.path), 9600, context.capture);
    context.port = context.line.get();
    EXPECT_EQ(context.line->device_path(), c.device) << c.legend;
    EXPECT_EQ(port_name(options), c.prompt_name) << c.legend;
    // Selected: the ending restores the line and says so.
    EXPECT_EQ(fixture.run([] { finish(""); }), 1) << c.legend;
    EXPECT_EQ(fixture.error_text(), terminated) << c.legend;
  }
}

// reason is the system's own wording for the error number, as it reads in the C locale.
struct missing_case {
  const char* legend;
  std::string path;
  std::string reason;
};

// The three paths fail differently: the missing one and the directory are refused by open, whereas
// a plain file opens and fails only when treated as a terminal.
TEST_F(serial_port_test, DeviceThatCannotBeOpenedIsNamedWithTheReason) {
  write_file("plain-file", "not a terminal\n");
  mkdir("a-directory", 0777);
  const missing_case cases[] = {
      {"no such device", "NoSuch/ttyUSB7", "No such file or directory"},
      {"a plain file", "plain-file", "Inappropriate ioctl for device"},
      {"a directory", "a-directory", "Is a directory"},
  };
  for (const missing_case& c : cases) {
    reset_line();
    // All cases share one error stream, whose text keeps growing, so each checks only what was
    // added after this point.
    const std::size_t earlier = fixture_.error_text().size();
    select_port(c.path, 9600);
    // Runs outside fixture_.run, so a failed open must not end the run here. The failure stays
    // with the line until require() reports it.
    line().install();
    EXPECT_FALSE(line().ready()) << c.legend;
    EXPECT_EQ(line().get_byte(), -1) << c.legend;
    line().put_byte(0x10);  // goes nowhere, and does not wait
    EXPECT_EQ(fixture_.run([&] { line().require(); }), 1) << c.legend;
    EXPECT_EQ(fixture_.error_text().substr(earlier), "\nCannot open serial port " + c.path + ": " + c.reason + "\n" + terminated)
        << c.legend;
  }
}

}  // namespace
}  // namespace zentrek::testing

/*
 * Gives a fuzz target a private directory and a simulated receiver. An in_work_directory must come
 * first, since write_bytes and clean_work_directory act on the current directory. A fuzz_run then
 * joins the fake line, console and context, and guarded runs the code under test. What that code
 * sends passes through put_byte to watch, which may queue replies on the same deque that get_byte
 * reads. The directory path and the /dev/null stream are shared by the whole process.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "datum/coordinates.h"
#include "ground/ending.h"
#include "link/packet.h"

namespace zentrek::fuzzing {

namespace {

std::string& directory() {
  // Empty until fuzz_init stores the path made by mkdtemp.
  static std::string path;
  return path;
}

FILE* null_stream() {
  static FILE* null = std::fopen("/dev/null", "w");
  return null;
}

}  // namespace

void fuzz_init() {
  static bool done = false;
  if (done) return;
  done = true;
  init_arithmetic();
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    // If descriptor 0 was closed beforehand, open returns 0 itself, and closing it would take
    // standard input away again.
    if (null_fd != 0) ::close(null_fd);
  }
  if (!null_stream()) {
    std::perror("zentrek fuzz: /dev/null");
    std::abort();
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : P_tmpdir) + "/zentrek-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("zentrek fuzz: private directory");
    std::abort();
  }
  directory() = pattern;
}

const std::string& work_directory() { return directory(); }

// The old directory is opened before fuzz_init and chdir, while "." still means the caller's; the
// destructor returns through this descriptor.
in_work_directory::in_work_directory() : previous_(::open(".", O_RDONLY | O_DIRECTORY)) {
  fuzz_init();
  if (previous_ < 0 || chdir(directory().c_str()) != 0) {
    std::perror("zentrek fuzz: private directory");
    std::abort();
  }
  clean_work_directory();
}

in_work_directory::~in_work_directory() {
  if (fchdir(previous_) != 0) std::abort();
  ::close(previous_);
}

void clean_work_directory() {
  DIR* dir = opendir(".");
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") unlink(name.c_str());
  }
  closedir(dir);
}

void write_bytes(const char* name, const uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  // Size 0 skips the write and leaves an empty file.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// ---- fuzz_line

void fuzz_line::receive(const uint8_t* data, std::size_t size) { incoming_.insert(incoming_.end(), data, data + size); }

void fuzz_line::acknowledge_frames() { acknowledging_ = true; }

void fuzz_line::answer_product_request(const model::product_record& product) {
  acknowledging_ = true;
  answer_product_ = true;
  product_ = product;
}

int fuzz_line::get_byte() {
  // An empty queue reads as -1 at once, without waiting.
  if (incoming_.empty()) return -1;
  const int b = incoming_.front();
  incoming_.pop_front();
  return b;
}

void fuzz_line::put_byte(uint8_t b) {
  ++sent_;
  if (acknowledging_) watch(b);
}

void fuzz_line::put_bytes(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put_byte(bytes[i]);
}

void fuzz_line::restore(std::FILE* error) {
  std::fputs("\nProgram Terminated.\n\n", error);
  std::fflush(error);
}

void fuzz_line::queue_packet(uint8_t id, const uint8_t* data, std::size_t size) {
  packet p;
  p.id = id;
  // Data beyond the packet's capacity is cut off, so the size always matches the bytes copied.
  p.size = static_cast<uint8_t>(size < p.data.size() ? size : p.data.size());
  for (std::size_t i = 0; i < p.size; ++i) p.data[i] = data[i];
  std::array<uint8_t, max_frame> frame{};
  const std::size_t n = build_frame(p, frame.data(), frame.size());
  incoming_.insert(incoming_.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
}

// States: 0 outside a frame, 1 after the opening DLE, 2 inside, 3 after a DLE inside. For 10 FE 00
// 02 10 03 they run 1, 2, 2, 2, 3, 0, and the last byte queues the acknowledgement of FE. The
// checksum is not examined.
void fuzz_line::watch(uint8_t b) {
  // After DLE and the identifier, a DLE is either doubled (data) or
  // followed by ETX (the end of the frame).
  switch (state_) {
    case 0: state_ = b == dle ? 1 : 0; break;
    case 1: id_ = b; state_ = 2; break;
    case 2: state_ = b == dle ? 3 : 2; break;
    default:
      if (b != etx) {
        state_ = 2;
        break;
      }
      state_ = 0;
      {
        // Queued ahead of any product record, so the sender reads its acknowledgement first.
        const uint8_t ack[2] = {id_, 0};
        queue_packet(packet_id::ack, ack, sizeof ack);
      }
      if (answer_product_ && id_ == packet_id::product_request) {
        // Product id and software version, little-endian, then the
        // description and the texts that follow it, each ending in NUL.
        std::string data;
        // Product 41 with version 230 gives 29 00 E6 00.
        data.push_back(static_cast<char>(product_.product_id & 0xFF));
        data.push_back(static_cast<char>(product_.product_id >> 8));
        data.push_back(static_cast<char>(static_cast<uint16_t>(product_.software_version) & 0xFF));
        data.push_back(static_cast<char>(static_cast<uint16_t>(product_.software_version) >> 8));
        data += product_.description;
        data.push_back('\0');
        for (const std::string& more : product_.more) {
          data += more;
          data.push_back('\0');
        }
        queue_packet(packet_id::product_data, reinterpret_cast<const uint8_t*>(data.data()), data.size());
      }
      break;
  }
}

// ---- fuzz_run

namespace {
// /dev/null, the process set up first.
FILE* started_null_stream() {
  // Called from the member initializers, because the context takes its streams before the
  // constructor's body runs.
  fuzz_init();
  return null_stream();
}
}  // namespace

fuzz_run::fuzz_run(long key_at_seconds) : context(started_null_stream(), null_stream(), keyboard) {
  keyboard.key_at_time = key_at_seconds;
  context.output.use_stream(null_stream());
}

fuzz_run::~fuzz_run() {
  // The link goes first, as it was built on the line, the keyboard and the context's error stream.
  link_.reset();
  context.output.close();
  context.input.close();
  context.port = nullptr;
}

void fuzz_run::open_line() { context.port = &line; }

mode_io fuzz_run::io() { return mode_io{context.error, context.screen, context.output, context.input, keyboard}; }

garmin_link& fuzz_run::link() {
  // Built on first use, then kept, so later calls in a run continue with the same link.
  if (!link_) link_ = std::make_unique<garmin_link>(line, keyboard, context.error, "COM1");
  return *link_;
}

bool fuzz_run::guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const run_ending& ending) {
    end_run(context, ending);
    return false;
  }
  return true;
}

}  // namespace zentrek::fuzzing

#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "input/tables.h"
#include "link/frame.h"
#include "link/protocols.h"
#include "records/coordinates.h"
#include "records/record_writers.h"
#include "serial/serial.h"

namespace zentrek::fuzzing {

namespace {

std::string& directory() {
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
    if (null_fd != 0) ::close(null_fd);
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zentrek-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("zentrek fuzz: private directory");
    std::abort();
  }
  directory() = pattern;
}

const std::string& work_directory() { return directory(); }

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
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

fuzz_run::fuzz_run(long key_at_seconds) {
  fuzz_init();
  serial_reset();
  reset_settings();
  reset_record_writers();
  reset_frame_reader();
  reset_receiver_protocols();
  tables() = upload_tables{};
  program_settings& s = settings();
  s.error = null_stream();
  s.output = null_stream();
  s.screen = null_stream();
  s.buffer = std::make_unique<receive_buffer>();
  keyboard.key_at_time = key_at_seconds;
  set_console(&keyboard);
}

fuzz_run::~fuzz_run() {
  serial_reset();
  program_settings& s = settings();
  if (s.output_is_file && s.output != null_stream()) std::fclose(s.output);
  if (s.input_open) std::fclose(s.input);
  reset_settings();
  set_console(nullptr);
}

void fuzz_run::open_line() {
  serial_use_device(std::make_unique<testing::fake_line>(&line));
  serial_select(settings().port_char, settings().port_path, settings().line_speed);
  serial_install();
}

void fuzz_run::acknowledge_frames() {
  line.on_write = [this](uint8_t b) { watch(b); };
}

void fuzz_run::receive(const uint8_t* data, std::size_t size) { line.incoming.insert(line.incoming.end(), data, data + size); }

void fuzz_run::watch(uint8_t b) {
  // After DLE and the identifier, a DLE is either doubled (data) or
  // followed by ETX (the end of the frame).
  switch (state_) {
    case 0: state_ = b == 0x10 ? 1 : 0; break;
    case 1: id_ = b; state_ = 2; break;
    case 2: state_ = b == 0x10 ? 3 : 2; break;
    default:
      if (b == 0x03) {
        const uint8_t cs = static_cast<uint8_t>(256 - (0x06 + 0x02 + id_) % 256);
        std::vector<uint8_t> ack = {0x10, 0x06, 0x02, id_};
        if (id_ == 0x10) ack.push_back(0x10);
        ack.push_back(0x00);
        ack.push_back(cs);
        if (cs == 0x10) ack.push_back(0x10);
        ack.push_back(0x10);
        ack.push_back(0x03);
        line.incoming.insert(line.incoming.end(), ack.begin(), ack.end());
        state_ = 0;
      } else {
        state_ = 2;
      }
      break;
  }
}

bool run_guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const program_end&) {
    return false;
  }
  return true;
}

}  // namespace zentrek::fuzzing

#include "link/frame.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "driver/console.h"
#include "driver/finish.h"
#include "link/packet.h"
#include "serial/serial.h"

namespace zentrek {

namespace {

// A byte taken by byte_arrives_within, handed to the next wait.
int kept_byte = -1;

void prompt_operator() {
  FILE* err = settings().error;
  const std::string first = "Make sure GPS is turned on & conected to " + port_name() + " port\n";
  std::fputs(first.c_str(), err);
  std::fputs("and the Garmin interface is set to GARMIN/GARMIN.\n", err);
  std::fputs("Press a key to exit.\n", err);
  std::fflush(err);
}

// The one wait of every frame operation.  last_byte is the clock at the last
// byte received (or at the start of the operation); a byte taken moves it.
// Returns the byte, or -1 after the prompt.
int wait_byte(std::time_t& last_byte) {
  console& keyboard = the_console();
  for (;;) {
    if (keyboard.key_waiting()) finish("key pressed");
    if (kept_byte >= 0) {
      const int b = kept_byte;
      kept_byte = -1;
      last_byte = keyboard.clock();
      return b;
    }
    if (keyboard.clock() - last_byte > silence_limit_seconds) {
      prompt_operator();
      return -1;
    }
    const int b = serial_get_byte();
    if (b >= 0) {
      last_byte = keyboard.clock();
      return b;
    }
    keyboard.idle(idle_slice_us);
  }
}

int wait_frame_start(std::time_t& last_byte) {
  int b = 0;
  for (;;) {
    do {
      b = wait_byte(last_byte);
      if (b < 0) return -1;
    } while (b != dle);
    for (;;) {
      b = wait_byte(last_byte);
      if (b < 0) return -1;
      if (b != dle) break;  // a second DLE is a new candidate start
    }
    if (b != etx) return b;
    // DLE ETX: the end of a frame whose start was missed
  }
}

void log_frame_error(uint8_t id) {
  FILE* log = std::fopen(frame_error_log, "a");
  if (!log) return;
  std::fprintf(log, "Packet error 0x%0x ", id);
  std::fputs("error", log);
  std::fclose(log);
}

}  // namespace

int wait_frame_start() {
  std::time_t last_byte = the_console().clock();
  return wait_frame_start(last_byte);
}

int read_frame(receive_buffer& buffer) {
  std::time_t last_byte = the_console().clock();
  const int id = wait_frame_start(last_byte);
  if (id < 0) return -1;
  std::size_t stored = 0;
  buffer[stored++] = dle;
  buffer[stored++] = static_cast<uint8_t>(id);
  while (stored < buffer.size()) {
    int b = wait_byte(last_byte);
    if (b < 0) return -1;
    buffer[stored++] = static_cast<uint8_t>(b);
    if (b != dle) continue;
    if (stored == buffer.size()) break;  // cut off: no room for what follows the DLE
    b = wait_byte(last_byte);
    if (b < 0) return -1;
    buffer[stored++] = static_cast<uint8_t>(b);
    if (b == etx) return static_cast<int>(stored);
  }
  // The buffer is full and the frame has not ended: it is cut off here and
  // its check fails (a frame that passes its check ends long before).
  return static_cast<int>(stored);
}

int check_frame(const receive_buffer& buffer, std::size_t stored) {
  if (stored > buffer.size()) stored = buffer.size();
  std::size_t at = 1;
  bool good = false;
  // Each step reads only bytes this frame stored.
  auto next = [&](uint8_t& b) {
    if (at >= stored) return false;
    b = buffer[at++];
    return true;
  };
  uint8_t id = 0, size = 0, b = 0;
  do {
    if (!next(id) || !next(size)) break;
    unsigned sum = id + size;
    if (size == dle && (!next(b) || b != dle)) break;
    bool data_good = true;
    for (unsigned i = 0; i < size; ++i) {
      if (!next(b)) { data_good = false; break; }
      if (b == dle) {
        uint8_t second = 0;
        if (!next(second) || second != dle) { data_good = false; break; }
      }
      sum += b;
    }
    if (!data_good) break;
    const auto expected = static_cast<uint8_t>((256 - sum % 256) % 256);
    if (!next(b) || b != expected) break;
    if (expected == dle && (!next(b) || b != dle)) break;
    if (!next(b) || b != dle) break;
    if (!next(b) || b != etx) break;
    good = at == stored;
  } while (false);
  if (good) return 0;
  log_frame_error(stored > 1 ? buffer[1] : 0);
  return -1;
}

bool byte_arrives_within(long microseconds) {
  if (kept_byte >= 0) return true;
  console& keyboard = the_console();
  for (long waited = 0;; waited += idle_slice_us) {
    if (keyboard.key_waiting()) finish("key pressed");
    const int b = serial_get_byte();
    if (b >= 0) {
      kept_byte = b;
      return true;
    }
    if (waited >= microseconds) return false;
    keyboard.idle(idle_slice_us);
  }
}

void reset_frame_reader() { kept_byte = -1; }

}  // namespace zentrek

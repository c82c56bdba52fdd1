// The NMEA sentence receiver and the logger.  Bytes come from the serial
// driver's ring buffer by polling; every empty poll rests on the console's
// idle, which returns at once when a byte or a key arrives.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "datum/coordinates.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "nmea/nmea.h"
#include "serial/serial.h"
#include "ground/shown_text.h"

namespace zentrek {

nmea_receiver::nmea_receiver(serial_port& port, console& keyboard, std::FILE* error, std::string port_name)
    : port_(port),
      keyboard_(keyboard),
      error_(error),
      port_name_(std::move(port_name)),
      last_heard_ms_(keyboard.milliseconds()) {}

void nmea_receiver::check_silence() {
  if (give_up_ms_ == 0 || keyboard_.milliseconds() - last_heard_ms_ < give_up_ms_) return;
  finish(no_answer_text(port_.name().empty() ? port_name_ : port_.name(), static_cast<uint32_t>(give_up_ms_ / 1000)));
}

// The operator ending the logger is the logger's normal end.
void nmea_receiver::end_on_key() {
  if (keyboard_.key_waiting()) finish(stop_text(keyboard_), exit_status::done);
}

void nmea_receiver::write_error(const std::string& text) {
  std::fputs(text.c_str(), error_);
  std::fflush(error_);
}

std::string nmea_receiver::turn_on_prompt() const {
  return "Make sure GPS is turned on & conected to " + port_name_ + " port\n";
}

int nmea_receiver::wait_sentence_start() {
  uint32_t empty_polls = 0;
  for (;;) {
    end_on_key();
    check_silence();
    if (++empty_polls == empty_poll_limit + 1) {
      write_error(turn_on_prompt());
      return -1;
    }
    const int b = port_.get_byte();
    if (b < 0 && port_.gone()) finish("\nThe receiver on " + port_.name() + " went away\n");
    if (b < 0) {
      // One wait stands for a group of polls: it lasts as long as the group
      // would have rested, and a byte that arrives during it ends it and is
      // taken by the next poll, which starts the count again.
      const uint32_t group = std::min(empty_polls_per_wait - 1, empty_poll_limit - empty_polls);
      if (group > 0) {
        keyboard_.idle(empty_poll_us * static_cast<long>(group + 1));
        empty_polls += group;
      }
      continue;
    }
    empty_polls = 0;
    last_heard_ms_ = keyboard_.milliseconds();
    if (b == '$') return '$';
  }
}

int nmea_receiver::read_sentence(char (&buffer)[sentence_buffer_size]) {
  console& con = keyboard_;
  for (;;) {
    std::time_t last_byte = con.clock();
    if (wait_sentence_start() < 0) return -1;
    std::size_t count = 0;
    buffer[count++] = '$';
    for (;;) {
      end_on_key();
      check_silence();
      const std::time_t now = con.clock();
      if (std::difftime(now, last_byte) > sentence_gap_limit_s) {
        write_error(turn_on_prompt() +
                    "and the Garmin interface is set to NMEA/NMEA or NONE/NMEA.\n"
                    "Press a key to exit.\n");
        return -1;
      }
      const int b = port_.get_byte();
      if (b < 0 && port_.gone()) finish("\nThe receiver on " + port_.name() + " went away\n");
      if (b < 0) {
        con.idle(idle_slice_us);
        continue;
      }
      last_byte = con.clock();
      last_heard_ms_ = con.milliseconds();
      buffer[count++] = static_cast<char>(b);
      if (b == '\n') {
        buffer[count++] = '\0';
        return static_cast<int>(count);
      }
      // The line feed and the NUL must still fit; a sentence that cannot be
      // whole is dropped, and the next "$" starts a new one.
      if (count + 2 > sentence_buffer_size) break;
    }
  }
}

void nmea_log(nmea_receiver& receiver, std::FILE* screen, std::FILE* output, const std::string& output_name) {
  console& con = receiver.keyboard();
  std::time_t last_logged = con.clock() - 40;  // the first sentence is logged
  char sentence[sentence_buffer_size];
  for (;;) {
    const int stored = receiver.read_sentence(sentence);
    if (stored < 0) continue;
    // Taken by count, not as a C string: a NUL that came over the line
    // must not cut off the rest of what was received.  The screen shows
    // its control characters (but the line end) as "?"; the log keeps the
    // bytes as they came.
    const std::size_t length = static_cast<std::size_t>(stored) - 1;
    const std::string shown = shown_line(std::string_view(sentence, length));
    std::fwrite(shown.data(), 1, shown.size(), screen);
    std::fflush(screen);
    const std::time_t now = con.clock();
    if (std::difftime(now, last_logged) > log_interval_s) {
      last_logged = now;
      std::string entry = format_calendar_date(now).data();
      entry += '\n';
      entry.append(sentence, length);
      entry += '\n';
      // Each entry reaches the file as it is logged, for a reader watching
      // it.  A log that cannot be written is no log: the first failed write
      // ends the run, with the file and the reason.
      if (!write_log_entry(output, entry.data(), entry.size()))
        finish("\nCould not write " + output_name + ": " + std::strerror(errno) + "\n");
      con.clear_screen();
    }
  }
}

}  // namespace zentrek

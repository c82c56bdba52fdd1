// NMEA 0183 at 4800 baud: the sentence logger (-N).
//
// The logger shows every sentence received on the screen and writes one
// sentence, after a time line, to the output stream each time more than 30
// seconds have passed since the last one written.  It ends only through
// finish: a key press ends it with "key pressed" and status 0.
//
// Follows NMEA 0183 (sentence framing, the checksum).  Known limits:
// sentences are shown and logged as they come, not parsed; 4800 baud only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zentrek {

class console;
class serial_port;

// One sentence: "$", the bytes up to and including the line feed, and a NUL.
// A run of bytes that fills the buffer without a line feed is dropped.
constexpr std::size_t sentence_buffer_size = 1280;

// Polls in a row that find the line empty before wait_sentence_start gives
// up with its prompt.  A count of polls, not of time: any byte starts it
// again.
constexpr uint32_t empty_poll_limit = 60000;

// Each empty poll stands for empty_poll_us of silence, so that 60000 of them
// come to six seconds.  Resting that long after every single poll would wake
// the program thousands of times a second; instead an empty poll rests for a
// whole group of empty_polls_per_wait polls (200 ms) and counts the group.
// The console's idle returns as soon as a byte or a key arrives, and the
// next poll takes that byte and starts the count again.
constexpr long empty_poll_us = 100;
constexpr uint32_t empty_polls_per_wait = 2000;

// Seconds without a byte inside a sentence before read_sentence gives up, and
// seconds between two logged sentences.
constexpr double sentence_gap_limit_s = 30.0;
constexpr double log_interval_s = 30.0;

// Sentences from the serial line handed to it; its waits watch the keyboard
// (a key ends the run with "key pressed", status 0).  Prompts name the port
// as port_name.
class nmea_receiver {
 public:
  nmea_receiver(serial_port& port, console& keyboard, std::FILE* error, std::string port_name);

  // Waits for a "$" on the line, dropping every other byte.  Returns '$', or
  // -1 after empty_poll_limit empty polls in a row (having written the
  // prompt naming the port).
  int wait_sentence_start();

  // Fills buffer with one sentence from its "$" to its line feed, as
  // received (carriage return and checksum included, nothing tested),
  // followed by a NUL.  Returns the count of bytes stored, the NUL included,
  // or -1 after a time-out: no "$" (see wait_sentence_start), or more than 30
  // seconds without a byte inside the sentence (the three-line prompt is
  // written).  A sentence that would not fit is dropped and the next "$" is
  // looked for.
  int read_sentence(char (&buffer)[sentence_buffer_size]);

  console& keyboard() { return keyboard_; }

  // --wait: a line silent for this many seconds (counted from the
  // receiver's start or its last byte) ends the run with "No receiver
  // answered on DEVICE in N seconds", status 1; 0 waits on, prompting.
  void give_up_after(uint32_t seconds) { give_up_ms_ = static_cast<int64_t>(seconds) * 1000; }

 private:
  void end_on_key();
  void check_silence();
  void write_error(const std::string& text);
  std::string turn_on_prompt() const;

  serial_port& port_;
  console& keyboard_;
  std::FILE* error_;
  std::string port_name_;
  int64_t give_up_ms_ = 0;  // 0: never
  int64_t last_heard_ms_;
};

// The logger: every sentence on screen, one every 30 seconds to output,
// each entry written through to it at once (named output_name in the message of a write that fails, which ends the
// run).  Never returns.
[[noreturn]] void nmea_log(nmea_receiver& receiver, std::FILE* screen, std::FILE* output,
                           const std::string& output_name = "standard output");

}  // namespace zentrek

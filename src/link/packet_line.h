// The packet seam: whole Garmin packets to and from a unit, whatever
// carries them, and the rules every wait for one follows.
//
// Two lines implement it: the serial line's (serial_packets.h: DLE framing,
// checksums, the link layer's acknowledgements) and the USB line's (usb/:
// USB packets, which USB delivers whole or not at all, so no check and no
// acknowledgement).  The link above sends and receives packets through it
// and asks acknowledged() whether the line has acknowledgements to send
// and wait for.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "ground/console.h"
#include "link/frame.h"
#include "link/packet.h"

namespace zentrek {

class progress_line;
class packet_line;

// The waits of the link: a key ends the run with "key pressed" (or only the
// wait, for a mode that a key ends normally); 30 seconds without anything
// from the unit prompt the operator; --wait's limit of silence ends the run;
// a line whose unit went away ends it; otherwise the wait blocks in poll()
// (the console's idle) on the keyboard and the line's wait descriptor.
class line_waits {
 public:
  // port_name is what the operator prompt calls the port ("COM1", the
  // device path, "usb:0"); line names the device in the other messages.
  line_waits(console& keyboard, std::FILE* error, std::string port_name, const packet_line& line,
             progress_line& progress);

  // Waits for the next thing the line has: kept() takes one already come
  // (true when it did), take() one that arrives now, gone() says the unit
  // went away.  last is the clock at the last thing heard (or at the start
  // of the operation); a thing taken moves it.  Returns true when one was
  // taken, false after the prompt, or after a key when keys do not end the
  // run.
  template <class Kept, class Take, class Gone>
  bool wait(std::time_t& last, Kept kept, Take take, Gone gone) {
    for (;;) {
      if (key_ends_wait()) return false;
      if (kept()) {
        last = keyboard_.clock();
        return true;
      }
      if (keyboard_.clock() - last > silence_limit_seconds) {
        prompt_operator();
        return false;
      }
      if (take()) {
        last = keyboard_.clock();
        heard();
        return true;
      }
      if (gone()) went_away();
      check_silence();
      keyboard_.idle(idle_slice_us);
    }
  }

  // Whether something arrives within the microseconds (take() takes and
  // keeps it); a key ends the run, or returns false when keys do not end it.
  template <class Take, class Gone>
  bool arrives_within(long microseconds, Take take, Gone gone) {
    for (long waited = 0;; waited += idle_slice_us) {
      if (key_ends_wait()) return false;
      if (take()) {
        heard();
        return true;
      }
      if (gone()) went_away();
      if (waited >= microseconds) return false;
      keyboard_.idle(idle_slice_us);
    }
  }

  // Whether a key (or a signal) during a wait ends the run with "key
  // pressed" (the default), or only ends the wait, with the key still
  // waiting.
  void keys_end_run(bool yes) { keys_end_run_ = yes; }
  // --wait: a unit silent for this many seconds ends the run; 0 waits on.
  void give_up_after(uint32_t seconds) { give_up_ms_ = static_cast<int64_t>(seconds) * 1000; }

  // Ends the run: the unit went away, nothing more will come.
  [[noreturn]] void went_away();

  std::time_t clock() { return keyboard_.clock(); }

 private:
  bool key_ends_wait();
  void prompt_operator();
  void heard() { last_heard_ms_ = keyboard_.milliseconds(); }
  void check_silence();
  std::string device_name() const;

  console& keyboard_;
  std::FILE* error_;
  std::string port_name_;
  const packet_line& line_;
  progress_line& progress_;
  bool keys_end_run_ = true;
  int64_t give_up_ms_ = 0;     // 0: never
  int64_t last_heard_ms_ = 0;  // the console's milliseconds at the last thing heard (or the start)
};

class packet_line {
 public:
  virtual ~packet_line() = default;

  // True when the line has the link layer's checks and acknowledgements (a
  // serial line): the link acknowledges what it takes, refuses a damaged
  // packet, and waits for the unit's acknowledgement of what it sends.
  // False on USB, where a packet is delivered whole or the unit is gone.
  virtual bool acknowledged() const = 0;

  // Sends p whole, in one write; waits for nothing.  False when the unit
  // is gone (USB: the transfer failed).
  virtual bool send(const packet& p) = 0;

  // Waits by waits' rules for the next packet from the unit and puts it in
  // into.  Returns 1 for a packet, 0 for one that arrived damaged (its
  // frame failed its check; into holds what it carried), -1 after the
  // prompt or a key that does not end the run.
  virtual int receive(line_waits& waits, packet& into) = 0;

  // Whether the unit begins to send within the microseconds; what came is
  // kept for the next receive.
  virtual bool arrives_within(line_waits& waits, long microseconds) = 0;

  // A descriptor that polls readable when the unit has sent something, or
  // -1 (the console's waits block on it).
  virtual int wait_fd() const = 0;

  // The device as messages name it; empty: the operator's name of the port.
  virtual std::string name() const = 0;
};

}  // namespace zentrek

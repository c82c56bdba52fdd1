// The simulated Garmin receiver: answers the host's packets from a fixture,
// runs downloads one acknowledged packet at a time, takes uploads (decoding
// them in the layouts of its profile), changes line speed on request, writes
// what the host sent to the record file and injects the faults asked for.
#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>

#include "fixture.h"
#include "wire.h"

namespace gpssim {

using clock_type = std::chrono::steady_clock;

// Faults by number.  Sent packets are numbered from 1 in the order they are
// first sent, every packet the simulator sends except ACK and NAK (resends
// keep their number; the unknown packet of a fault is not numbered).  Host
// packets are numbered from 1 in the order they arrive, every good frame
// that is not an ACK or NAK (a resend is a new packet).
struct fault_plan {
  std::set<int> bad_checksum, garbage, truncate, unknown;  // sent packet numbers
  std::set<int> ignore, nak;                               // host packet numbers
  int random_every = 0;       // 0: no random faults
  unsigned seed = 0;
  int truncate_silence_ms = 300;
  int resend_after_ms = 0;    // 0: never resend a packet the host leaves unanswered
};

// Bytes to send and pauses between them, in order.
struct output_item {
  bytes data;
  int pause_ms = 0;  // when data is empty: stay silent this long
};

class receiver {
 public:
  // upload_fixture, when not null, gets every record the host uploads as
  // a fixture line of its exact bytes (raw_waypoint "..."), so that what a
  // host uploaded can be played back to another host's download.
  receiver(const fixture& f, const fault_plan& faults, FILE* record, FILE* upload_fixture = nullptr);

  void on_byte(uint8_t b);
  // The packet of that identifier has reached the host over a link that
  // delivers or fails (USB): the transfer goes on as after the host's ACK,
  // with nothing recorded, since the host sent nothing.
  void on_delivered(uint8_t id);
  // The host closed the line: forget the transfer in progress.
  void on_hangup();
  // Resends the packet the host left unanswered, when resend_after_ms says so.
  void on_timer(clock_type::time_point now);
  bool has_deadline() const { return resend_due() || confirming_rate() || pvt_due(); }
  clock_type::time_point deadline() const;

  // The line speed the unit uses now (it paces its bytes at it); starts at
  // the --baud speed and changes when a rate request is carried through.
  long line_rate() const { return line_rate_; }
  void set_line_rate(long rate) { line_rate_ = rate; }

  std::deque<output_item>& output() { return out_; }

 private:
  void handle(const packet& p);
  void acknowledged(uint8_t about);
  void act_on(const packet& p);
  void command(int number);
  void start_transfer(int number, std::deque<packet> items);
  void send_next();
  void send_new(const packet& p);
  void send_plain(const packet& p);
  void send_control(uint8_t id, uint8_t about);
  void record(const std::string& line);
  void keep_upload(const packet& p);
  std::string describe(const packet& p) const;
  bool resend_due() const { return waiting_ack_ && faults_.resend_after_ms > 0; }
  bool confirming_rate() const { return pings_needed_ > 0 && fixture_.rate_confirm_ms > 0; }
  // Live fixes on, with one still to send.
  bool pvt_due() const;
  void send_pvt(clock_type::time_point now);
  bool refuses(const packet& p) const;
  void rate_request(const packet& p);
  void switch_rate(long rate, const char* why);

  fixture fixture_;
  fault_plan faults_;
  FILE* record_;
  FILE* upload_fixture_;
  frame_reader reader_;
  std::deque<output_item> out_;
  std::deque<packet> queue_;  // the rest of the transfer in progress
  bool waiting_ack_ = false;
  packet awaited_;
  clock_type::time_point deadline_;
  std::map<uint8_t, packet> last_sent_;  // for resends after a NAK
  bool holding_for_positions_ = false;
  std::size_t next_position_ = 0;
  int sent_count_ = 0;
  int host_count_ = 0;
  std::mt19937 rng_;
  long line_rate_ = 9600;
  long offered_rate_ = 0;    // answered in a 0x31 the host has not acknowledged yet
  int pings_needed_ = 0;     // confirmation pings still to come at the new rate
  clock_type::time_point confirm_deadline_;
  std::vector<bytes> pvt_list_;   // the fixes, from the fixture or its track
  bool pvt_on_ = false;
  std::size_t next_pvt_ = 0;
  long pvt_rounds_ = 0;           // times the list has been played through
  long pvt_sent_ = 0;
  clock_type::time_point next_pvt_time_{};
};

}  // namespace gpssim

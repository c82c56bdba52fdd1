/*
 * Plays the unit's side of the link as a state machine driven by calls from outside. Host bytes
 * enter at on_byte; a good frame goes to handle, which applies the faults and settings, answers
 * ACK or NAK and passes what it accepts to act_on and command. A download is laid out in queue_,
 * and send_next works through it, stopping after a packet the host must acknowledge until
 * acknowledged lets it go on. What is to be sent ends up in out_ for the caller to drain. Resends,
 * live fixes and the return from an unconfirmed speed wait for on_timer, so the caller has to call
 * it when deadline() comes.
 */
#include "receiver.h"

#include <algorithm>
#include <cstring>

namespace gpssim {

namespace {

// Packets the host answers with an ACK; the simulator waits for that before
// it sends the next packet of a transfer.
bool host_acknowledges(uint8_t id) {
  // A packet not listed here, such as transfer complete, is sent without stopping the queue.
  switch (id) {
    case pid_date_time: case pid_proximity: case pid_records: case pid_route_header:
    case pid_route_waypoint: case pid_track: case pid_waypoint: case pid_route_link: case pid_track_header:
      return true;
    default:
      return false;
  }
}

std::string hex_id(uint8_t id) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", id);
  return buf;
}

std::string quoted(const uint8_t* p, std::size_t n) { return "\"" + escape_bytes(p, n) + "\""; }

// Reads 58 bytes without a check (6 + 4 + 4 + 4 + 40), so the caller must have tested the size.
// Proximity records begin with the same 58 bytes.
std::string waypoint_fields(const uint8_t* d) {
  return "id=" + quoted(d, 6) + " lat=" + std::to_string(static_cast<int32_t>(get_u32(d + 6))) +
         " lon=" + std::to_string(static_cast<int32_t>(get_u32(d + 10))) + " time=" + std::to_string(get_u32(d + 14)) +
         " comment=" + quoted(d + 18, 40);
}

const bytes garbage_bytes = {0x55, 0xAA, 0x00, 0xFF, 0x41, dle, etx};
constexpr uint8_t unknown_id = 0x40;

}  // namespace

// Works on its own copies of the fixture and the fault plan, so a clock the host sets changes this
// receiver's fixture alone. The two files are not closed here. The same seed and the same order of
// sent packets give the same random faults.
receiver::receiver(const fixture& f, const fault_plan& faults, FILE* record, FILE* upload_fixture)
    : fixture_(f), faults_(faults), record_(record), upload_fixture_(upload_fixture), rng_(faults.seed) {
  pvt_list_ = fixture_.pvt;
  // The track replaces the fixture's own fixes. If it holds no points the list stays empty and
  // pvt_due never becomes true.
  if (fixture_.pvt_from_track) {
    pvt_list_.clear();
    for (const packet& t : fixture_.tracks) {
      if (t.id == pid_track) pvt_list_.push_back(pvt_of_track_point(t.data));
    }
  }
  pvt_on_ = fixture_.pvt_at_start;
  next_pvt_time_ = clock_type::now();
}

// A pvt_repeat of 0 plays the list without end. With 2 and a list of three fixes, pvt_rounds_
// reaches 2 after the sixth fix and this turns false; command 49 does not reset the rounds, so it
// starts no new ones.
bool receiver::pvt_due() const {
  return pvt_on_ && !pvt_list_.empty() && (fixture_.pvt_repeat == 0 || pvt_rounds_ < fixture_.pvt_repeat);
}

void receiver::send_pvt(clock_type::time_point now) {
  // A unit sends while nobody takes its bytes, but the simulator keeps no
  // more than a few of them waiting.
  if (!pvt_due() || now < next_pvt_time_ || out_.size() > 8) return;
  // Fixes go out through send_plain: they take no packet number, draw no faults and cannot be
  // asked for again with a NAK.
  send_plain({pid_pvt, pvt_list_[next_pvt_]});
  if (!fixture_.satellites.empty()) send_plain({pid_satellites, fixture_.satellites});
  ++pvt_sent_;
  if (++next_pvt_ == pvt_list_.size()) {
    next_pvt_ = 0;
    ++pvt_rounds_;
  }
  // The next fix is counted from now when this call comes late, so missed fixes are not made up in
  // a burst: due at 5000 ms, called at 5300 with an interval of 1000, the next is due at 6300. An
  // interval of 0 makes the next one due at once, and the limit on out_ then sets the pace.
  next_pvt_time_ = fixture_.pvt_interval_ms > 0 ? std::max(now, next_pvt_time_) +
                                                      std::chrono::milliseconds(fixture_.pvt_interval_ms)
                                                : now;
}

// Called after the ACK, so a packet that a fault ignored or refused leaves no line, and its
// accepted resend leaves one.
void receiver::keep_upload(const packet& p) {
  if (upload_fixture_ == nullptr) return;
  const char* key = nullptr;
  switch (p.id) {
    case pid_waypoint: key = "raw_waypoint"; break;
    case pid_route_header: key = "raw_route"; break;
    case pid_route_waypoint: key = "raw_route_waypoint"; break;
    case pid_route_link: key = "raw_route_link"; break;
    case pid_track_header: key = "raw_track_header"; break;
    case pid_track: key = "raw_track"; break;
    case pid_proximity: key = "raw_proximity"; break;
    default: return;
  }
  std::fprintf(upload_fixture_, "%s %s\n", key, quoted(p.data.data(), p.data.size()).c_str());
  std::fflush(upload_fixture_);
}

void receiver::record(const std::string& line) {
  if (record_ == nullptr) return;
  std::fputs(line.c_str(), record_);
  std::fputc('\n', record_);
  // Flushed line by line, so that the record can be read while the simulator runs and survives if
  // it is killed.
  std::fflush(record_);
}

// The size is tested before any field is read; a known packet of unexpected size is written by odd
// as raw bytes, so the record shows it instead of reading past its end.
std::string receiver::describe(const packet& p) const {
  const bytes& d = p.data;
  const std::size_t n = d.size();
  auto odd = [&](const char* kind) {
    return std::string(kind) + " size=" + std::to_string(n) + " data=" + quoted(d.data(), n);
  };
  switch (p.id) {
    case pid_product_request:
      return n == 0 ? "product_request" : odd("product_request");
    case pid_command:
      return n == 2 ? "command " + std::to_string(get_u16(d.data())) : odd("command");
    case pid_records:
      return n == 2 ? "records " + std::to_string(get_u16(d.data())) : odd("records");
    case pid_date_time:
      if (n != 8) return odd("date_time");
      return "date_time month=" + std::to_string(d[0]) + " day=" + std::to_string(d[1]) +
             " year=" + std::to_string(get_u16(d.data() + 2)) + " hour=" + std::to_string(get_u16(d.data() + 4)) +
             " minute=" + std::to_string(d[6]) + " second=" + std::to_string(d[7]);
    case pid_xfer_complete:
      return n == 2 ? "xfer_complete " + std::to_string(get_u16(d.data())) : odd("xfer_complete");
    case pid_waypoint:
      return n == 58 ? "waypoint " + waypoint_fields(d.data()) : odd("waypoint");
    case pid_route_waypoint:
      return n == 58 ? "route_waypoint " + waypoint_fields(d.data()) : odd("route_waypoint");
    case pid_route_header:
      // The header comes in two lengths: the route number alone, or the number and a 20-byte
      // comment.
      if (n == 1) return "route_header number=" + std::to_string(d[0]);
      if (n == 21) return "route_header number=" + std::to_string(d[0]) + " comment=" + quoted(d.data() + 1, 20);
      return odd("route_header");
    case pid_proximity: {
      if (n != 62) return odd("proximity");
      float dist;
      // The float follows the 58 waypoint bytes and need not be aligned, hence memcpy. Nine
      // significant digits tell any two floats apart, and bits= shows the exact pattern even for a
      // NaN.
      std::memcpy(&dist, d.data() + 58, 4);
      char buf[64];
      std::snprintf(buf, sizeof buf, " distance=%.9g bits=0x%08x", static_cast<double>(dist), get_u32(d.data() + 58));
      return "proximity " + waypoint_fields(d.data()) + buf;
    }
    case pid_track:
      if (n != 13) return odd("track");
      return "track lat=" + std::to_string(static_cast<int32_t>(get_u32(d.data()))) +
             " lon=" + std::to_string(static_cast<int32_t>(get_u32(d.data() + 4))) +
             " time=" + std::to_string(get_u32(d.data() + 8)) + " new=" + std::to_string(d[12]);
    default:
      return "packet id=" + hex_id(p.id) + " size=" + std::to_string(n) + " data=" + quoted(d.data(), n);
  }
}

void receiver::on_byte(uint8_t b) {
  frame_reader::frame f;
  if (!reader_.feed(b, &f)) return;
  // A bad frame is answered here and never reaches handle, so it takes no host packet number.
  if (!f.good) {
    record("bad_frame " + hex_id(f.pkt.id));
    send_control(pid_nak, f.pkt.id);
    return;
  }
  handle(f.pkt);
}

// The reader is replaced so that half a frame from the old session cannot join the first bytes of
// the next. Packet counts, positions already given out, the live-fix state and the line speed are
// kept.
void receiver::on_hangup() {
  queue_.clear();
  waiting_ack_ = false;
  holding_for_positions_ = false;
  reader_ = frame_reader();
  out_.clear();
}

// The earliest of the waits now running, or the clock's maximum when there is none; has_deadline
// tells the two apart.
clock_type::time_point receiver::deadline() const {
  clock_type::time_point t = clock_type::time_point::max();
  if (resend_due()) t = deadline_;
  if (confirming_rate()) t = std::min(t, confirm_deadline_);
  // While out_ is too full for another fix, next_pvt_time_ may already be past and would make the
  // caller spin, so it is told to look again in a millisecond.
  if (pvt_due()) t = std::min(t, out_.size() > 8 ? clock_type::now() + std::chrono::milliseconds(1) : next_pvt_time_);
  return t;
}

// May be called early: each part tests its own time.
void receiver::on_timer(clock_type::time_point now) {
  send_pvt(now);
  if (confirming_rate() && now >= confirm_deadline_) {
    // The host never confirmed the new speed: the unit goes back to the
    // speed every host starts at.
    pings_needed_ = 0;
    switch_rate(9600, "rate_reset");
  }
  if (!resend_due() || now < deadline_) return;
  // Repeats every resend_after_ms until the wait for the ACK ends. The copy carries no fault, even
  // if the first sending did.
  send_plain(awaited_);
  deadline_ = now + std::chrono::milliseconds(faults_.resend_after_ms);
}

bool receiver::refuses(const packet& p) const {
  return (p.id == pid_rate_request && fixture_.rate == rate_mode::refuse) ||
         (p.id == pid_date_time && fixture_.clock_set == clock_set_mode::refuse);
}

void receiver::switch_rate(long rate, const char* why) {
  line_rate_ = rate;
  record(std::string(why) + " " + std::to_string(rate));
}

// Reached after a NAK in refuse mode and after an ACK otherwise. In ignore mode the host therefore
// gets its ACK but no rate answer.
void receiver::rate_request(const packet& p) {
  if (p.data.size() != 4) return;
  const long asked = static_cast<long>(get_u32(p.data.data()));
  std::string line = "rate_request asked=" + std::to_string(asked);
  switch (fixture_.rate) {
    case rate_mode::ignore:
      // A receiver that was told nothing of rates writes what it always did.
      if (fixture_.rate_given || fixture_.decode) record(line + " ignored");
      return;
    case rate_mode::refuse:
      record(line + " refused");
      return;
    case rate_mode::accept:
      break;
  }
  // Asked for 115200 with a rate_max of 57600, the unit offers 57600; asked for 200, it offers the
  // speed it already has.
  long answer = std::min(asked, fixture_.rate_max);
  if (answer < 300) answer = line_rate_;  // no usable rate asked for: the unit stays where it is
  record(line + " answer=" + std::to_string(answer));
  packet reply{pid_rate_answer, {}};
  put_u32(reply.data, static_cast<uint32_t>(answer));
  // The speed does not change yet: the answer still has to travel at the old one, and the host's
  // ACK of it makes the switch in handle.
  offered_rate_ = answer;
  send_new(reply);
}

// ACK and NAK are dealt with first and are neither counted nor answered, or the two sides would
// acknowledge each other for ever.
void receiver::handle(const packet& p) {
  if (p.id == pid_ack || p.id == pid_nak) {
    const bool ack = p.id == pid_ack;
    std::string line = std::string(ack ? "ack" : "nak");
    if (!p.data.empty()) line += " " + hex_id(p.data[0]);
    if (p.data.size() != 2) line += " size=" + std::to_string(p.data.size());
    record(line);
    if (p.data.empty()) return;
    const uint8_t about = p.data[0];
    if (ack && about == pid_rate_answer && offered_rate_ != 0) {
      // The host took the answer: from here on the unit speaks at the new
      // rate and waits for the host's two pings there.
      switch_rate(offered_rate_, "rate_change");
      offered_rate_ = 0;
      pings_needed_ = 2;
      confirm_deadline_ = clock_type::now() + std::chrono::milliseconds(fixture_.rate_confirm_ms);
      return;
    }
    if (ack) {
      acknowledged(about);
    } else {
      // A NAK brings back the last packet sent with that identifier, built afresh without faults,
      // so a packet spoiled by bad_checksum arrives sound the second time.
      auto it = last_sent_.find(about);
      if (it != last_sent_.end()) {
        send_plain(it->second);
        // Starts the wait anew, or the timer could send yet another copy right behind this one.
        if (waiting_ack_ && about == awaited_.id)
          deadline_ = clock_type::now() + std::chrono::milliseconds(faults_.resend_after_ms);
      }
    }
    return;
  }
  // Counted before any fault or refusal is looked at, so a packet ignored as number 3 comes back
  // as number 4 and gets through unless 4 is listed too.
  const int number = ++host_count_;
  if (faults_.ignore.count(number)) {
    record("ignored " + describe(p));
    std::fprintf(stderr, "gpssim: fault ignore@%d (host packet %s left unanswered)\n", number, hex_id(p.id).c_str());
    return;
  }
  // Tested before the nak faults: a unit set to refuse does so whatever the packet's number.
  if (refuses(p)) {
    send_control(pid_nak, p.id);
    record((p.id == pid_date_time ? "refused " : "") + describe(p));
    if (p.id == pid_rate_request) rate_request(p);
    return;
  }
  // Unlike an ignored rate request, this gets neither ACK nor NAK, so the host is left waiting.
  if (p.id == pid_date_time && fixture_.clock_set == clock_set_mode::ignore) {
    record("ignored " + describe(p));
    return;
  }
  if (faults_.nak.count(number)) {
    record("naked " + describe(p));
    std::fprintf(stderr, "gpssim: fault nak@%d (host packet %s refused)\n", number, hex_id(p.id).c_str());
    send_control(pid_nak, p.id);
    return;
  }
  // The ACK must be queued before act_on adds any reply, so that the host sees its request
  // acknowledged before the data arrives.
  send_control(pid_ack, p.id);
  record(describe(p));
  keep_upload(p);
  if (fixture_.decode) {
    const std::string decoded = decode_packet(fixture_.layouts, p);
    if (!decoded.empty()) record(decoded);
  }
  act_on(p);
}

void receiver::acknowledged(uint8_t about) {
  // An ACK about another identifier, or one that comes when nothing is awaited, leaves the queue
  // where it is.
  if (waiting_ack_ && about == awaited_.id) {
    waiting_ack_ = false;
    send_next();
  }
}

// Bypasses handle, so it does not carry out a change of speed; that takes an ACK packet from the
// host.
void receiver::on_delivered(uint8_t id) { acknowledged(id); }

void receiver::act_on(const packet& p) {
  if (p.id == pid_product_request) {
    if (fixture_.has_version) send_new({pid_version, fixture_.version});
    send_new({pid_product_data, fixture_.product});
    if (fixture_.has_protocols) send_new({pid_protocol_array, fixture_.protocols});
    return;
  }
  if (p.id == pid_rate_request) {
    rate_request(p);
    return;
  }
  // In keep mode the packet had its ACK but falls through here, and the old clock stays.
  if (p.id == pid_date_time && fixture_.clock_set == clock_set_mode::accept) {
    // The unit takes the host's time as its clock; the next command 5
    // answers with it.
    fixture_.clock = p.data;
    fixture_.has_clock = true;
    return;
  }
  if (p.id == pid_command && p.data.size() == 2) command(get_u16(p.data.data()));
  // Upload packets (records, waypoints, routes, proximity, track, transfer
  // complete) need nothing beyond the ACK and the record line.
}

void receiver::command(int number) {
  // Pings are taken as confirmation while any are owed: the first brings 2 to 1, the second brings
  // 1 to 0, which also stops the timer that would go back to 9600.
  if (number == command_ping && pings_needed_ > 0) {
    if (--pings_needed_ == 0) record("rate_confirmed " + std::to_string(line_rate_));
    return;
  }
  if (number == 49 || number == 50) {
    const bool was_on = pvt_on_;
    // With pvt_deaf, command 50 cannot stop fixes that are running. A repeated 49 leaves the time
    // of the next fix alone.
    pvt_on_ = number == 49 || (fixture_.pvt_deaf && was_on);
    if (pvt_on_ && !was_on) next_pvt_time_ = clock_type::now();
    if (!pvt_on_) record("pvt_sent " + std::to_string(pvt_sent_));
    return;
  }
  // Also the key to a held transfer. With three positions and command 7 set to send them unasked,
  // command 7 sends the first, two commands 2 fetch the others, and the third finds none left and
  // lets the waypoints go.
  if (number == 2) {
    if (next_position_ < fixture_.positions.size()) {
      send_new({pid_position, fixture_.positions[next_position_++]});
    } else if (holding_for_positions_) {
      holding_for_positions_ = false;
      send_next();
    } else if (!fixture_.profile_name.empty()) {
      // A unit always answers with where it is: with no position of the
      // fixture left, a profile's unit sends 0, 0 (programs such as
      // GPSBabel ask for it before every transfer and wait for it).
      send_new({pid_position, position_record(0.0, 0.0)});
    }
    return;
  }
  std::deque<packet> items;
  switch (number) {
    case 1:  // almanac: this receiver has none
      break;
    case 3:
      for (const bytes& r : fixture_.proximity) items.push_back({pid_proximity, r});
      break;
    case 4:
      for (const route_entry& r : fixture_.routes) {
        items.push_back({pid_route_header, r.header});
        for (std::size_t i = 0; i < r.waypoints.size(); ++i) {
          // A link goes between the two waypoints it joins: three waypoints and two links give W0
          // L0 W1 L1 W2. Missing links are left out.
          if (i > 0 && i - 1 < r.links.size()) items.push_back({pid_route_link, r.links[i - 1]});
          items.push_back({pid_route_waypoint, r.waypoints[i]});
        }
      }
      break;
    case 5:
      // The clock is a single packet without a record count or transfer complete, so it bypasses
      // start_transfer and has to drop the running transfer itself. With neither clock nor profile
      // the queue stays empty and the host gets just the ACK.
      queue_.clear();
      waiting_ack_ = false;
      if (fixture_.has_clock) {
        queue_.push_back({pid_date_time, fixture_.clock});
      } else if (!fixture_.profile_name.empty()) {
        // A unit always has a clock: without a clock line a profile's unit
        // answers 1 January 2000 00:00:00 (GPSBabel asks for the clock
        // before an upload and waits for it).
        queue_.push_back({pid_date_time, clock_record(1, 1, 2000, 0, 0, 0)});
      }
      holding_for_positions_ = false;
      if (number == fixture_.unasked_positions_command && next_position_ < fixture_.positions.size()) {
        holding_for_positions_ = true;
        send_new({pid_position, fixture_.positions[next_position_++]});
        return;
      }
      send_next();
      return;
    case 6:
      for (const packet& r : fixture_.tracks) items.push_back(r);
      break;
    case 7:
      for (const bytes& r : fixture_.waypoints) items.push_back({pid_waypoint, r});
      break;
    default:  // 8 (power off) and anything else: the ACK and the record line say it all
      return;
  }
  start_transfer(number, std::move(items));
}

// The count is taken before the two framing packets are added: three waypoints give records 3, the
// three packets, then transfer complete 7. An override changes the number announced, not what is
// sent. An empty list still sends both framing packets.
void receiver::start_transfer(int number, std::deque<packet> items) {
  auto it = fixture_.count_override.find(number);
  const int count = it != fixture_.count_override.end() ? it->second : static_cast<int>(items.size());
  packet records{pid_records, {}};
  put_u16(records.data, static_cast<uint16_t>(count));
  packet done{pid_xfer_complete, {}};
  put_u16(done.data, static_cast<uint16_t>(number));
  items.push_front(records);
  items.push_back(done);
  queue_ = std::move(items);
  // A new transfer replaces one in progress; an ACK still awaited for the old one would keep
  // send_next from starting.
  waiting_ack_ = false;
  holding_for_positions_ = false;
  if (number == fixture_.unasked_positions_command && next_position_ < fixture_.positions.size()) {
    holding_for_positions_ = true;
    send_new({pid_position, fixture_.positions[next_position_++]});
    return;
  }
  send_next();
}

void receiver::send_next() {
  // Runs on through packets that need no ACK and stops at the first that does, so at most one
  // packet is awaited at a time.
  while (!queue_.empty() && !waiting_ack_) {
    packet p = queue_.front();
    queue_.pop_front();
    send_new(p);
    if (host_acknowledges(p.id)) {
      waiting_ack_ = true;
      awaited_ = p;
      deadline_ = clock_type::now() + std::chrono::milliseconds(faults_.resend_after_ms);
    }
  }
}

void receiver::send_new(const packet& p) {
  const int number = ++sent_count_;
  bool bad = faults_.bad_checksum.count(number) > 0;
  bool garbage = faults_.garbage.count(number) > 0;
  bool cut = faults_.truncate.count(number) > 0;
  bool unknown = faults_.unknown.count(number) > 0;
  // One packet in random_every on average gets a random fault, on top of any listed for its
  // number.
  if (faults_.random_every > 0 && rng_() % static_cast<unsigned>(faults_.random_every) == 0) {
    static const char* const names[] = {"bad-checksum", "garbage", "truncate", "unknown"};
    const unsigned pick = rng_() % 4;
    bool* flags[] = {&bad, &garbage, &cut, &unknown};
    *flags[pick] = true;
    std::fprintf(stderr, "gpssim: random fault %s@%d\n", names[pick], number);
  }
  // The packet is kept unspoiled, one per identifier, before any fault touches its frame.
  last_sent_[p.id] = p;
  if (unknown) out_.push_back({build_frame({unknown_id, {0x00, 0x00}}), 0});
  if (garbage) out_.push_back({garbage_bytes, 0});
  // Half the frame, a silence, then the whole frame below. A records packet of count 3 makes 8
  // bytes, so 4 go out before the pause.
  if (cut) {
    bytes frame = build_frame(p);
    frame.resize(frame.size() / 2);
    out_.push_back({frame, 0});
    out_.push_back({{}, faults_.truncate_silence_ms});
  }
  // Sent whatever faults came before it; only a bad checksum spoils this frame itself.
  out_.push_back({build_frame(p, bad), 0});
}

// For ACK, NAK, resends and live fixes: no number, no faults, and last_sent_ stays as it was.
void receiver::send_plain(const packet& p) { out_.push_back({build_frame(p), 0}); }

void receiver::send_control(uint8_t id, uint8_t about) { send_plain({id, {about, 0}}); }

}  // namespace gpssim

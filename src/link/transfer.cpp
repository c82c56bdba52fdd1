#include "link/transfer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ground/calendar.h"
#include "ground/console.h"
#include "ground/ending.h"
#include "layouts/codecs.h"
#include "link/garmin_link.h"
#include "link/packet.h"
#include "link/protocols.h"
#include "link/unit_records.h"
#include "serial/serial.h"

namespace zentrek {

namespace {

// How long an upload that follows the product record at once listens for
// the protocol array of a unit that may send one, before its first packet.
constexpr long protocol_array_wait_us = 300000;

// The records of one transfer: what the records packet announced and what
// came.
struct transfer_count {
  int announced = -1;  // -1: no records packet yet
  int received = 0;
};

const char* transfer_kind(uint16_t command_number) {
  switch (command_number) {
    case command::proximity: return "proximity waypoint records";
    case command::routes: return "route records";
    case command::track: return "track records";
    case command::waypoints: return "waypoints";
    default: return "records";
  }
}

bool is_unit_record(uint8_t id) {
  switch (id) {
    case packet_id::waypoint:
    case packet_id::route_header:
    case packet_id::route_waypoint:
    case packet_id::route_link:
    case packet_id::track_header:
    case packet_id::track_point:
    case packet_id::proximity_waypoint:
      return true;
    default:
      return false;
  }
}

record_kind kind_of(uint8_t id) {
  switch (id) {
    case packet_id::route_header:
    case packet_id::route_waypoint:
    case packet_id::route_link: return record_kind::routes;
    case packet_id::track_header:
    case packet_id::track_point: return record_kind::track;
    case packet_id::proximity_waypoint: return record_kind::proximity;
    default: return record_kind::waypoints;
  }
}

// Dispatches one good packet, record.  Returns true when it ends the
// transfer.
bool dispatch(garmin_link& link, const packet& record, record_sink& sink, transfer_count& count) {
  const uint8_t id = record.id;
  const layouts::byte_view data(record.data.data(), record.size);
  const receiver_protocols& protocols = link.protocols();
  // A unit streaming live fixes goes on sending them in a transfer: they
  // are acknowledged and passed over, never taken as records.
  if (is_live_packet(id)) {
    link.pass_over_live_packet(id);
    return false;
  }
  if (is_unit_record(id)) {
    ++count.received;
    link.progress().step();
    if (!protocols.refused(kind_of(id)) && !take_unit_record(link, record, sink, count.received))
      std::fprintf(link.error(), "Unknow type 0x%0x\n", id);
    link.send_ack(id);
    return false;
  }
  switch (id) {
    case packet_id::xfer_complete: {
      link.progress().clear();
      const uint16_t number = record.size >= 1 ? record.data[0] : 0;
      if (number == command::routes && !protocols.refused(record_kind::routes)) sink.routes_end();
      // Records lost on the way, or more than announced, are named: the run
      // keeps what came and ends with status 1.
      if (count.announced >= 0 && count.received != count.announced) {
        std::fprintf(link.error(), "The receiver announced %d %s and sent %d\n", count.announced,
                     transfer_kind(number), count.received);
        link.mark_incomplete();
      }
      return true;
    }
    case packet_id::date_time:
      name_if_short(link, layouts::classic_record::clock, data, "clock");
      sink.clock(layouts::classic_clock(data));
      link.send_ack(id);
      return true;
    case packet_id::position: {
      name_if_short(link, layouts::classic_record::position, data, "position");
      model::position_fix fix = layouts::classic_position(data);
      fix.received_at = link.keyboard().clock();
      sink.position(fix);
      send_command(link, command::position);
      return false;
    }
    case packet_id::records: {
      count.announced = record.data[0] | record.data[1] << 8;
      count.received = 0;
      link.progress().start(transfer_kind(link.last_command()), count.announced);
      link.send_ack(id);
      return false;
    }
    case packet_id::almanac:
    case packet_id::product_request:
      link.send_ack(id);
      return false;
    case packet_id::version:
      sink.version(layouts::classic_version(data));
      return false;
    case packet_id::product_data: {
      const model::product_record product = layouts::classic_product(data);
      link.protocols().note_product(product.product_id, product.software_version);
      sink.product(product);
      return true;
    }
    case packet_id::protocol_array:
      // already checked; read and acknowledged like every record
      link.take_protocol_array();
      return false;
    default:
      if (packet_id::is_silently_ignored(id)) return false;
      std::fprintf(link.error(), "Unknow type 0x%0x\n", id);
      return false;
  }
}

// Reads one packet and dispatches it; -1 after a prompt, else 1 when the
// transfer ended and 0 when it goes on.
int receive_one(garmin_link& link, record_sink& sink, transfer_count& count) {
  if (link.read_packet() < 0) return -1;
  if (link.check_received() != 0) {
    link.send_nak(link.received().id);
    sink.bad_frame();
    return 0;
  }
  return dispatch(link, link.received(), sink, count) ? 1 : 0;
}

// A unit that sent its array after an earlier product record sends it after
// this one too: it is taken now, so that it is acknowledged even when no
// request follows.  A unit without the array never waits here.
void receive_product(garmin_link& link, record_sink& sink) {
  receive_transfer(link, sink);
  if (!link.protocols().seen()) return;
  const int before = link.protocols().arrays();
  transfer_count count;
  while (link.protocols().arrays() == before && link.packet_arrives_within(protocol_array_wait_us)) {
    if (receive_one(link, sink, count) < 0) return;
  }
}

void say_refused(garmin_link& link, record_kind kind, const std::string& layout) {
  const char* name = kind_name(kind);
  std::fprintf(link.error(), "This receiver sends %s as %s, which zentrek cannot read; %s not downloaded\n", name,
               layout.c_str(), name);
  link.mark_incomplete();
}

// Sends command for a download letter and receives its transfer, unless the
// receiver named a layout for the kind that cannot be read.
void download_kind(garmin_link& link, uint16_t number, record_kind kind, record_sink& sink) {
  const std::string layout = link.protocols().refused_layout(kind);
  if (!layout.empty()) {
    say_refused(link, kind, layout);
    return;
  }
  send_command(link, number);
  receive_transfer(link, sink);
  // An array that came only with the answer may name a layout that cannot
  // be read: its records were left out.
  const std::string late = link.protocols().refused_layout(kind);
  if (!late.empty()) say_refused(link, kind, late);
}

// Packets of the line speed change.
constexpr long rate_answer_wait_us = 2000000;

// The next packet within the wait, checked (received()); false when none
// came or it was damaged.
bool packet_within(garmin_link& link, long microseconds) {
  if (!link.packet_arrives_within(microseconds)) return false;
  return link.read_packet() >= 0 && link.check_received() == 0;
}

// What became of a packet sent with a bounded wait for its answer.
enum class answer { acknowledged, refused, none };

// Sends p and waits a bounded time for its acknowledgement or refusal,
// passing over a protocol array and live fixes on the way.
answer answer_within(garmin_link& link, const packet& p, long microseconds) {
  link.send_packet(p);
  // Over USB a packet delivered is taken: there is no acknowledgement to
  // wait for, and no refusal.
  if (!link.acknowledged()) return answer::acknowledged;
  for (;;) {
    if (!packet_within(link, microseconds)) return answer::none;
    const uint8_t id = link.received().id;
    if (id == packet_id::protocol_array) {
      link.take_protocol_array();
      continue;
    }
    if (is_live_packet(id)) {
      link.pass_over_live_packet(id);
      continue;
    }
    if (id == packet_id::ack) return answer::acknowledged;
    if (id == packet_id::nak) return answer::refused;
  }
}

bool acked_within(garmin_link& link, const packet& p, long microseconds) {
  return answer_within(link, p, microseconds) == answer::acknowledged;
}

// How long a unit has to answer the command that stops its live fixes, and
// the date and time sent to it.
constexpr long stop_answer_wait_us = 1000000;
constexpr long clock_answer_wait_us = 2000000;
// How far the clock read back may be from the computer's.
constexpr long clock_tolerance_seconds = 2;

// Hands every record on to the sink of the run, keeping the clock.
class clock_keeper final : public record_sink {
 public:
  explicit clock_keeper(record_sink& inner) : inner_(inner) {}
  void product(const model::product_record& p) override { inner_.product(p); }
  void version(const model::version_record& v) override { inner_.version(v); }
  void proximity(const model::proximity_waypoint& p) override { inner_.proximity(p); }
  void route_header(const model::route& r) override { inner_.route_header(r); }
  void route_point(const model::route_point& p) override { inner_.route_point(p); }
  void route_link(const model::route_link& l) override { inner_.route_link(l); }
  void routes_end() override { inner_.routes_end(); }
  void clock(const model::clock_reading& c) override {
    kept = c;
    inner_.clock(c);
  }
  void track_header(const model::track& t) override { inner_.track_header(t); }
  void track_point(const model::track_point& p, bool new_track) override { inner_.track_point(p, new_track); }
  void waypoint(const model::waypoint& w) override { inner_.waypoint(w); }
  void position(const model::position_fix& f) override { inner_.position(f); }
  void bad_frame() override { inner_.bad_frame(); }
  std::optional<model::clock_reading> kept;

 private:
  record_sink& inner_;
};

model::clock_reading clock_of(int64_t seconds) {
  const int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t second_of_day = seconds - day * 86400;
  const calendar::civil_date date = calendar::civil_from_days(day);
  model::clock_reading c;
  c.year = static_cast<uint16_t>(date.year);
  c.month = static_cast<uint8_t>(date.month);
  c.day = static_cast<uint8_t>(date.day);
  c.hour = static_cast<uint16_t>(second_of_day / 3600);
  c.minute = static_cast<uint8_t>(second_of_day / 60 % 60);
  c.second = static_cast<uint8_t>(second_of_day % 60);
  return c;
}

int64_t seconds_of(const model::clock_reading& c) {
  return calendar::days_from_civil(c.year, c.month, c.day) * 86400 + int64_t{c.hour} * 3600 +
         int64_t{c.minute} * 60 + c.second;
}

packet rate_packet(uint32_t rate) {
  packet p;
  p.id = packet_id::rate_request;
  p.size = 4;
  p.data[0] = static_cast<uint8_t>(rate);
  p.data[1] = static_cast<uint8_t>(rate >> 8);
  p.data[2] = static_cast<uint8_t>(rate >> 16);
  p.data[3] = static_cast<uint8_t>(rate >> 24);
  return p;
}

}  // namespace

uint32_t change_line_rate(garmin_link& link, uint32_t rate, uint32_t present) {
  std::FILE* err = link.error();
  if (!acked_within(link, two_byte_packet(packet_id::stop_requests, 0), rate_answer_wait_us)) {
    std::fprintf(err, "The receiver did not answer the request for %u baud; going on at %u baud\n", rate, present);
    return present;
  }
  link.send_packet(rate_packet(rate));
  uint32_t answered = 0;
  for (;;) {
    if (!packet_within(link, rate_answer_wait_us)) {
      std::fprintf(err, "The receiver did not answer the request for %u baud; going on at %u baud\n", rate, present);
      return present;
    }
    const packet& answer = link.received();
    if (answer.id == packet_id::nak) {
      std::fprintf(err, "The receiver refused %u baud; going on at %u baud\n", rate, present);
      return present;
    }
    if (answer.id == packet_id::protocol_array) {
      link.take_protocol_array();
      continue;
    }
    if (answer.id != packet_id::rate_answer) continue;  // the acknowledgement of the request
    answered = static_cast<uint32_t>(answer.data[0]) | static_cast<uint32_t>(answer.data[1]) << 8 |
               static_cast<uint32_t>(answer.data[2]) << 16 | static_cast<uint32_t>(answer.data[3]) << 24;
    break;
  }
  // The acknowledgement of the answer moves the unit to the new rate; the
  // line follows, and two pings at the new rate confirm it.
  link.send_ack(packet_id::rate_answer);
  // Only a serial line has a speed (the driver refuses -B on USB).
  serial_port* port = link.serial() != nullptr ? &link.serial()->port() : nullptr;
  if (port == nullptr || !port->set_speed(answered)) {
    std::fprintf(err, "This line cannot run at %u baud; going on at %u baud\n", answered, present);
    return present;
  }
  for (int ping = 0; ping < 2; ++ping) {
    if (!acked_within(link, two_byte_packet(packet_id::command, command::ping), rate_answer_wait_us)) {
      port->set_speed(present);
      std::fprintf(err, "The receiver did not answer at %u baud; going on at %u baud\n", answered, present);
      return present;
    }
  }
  if (answered != rate) std::fprintf(err, "The receiver takes %u baud, not %u\n", answered, rate);
  return answered;
}

// After product data a receiver may send its protocol array unasked.  The
// session's start gives every unit outside the table of units without the
// array a short time to send it; for a unit of the table the first request
// goes out at once, and an array that still comes is taken on the way (by
// the acknowledged send or the transfer), before any record is decoded.  An
// upload fits its names to the layouts and encodes its first records in
// them, so before it every unit that has not sent an array is given that
// time: a unit in the table may still announce layouts of its own (a D105
// where its row says D100).
void await_protocol_array(garmin_link& link, record_sink& sink) {
  if (link.protocols().seen()) return;
  transfer_count count;
  while (!link.protocols().seen() && link.packet_arrives_within(protocol_array_wait_us)) {
    if (receive_one(link, sink, count) < 0) return;
  }
}

bool is_live_packet(uint8_t id) { return id == packet_id::pvt || id == packet_id::satellites; }

void start_session(garmin_link& link, record_sink& sink) {
  request_product(link);
  receive_product(link, sink);
  // The array follows the product record: a unit that may send one is given
  // the short wait for it.  A unit of the table, which sends none, is asked
  // for its first transfer at once.
  if (!link.protocols().known_without_array()) await_protocol_array(link, sink);
  if (link.protocols().layouts().pvt_protocol || link.live_packets() > 0)
    answer_within(link, two_byte_packet(packet_id::command, command::stop_pvt), stop_answer_wait_us);
}

void set_receiver_clock(garmin_link& link, record_sink& sink) {
  const model::clock_reading sent = clock_of(link.keyboard().clock());
  const std::vector<uint8_t> data = layouts::encode_clock(layouts::clock_layout::d600, sent);
  packet p;
  p.id = packet_id::date_time;
  p.size = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), p.data.begin());
  switch (answer_within(link, p, clock_answer_wait_us)) {
    case answer::acknowledged: break;
    case answer::refused: finish("\nThe receiver refused the date and time sent; its clock is as it was\n");
    case answer::none: finish("\nThe receiver did not answer the date and time sent\n");
  }
  clock_keeper keeper(sink);
  send_command(link, command::date_time);
  receive_transfer(link, keeper);
  if (!keeper.kept) return;
  const int64_t off = seconds_of(*keeper.kept) - static_cast<int64_t>(link.keyboard().clock());
  if (off > clock_tolerance_seconds || off < -clock_tolerance_seconds) {
    // The run ends as for a refusal: the clock line read back is kept
    // aside with what came before it.
    const model::clock_reading& c = *keeper.kept;
    char text[128];
    std::snprintf(text, sizeof text,
                  "\nThe receiver's clock reads %d/%d/%d %02d:%02d:%02d, more than %ld s from the time sent\n", c.day,
                  c.month, c.year, c.hour & 0xFF, c.minute, c.second, clock_tolerance_seconds);
    finish(text);
  }
}

void request_product_and_array(garmin_link& link, record_sink& sink) {
  request_product(link);
  receive_product(link, sink);
  await_protocol_array(link, sink);
}

void request_product(garmin_link& link) {
  packet p;
  p.id = packet_id::product_request;
  p.size = 0;
  link.send_acked(p);
}

void send_command(garmin_link& link, uint16_t number) {
  link.note_command(number);
  link.send_acked(two_byte_packet(packet_id::command, number));
}

void receive_transfer(garmin_link& link, record_sink& sink) {
  transfer_count count;
  for (;;) {
    if (receive_one(link, sink, count) == 1) return;
  }
}

void run_transfer(garmin_link& link, const transfer_request& request, record_sink& sink,
                  const std::function<void(garmin_link&)>& upload) {
  start_session(link, sink);
  // A unit that cannot take a clock is told nothing more (a unit without
  // the array: its row of the table, or the classic layouts, which have it).
  if (request.set_clock && !link.protocols().layouts().clock_protocol)
    finish("\nThis receiver announces no date and time (A600); -K cannot be used with it\n");

  constexpr uint32_t classic_rate = 9600;
  uint32_t rate = classic_rate;
  if (request.line_rate != 0 && request.line_rate != classic_rate) {
    rate = change_line_rate(link, request.line_rate, classic_rate);
    if (rate != classic_rate) std::fprintf(link.error(), "Line speed %u baud\n", rate);
  }

  const uint16_t wanted = request.download_set;
  if (wanted & download::proximity) download_kind(link, command::proximity, record_kind::proximity, sink);
  if (wanted & download::product) {
    request_product(link);
    receive_product(link, sink);
  }
  if (wanted & download::routes) download_kind(link, command::routes, record_kind::routes, sink);
  if (request.set_clock) {
    set_receiver_clock(link, sink);
  } else if (wanted & download::clock) {
    send_command(link, command::date_time);
    receive_transfer(link, sink);
  }
  if (wanted & download::track) download_kind(link, command::track, record_kind::track, sink);
  if (wanted & download::waypoints) download_kind(link, command::waypoints, record_kind::waypoints, sink);

  if (upload) {
    await_protocol_array(link, sink);
    upload(link);
  }

  // The unit goes back to the rate it starts at.
  if (rate != classic_rate) change_line_rate(link, classic_rate, rate);

  if (request.turn_off) send_command(link, command::power_off);
}

}  // namespace zentrek

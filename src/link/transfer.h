// The conversation with the receiver: the product record, the downloads in
// their fixed order, an upload, power off.  Received records are decoded
// into the model and handed, one by one as they come, to a record sink.
#pragma once

#include <cstdint>
#include <functional>

#include "model/record_sink.h"

namespace zentrek {

class garmin_link;

// Device commands (also the transfer numbers of the transfer-complete packet).
namespace command {
constexpr uint16_t abort_transfer = 0;
constexpr uint16_t almanac = 1;
constexpr uint16_t position = 2;
constexpr uint16_t proximity = 3;
constexpr uint16_t routes = 4;
constexpr uint16_t date_time = 5;
constexpr uint16_t track = 6;
constexpr uint16_t waypoints = 7;
constexpr uint16_t power_off = 8;
constexpr uint16_t ping = 0x3A;  // asked after a line speed change: the unit answers at the new speed
constexpr uint16_t start_pvt = 49;  // live fixes on (A800)
constexpr uint16_t stop_pvt = 50;   // live fixes off
}  // namespace command

// Values that the download letters add to the download set.
namespace download {
constexpr uint16_t proximity = 0x02;  // P
constexpr uint16_t product = 0x04;    // V: the product record once more
constexpr uint16_t routes = 0x08;     // R
constexpr uint16_t clock = 0x10;      // C
constexpr uint16_t track = 0x20;      // T
constexpr uint16_t waypoints = 0x40;  // W
constexpr uint16_t convert = 0x80;    // X, J: no transfer, a file is to be converted
}  // namespace download

struct transfer_request {
  uint16_t download_set = 0;  // union of the download values
  bool turn_off = false;      // -O
  bool set_clock = false;     // -K: the computer's UTC time sent, then the clock read back
  uint32_t line_rate = 0;     // -B: the line speed to ask the unit for (0: stay at 9600)
};

// Asks the unit for rate (packet 0x30), takes the rate it answers (0x31),
// sets the line to it and confirms it with two pings.  A unit that refuses
// or does not answer is told nothing more and the line stays as it was; a
// line on the error stream says so.  Returns the rate the line is at.
uint32_t change_line_rate(garmin_link& link, uint32_t rate, uint32_t present);

// Product record, the downloads asked for, then upload (when given; it runs
// after the downloads, before power off), then power off when asked.  A
// kind whose layout the receiver names and the program cannot read is not
// asked for: a line on the error stream says so and the link is marked
// incomplete.
void run_transfer(garmin_link& link, const transfer_request& request, record_sink& sink,
                  const std::function<void(garmin_link&)>& upload = {});

// The start of every session: the product record; then, for a unit that is
// not in the table of units without the array, the short wait for its
// protocol array (it follows the product record); then a unit whose array
// announces A800, or that has sent a live fix or satellite record already,
// is told to stop its live fixes, as some stream them from power-up.  A unit
// of the table is asked for its first transfer at once, as before.
void start_session(garmin_link& link, record_sink& sink);

// After product data a receiver may send its protocol array unasked: a
// unit that has not sent one yet is given a short time to send one.
void await_protocol_array(garmin_link& link, record_sink& sink);

// True when a live fix or a satellite record, which may come unasked at any
// time from a unit that streams them, is the frame in the buffer.
bool is_live_packet(uint8_t id);

// Sends the computer's UTC time (seconds since 1970) as the receiver's clock
// (the date and time packet in its clock layout) and reads the clock back
// (command 5), handing it to sink (the clock line, as -C writes it).  The
// conversation is GPSBabel's for its resettime option: the date and time
// packet sent unasked and acknowledged, no command before it.  A receiver
// that refuses the packet or does not answer it within 2 s ends the run with
// the reason, and so does one whose clock reads more than 2 s away from the
// computer's (its clock line kept aside with the rest).
void set_receiver_clock(garmin_link& link, record_sink& sink);

void request_product(garmin_link& link);
// The product record, then the short wait for the capability array of a
// unit that has not sent one; nothing else is sent (no transfer, no command
// to stop live fixes: the unit report and the live mode, which starts
// them).
void request_product_and_array(garmin_link& link, record_sink& sink);
void send_command(garmin_link& link, uint16_t number);
// Reads and dispatches frames until a packet that ends the transfer.
void receive_transfer(garmin_link& link, record_sink& sink);

}  // namespace zentrek

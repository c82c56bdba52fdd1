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
constexpr uint16_t position = 2;
constexpr uint16_t proximity = 3;
constexpr uint16_t routes = 4;
constexpr uint16_t date_time = 5;
constexpr uint16_t track = 6;
constexpr uint16_t waypoints = 7;
constexpr uint16_t power_off = 8;
constexpr uint16_t ping = 0x3A;  // asked after a line speed change: the unit answers at the new speed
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

void request_product(garmin_link& link);
void send_command(garmin_link& link, uint16_t number);
// Reads and dispatches frames until a packet that ends the transfer.
void receive_transfer(garmin_link& link, record_sink& sink);

}  // namespace zentrek

// Run mode 0: the conversation with the receiver.
#pragma once

#include <cstdint>

namespace zentrek {

// Device commands (also the transfer numbers of the transfer-complete packet).
namespace command {
constexpr uint16_t position = 2;
constexpr uint16_t proximity = 3;
constexpr uint16_t routes = 4;
constexpr uint16_t date_time = 5;
constexpr uint16_t track = 6;
constexpr uint16_t waypoints = 7;
constexpr uint16_t power_off = 8;
}  // namespace command

// Product record, the downloads in their fixed order, the upload, power off.
void run_transfer();
void request_product();
void send_command(uint16_t number);
// Reads and dispatches frames until a packet that ends the transfer.
void receive_transfer();

}  // namespace zentrek

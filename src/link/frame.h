// Received Garmin frames, and the check of one.  Pure: nothing here waits,
// sends or prints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrek {

constexpr std::size_t receive_buffer_size = 1024;
using receive_buffer = std::array<uint8_t, receive_buffer_size>;

constexpr int silence_limit_seconds = 30;
constexpr const char* frame_error_log = "nmea.log";

// Checks the frame of length stored bytes in buffer (identifier at index 1):
// 0 when good, -1 when bad.  Never reads past the bytes stored, so the bytes
// of an earlier, longer frame cannot make it pass.
int check_frame(const receive_buffer& buffer, std::size_t stored);

// Notes a frame that failed its check in "nmea.log" (opened, appended to and
// closed again): "Packet error 0x%0x error".
void log_frame_error(uint8_t id, const char* log_name = frame_error_log);

}  // namespace zentrek

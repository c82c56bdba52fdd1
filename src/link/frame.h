// The receiving side of the Garmin link.  Every wait watches the keyboard
// (a key ends the program with "key pressed") and the clock (more than 30
// seconds without a byte prompts the operator and reports -1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/settings.h"

namespace zentrek {

constexpr int silence_limit_seconds = 30;
constexpr const char* frame_error_log = "nmea.log";

// The identifier of the next frame, or -1 after a prompt.
int wait_frame_start();

// Reads one frame, exactly as it came, into buffer: DLE, identifier, ... DLE
// ETX.  Returns the number of bytes stored, or -1 after a prompt.  A frame
// that fills the buffer without its end is cut off there (and fails its
// check).
int read_frame(receive_buffer& buffer);

// Checks the frame of length stored bytes in buffer (identifier at index 1):
// 0 when good; -1 when bad, after noting it in "nmea.log" (a log that cannot
// be written leaves the frame bad all the same).  Never reads past the bytes
// stored, so the bytes of an earlier, longer frame cannot make it pass.
int check_frame(const receive_buffer& buffer, std::size_t stored);

// Waits at most the given number of microseconds of silence (counted in
// idle slices) for the next byte.  True when one came: it is kept for the
// next frame read.  A key ends the program as in every other wait.
bool byte_arrives_within(long microseconds);

// Tests: forget a byte kept by byte_arrives_within.
void reset_frame_reader();

}  // namespace zentrek

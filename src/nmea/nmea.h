// NMEA 0183 at 4800 baud: the sentence logger and the plotter upload.
#pragma once

#include <cstddef>

namespace zentrek {

struct waypoint_entry;

constexpr std::size_t sentence_buffer_size = 1280;

int wait_sentence_start();
// One sentence from "$" to the line feed and a NUL; the count stored with the
// NUL, or -1 after a time-out.
int read_sentence(char (&buffer)[sentence_buffer_size]);
[[noreturn]] void nmea_log();

void plotter_upload();
void send_plotter_waypoint(const waypoint_entry& entry);

}  // namespace zentrek

// NMEA 0183 at 4800 baud: the sentence logger (-N) and the plotter upload (-Y).
//
// The logger shows every sentence received on the screen and writes one
// sentence, after a time line, to the output stream each time more than 30
// seconds have passed since the last one written.  It ends only through
// finish: a key press ends it with "key pressed" and status 0.
//
// The plotter upload sends each waypoint of the input file to a Yemon chart
// plotter as "$YMWPL,DDMM.hh,N,DDDMM.hh,W,NAME" CR LF, on datum 75 whatever
// the datum of the file.  Nothing is read back from the plotter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrek {

struct waypoint_entry;

// One sentence: "$", the bytes up to and including the line feed, and a NUL.
// A run of bytes that fills the buffer without a line feed is dropped.
constexpr std::size_t sentence_buffer_size = 1280;

// Polls in a row that find the line empty before wait_sentence_start gives
// up with its prompt.  A count of polls, not of time: any byte starts it
// again.
constexpr uint32_t empty_poll_limit = 60000;

// Each empty poll stands for empty_poll_us of silence, so that 60000 of them
// come to six seconds.  Resting that long after every single poll would wake
// the program thousands of times a second; instead an empty poll rests for a
// whole group of empty_polls_per_wait polls (20 ms) and counts the group.
// The console's idle returns as soon as a byte or a key arrives, and the
// next poll takes that byte and starts the count again.
constexpr long empty_poll_us = 100;
constexpr uint32_t empty_polls_per_wait = 200;

// Seconds without a byte inside a sentence before read_sentence gives up, and
// seconds between two logged sentences.
constexpr double sentence_gap_limit_s = 30.0;
constexpr double log_interval_s = 30.0;

// Waits for a "$" on the line, dropping every other byte.  Returns '$', or -1
// after empty_poll_limit empty polls in a row (having written the prompt
// naming the port).  A key ends the program with "key pressed", status 0.
int wait_sentence_start();

// Fills buffer with one sentence from its "$" to its line feed, as received
// (carriage return and checksum included, nothing tested), followed by a NUL.
// Returns the count of bytes stored, the NUL included, or -1 after a time-out:
// no "$" (see wait_sentence_start), or more than 30 seconds without a byte
// inside the sentence (the three-line prompt is written).  A sentence that
// would not fit is dropped and the next "$" is looked for.
int read_sentence(char (&buffer)[sentence_buffer_size]);

// The logger; never returns.
[[noreturn]] void nmea_log();

// Opens the first file name, takes the file's datum, writes its datum line,
// reads and sends the waypoints (upload_waypoints in plotter mode) and writes
// "Upload done" on the error stream.
void plotter_upload();

// Builds, shows (on the screen, with a line feed) and sends (with CR LF) the
// sentence of one waypoint_table entry, held on display_datum.  The entry is
// left unchanged.
void send_plotter_waypoint(const waypoint_entry& entry);

// The datum of every position sent to the plotter ("Ord Srvy Grt Britn").
constexpr int plotter_datum = 75;

}  // namespace zentrek

// The packet trace of --trace: one line on the error stream for every
// packet sent to the unit or received from it, as it goes, so that a report
// about a unit nobody here owns shows the whole conversation.
//
//   send      12 ms 0x0A command, 2 bytes (transfer waypoints): 07 00
//   recv      40 ms 0x23 waypoint, 58 bytes (GRNWCH 51.476853 -0.000500): 47 52 ...
//
// Direction ("send" to the unit, "recv" from it), milliseconds since the
// trace began, the packet id and its name, the count of data bytes, a
// summary where the layout is known (a record's name and position in
// degrees on WGS 84, a command's name, what an acknowledgement answers), and
// the data bytes in hex.  A received frame that failed its check is marked
// "bad frame".  The trace sees packets, not bytes on a wire: those that
// cross the line, so that a serial line's shows the acknowledgements both
// ways and a USB unit's, which has none, shows none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "layouts/choice.h"

namespace zentrek {

class console;
struct packet;

// "command", "waypoint", "ack"... for a packet id; "packet" for one without
// a name.
const char* packet_name(uint8_t id);

// "transfer waypoints", "turn off power"... for a device command number.
std::string command_name(uint16_t number);

// The summary of a packet's data in the trace ("" when there is none).
// layouts: what the unit speaks, for its records.
std::string packet_summary(uint8_t id, const uint8_t* data, std::size_t size, const layouts::unit_layouts& layouts);

// One trace line, without the time's field width: "send 12 ms 0x0A ...".
std::string trace_line(const char* direction, long long milliseconds, uint8_t id, const uint8_t* data,
                       std::size_t size, const layouts::unit_layouts& layouts, bool bad_frame);

class packet_trace {
 public:
  // Lines go to error; times come from keyboard's clock, counted from now.
  packet_trace(std::FILE* error, console& keyboard);

  void sent(const packet& p, const layouts::unit_layouts& layouts);
  // p: a received frame's packet; bad_frame: the frame failed its check.
  void received(const packet& p, const layouts::unit_layouts& layouts, bool bad_frame);

 private:
  void write(const char* direction, uint8_t id, const uint8_t* data, std::size_t size,
             const layouts::unit_layouts& layouts, bool bad_frame);

  std::FILE* error_;
  console& keyboard_;
  int64_t start_ms_;
};

}  // namespace zentrek

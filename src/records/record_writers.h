// The lines written for the receiver's records.  Received records are read
// from the packet's identifier byte on, still stuffed; record images are the
// type byte, the size byte and the record's data, unstuffed, with positions
// in semicircles on WGS 84.  Bytes that a short record does not supply read
// as zero.  Everything goes to the output stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrek {

// A received frame, from its identifier byte to the last byte stored.
struct received_record {
  const uint8_t* frame;  // the identifier byte
  const uint8_t* end;    // one past the last byte stored
};

// "\nW  " identifier, position on datum, date, comment (no line end after).
void write_waypoint_line(const received_record& record, int datum);
void write_waypoint_line(const uint8_t (&image)[62], int datum);

// The W line, then "\nP  " identifier and " %02d.%01d alarm nm\n".
void write_proximity_pair(const received_record& record, int datum);

// The alarm distance (metres) as the P line shows it, in tenths of a
// nautical mile, truncated; a distance that reading a P line stored comes
// back as the tenths that line held.
long proximity_tenths(float distance);

// Closes the route before (if any) and writes "Route Data\n" and the R line;
// the header's number becomes the current route number.
void write_route_header(const received_record& record);
// "\nE  %02d  End of Route data\n" when a route header was written.
void write_route_end();

// "T  " position on datum, date, line end.
void write_track_line(const received_record& record, int datum);
void write_track_line(const uint8_t (&image)[16], int datum);

void write_clock_line(const received_record& record);
void write_product_line(const received_record& record);
void write_version_line(const received_record& record);
void write_position_line(const received_record& record);

// The last written position (radians) back to 0.0, as at program start.
void reset_record_writers();

}  // namespace zentrek

// What the receiver says it speaks: the protocol capability array (packet
// 0xFD) that newer receivers send unasked right after their product data.
// Each entry is a letter (P physical, L link, A application, D data layout)
// and a 16-bit number, e.g. A100 D108.
//
// The record writers read waypoints as D100, route headers as D200/D201,
// route waypoints as D100, track points as D300 and proximity waypoints as
// D400.  When the array names another layout for one of these kinds, that
// kind is refused: not asked for, no line made from its bytes, not uploaded.
// A receiver that sends no array is taken to speak these layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/settings.h"

namespace zentrek {

enum class record_kind { waypoints, routes, track, proximity };

// Checks the array frame in buffer; a good one is acknowledged and read, a
// bad one answered with a negative acknowledgement (the receiver sends it
// again).  Never makes a line.
void take_protocol_array(const receive_buffer& buffer, std::size_t stored);

// Reads the data of an array (size bytes, unstuffed) into the capabilities.
void note_protocol_array(const uint8_t* data, std::size_t size);

// The layout the receiver names for kind that the writers cannot handle
// ("D108"), or an empty text when the kind can be moved.
std::string refused_layout(record_kind kind);

// "waypoints", "routes", "track points", "proximity waypoints".
const char* kind_name(record_kind kind);

// True once an array has been read in this run.
bool protocol_array_seen();

// Forgets the array (start of a run; tests).
void reset_receiver_protocols();

}  // namespace zentrek

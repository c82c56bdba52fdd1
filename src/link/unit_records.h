// Records in the layouts the receiver announced: decoded into the model as
// they arrive, encoded from it for an upload, every layout through its one
// codec in layouts.  A classic layout's record is read zero-filled, byte for
// byte as the classic units always had it (layouts' classic reading); every
// other layout's faults (a record shorter than its layout, a text without
// its NUL) are named on the error stream and mark the run incomplete,
// keeping what the record held.  A classic record shorter than its layout
// is named the same way (its line is still the zero-filled one).  A
// waypoint, route waypoint, proximity waypoint or track point whose
// latitude lies beyond 90 degrees cannot be a place: it is named as
// damaged, with its number in the transfer, and left out.
#pragma once

#include "layouts/codecs.h"
#include "link/packet.h"
#include "model/record_sink.h"

namespace zentrek {

class garmin_link;

// The record of a good frame's packet of id packet_id::waypoint,
// route_header, route_waypoint, route_link, track_header, track_point,
// proximity_waypoint handed to sink; false for any other id.  number is the
// record's place in its transfer, counted from 1.
bool take_unit_record(garmin_link& link, const packet& record, record_sink& sink, int number);

// Names a classic record shorter than its layout as damaged ("The receiver
// sent a damaged clock record (short by 7 bytes); what it held is kept")
// and marks the run incomplete.
void name_if_short(garmin_link& link, layouts::classic_record kind, layouts::byte_view data, const char* what);

// Packets of records in the receiver's layouts (positions on WGS 84).
packet waypoint_packet(const garmin_link& link, uint8_t id, const model::waypoint& w);
packet route_header_packet(const garmin_link& link, const model::route& r);
packet route_link_packet(const garmin_link& link, const model::route_link& l);
packet track_header_packet(const garmin_link& link, const model::track& t, uint16_t index);
packet track_point_packet(const garmin_link& link, const model::track_point& p, bool new_track);
packet proximity_packet(const garmin_link& link, const model::proximity_waypoint& p);

}  // namespace zentrek

// Stand-ins for the record writers while they are being written.  Remove a
// stand-in when its real definition lands.
#include "driver/finish.h"
#include "records/record_writers.h"

namespace zentrek {

void write_waypoint_line(const uint8_t (&)[62], int) { finish("\nWriting waypoints is not available yet\n"); }
void write_track_line(const uint8_t (&)[16], int) { finish("\nWriting track points is not available yet\n"); }
void reset_record_writers() {}

}  // namespace zentrek

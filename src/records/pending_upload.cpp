// Stand-ins for the upload passes while they are being written.  Remove a
// stand-in when its real definition lands.
#include "driver/finish.h"
#include "input/tables.h"
#include "records/upload.h"

namespace zentrek {

void upload_waypoints() { finish("\nUploading waypoints is not available yet\n"); }
void upload_tracks() { finish("\nUploading track points is not available yet\n"); }
void send_waypoint_packet(uint8_t, const waypoint_entry&) { finish("\nUploading waypoints is not available yet\n"); }
void send_proximity_packet(uint8_t, const proximity_entry&) { finish("\nUploading proximity waypoints is not available yet\n"); }

}  // namespace zentrek

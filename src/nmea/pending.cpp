// Stand-ins for the NMEA functions while they are being written.  Remove a
// stand-in when its real definition lands.
#include "driver/finish.h"
#include "nmea/nmea.h"

namespace zentrek {

void nmea_log() { finish("\nThe NMEA logger is not available yet\n"); }
void plotter_upload() { finish("\nThe plotter upload is not available yet\n"); }

}  // namespace zentrek

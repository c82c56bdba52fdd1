// Stand-ins for the exchange-file readers while they are being written.
// Remove a stand-in when its real definition lands.
#include "driver/finish.h"
#include "input/readers.h"
#include "input/routes.h"
#include "input/tables.h"

namespace zentrek {

namespace {
[[noreturn]] void not_yet() { finish("\nReading exchange files is not available yet\n"); }
upload_tables the_tables;
}  // namespace

upload_tables& tables() { return the_tables; }
void read_waypoint_line(const text_line&, int) { not_yet(); }
void read_track_line(const text_line&, int) { not_yet(); }
int read_routes() { not_yet(); }
void upload_routes() { not_yet(); }
void upload_proximity() { not_yet(); }
void copy_text_field(const char*, char*, int) { not_yet(); }

}  // namespace zentrek

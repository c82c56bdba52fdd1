// Stand-ins for the datum list and line while they are being written.
// Remove a stand-in when its real definition lands.
#include "datum/datum_line.h"
#include "driver/finish.h"

namespace zentrek {

void write_datum_line(int) { finish("\nThe datum line is not available yet\n"); }
void list_datums() { finish("\nThe datum list is not available yet\n"); }
void read_file_datum() { finish("\nReading the datum line is not available yet\n"); }

}  // namespace zentrek

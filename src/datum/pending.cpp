// Stand-ins for the datum file work while it is being written.  Remove a
// stand-in when its real definition lands.
#include "datum/convert.h"
#include "datum/datum_line.h"
#include "driver/finish.h"

namespace zentrek {

void write_datum_line(int) { finish("\nThe datum line is not available yet\n"); }
void list_datums() { finish("\nThe datum list is not available yet\n"); }
void read_file_datum() { finish("\nReading the datum line is not available yet\n"); }
void convert_file_datum() { finish("\nThe datum conversion is not available yet\n"); }
void export_odb() { finish("\nThe OPL database export is not available yet\n"); }
int list_odb() { finish("\nThe OPL database listing is not available yet\n"); }

}  // namespace zentrek

// Stand-ins for the datum file conversions while they are being written.
// Remove a stand-in when its real definition lands.
#include "datum/convert.h"
#include "driver/finish.h"

namespace zentrek {

void convert_file_datum() { finish("\nThe datum conversion is not available yet\n"); }
void export_odb() { finish("\nThe OPL database export is not available yet\n"); }
int list_odb() { finish("\nThe OPL database listing is not available yet\n"); }

}  // namespace zentrek

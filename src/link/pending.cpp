// Stand-ins for the link layer while it is being written: each ends the
// program saying so.  Remove a stand-in when its real definition lands.
#include <string>

#include "driver/finish.h"
#include "link/packet.h"
#include "link/transfer.h"

namespace zentrek {

namespace {
[[noreturn]] void not_yet(const char* what) {
  finish(std::string("\n") + what + " is not available yet\n");
}
}  // namespace

void run_transfer() { not_yet("The receiver transfer"); }
void send_acked(const packet&) { not_yet("Sending to the receiver"); }
void send_records(uint16_t) { not_yet("Sending to the receiver"); }
void send_xfer_complete(uint16_t) { not_yet("Sending to the receiver"); }
void send_route_header(const uint8_t (&)[21]) { not_yet("Sending to the receiver"); }

}  // namespace zentrek

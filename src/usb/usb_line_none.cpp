// The USB line of a program built without libusb-1.0: -Susb: says so.
#ifndef ZENTREK_HAVE_LIBUSB

#include <cstdio>

#include "ground/ending.h"
#include "usb/usb_line.h"

namespace zentrek {

bool usb_support_built() { return false; }

struct usb_line::device {};

usb_line::usb_line(int index) : index_(index) {}

usb_line::~usb_line() = default;

// The stream argument has no name because it goes unused: the text is handed to finish.
void usb_line::require(std::FILE*) {
  finish("\nThis zentrek was built without USB support: -Susb: cannot be used.\n"
         "The kernel's garmin_gps driver offers the unit as a serial port: -S/dev/ttyUSB0\n");
}

// With no device behind it the line acts as one already lost: send refuses each packet, wait_fd
// gives no descriptor and gone holds from the start.
void usb_line::handle_events() {}
bool usb_line::send(const packet&) { return false; }
int usb_line::wait_fd() const { return -1; }
bool usb_line::gone() const { return true; }

void usb_line::restore(std::FILE* error) {
  std::fputs("\nProgram Terminated.\n\n", error);
  std::fflush(error);
}

}  // namespace zentrek

#endif

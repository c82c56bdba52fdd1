// The USB line over libusb-1.0 (only when the program is built with it).
#ifdef ZENTREK_HAVE_LIBUSB

#include <libusb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "ground/ending.h"
#include "link/packet.h"
#include "link/packet_line.h"
#include "usb/usb_line.h"

namespace zentrek {

namespace {

constexpr unsigned send_timeout_ms = 2000;
constexpr unsigned session_wait_ms = 250;
constexpr int session_tries = 8;  // Start Session is sent until the unit answers
constexpr int receive_size = 4096 + usb_header_size;

}  // namespace

bool usb_support_built() { return true; }

// State shared by the blocking setup and the libusb callbacks. libusb keeps a raw pointer to this
// object, as the transfer's user data and as the notifiers' argument, so it must stay at one
// address while libusb can still call back. in_flight falls when a completion is handled; gone,
// once true, stays true.
struct usb_line::device {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  bool claimed = false;
  uint8_t interrupt_in = 0, bulk_in = 0, bulk_out = 0;
  uint16_t bulk_out_size = 64;  // wMaxPacketSize of the bulk OUT endpoint
  std::string node;             // /dev/bus/usb/BBB/DDD
  libusb_transfer* transfer = nullptr;
  bool in_flight = false;
  bool gone = false;
  int epoll = -1;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(receive_size);
  usb_line* line = nullptr;

  // The order matters: the transfer goes before its handle, and the handle before its context. The
  // epoll descriptor is closed last, because libusb may still call fd_removed() while it shuts
  // down.
  ~device() {
    if (transfer != nullptr) libusb_free_transfer(transfer);
    if (handle != nullptr) {
      if (claimed) libusb_release_interface(handle, 0);
      libusb_close(handle);
    }
    if (context != nullptr) libusb_exit(context);
    if (epoll >= 0) close(epoll);
  }

  void submit(bool bulk);
  static void LIBUSB_CALL done(libusb_transfer* t);
  static void LIBUSB_CALL fd_added(int fd, short events, void* self);
  static void LIBUSB_CALL fd_removed(int fd, void* self);
};

// Starts the next read. The one transfer and its buffer are used again each time, so none may be
// in flight here. The timeout of 0 lets the read wait until something arrives. A refused submit
// counts as the unit being gone, as no completion would follow to start another.
void usb_line::device::submit(bool bulk) {
  if (gone) return;
  if (bulk)
    libusb_fill_bulk_transfer(transfer, handle, bulk_in, buffer.data(), receive_size, done, this, 0);
  else
    libusb_fill_interrupt_transfer(transfer, handle, interrupt_in, buffer.data(), receive_size, done, this, 0);
  const int r = libusb_submit_transfer(transfer);
  in_flight = r == 0;
  if (r != 0) gone = true;
}

// Runs inside libusb's event handling, whether that was entered from handle_events(), restore() or
// a blocking transfer in send(). Completed data goes to take_packet(), whose answer picks the
// endpoint of the next read, so the reading keeps itself going.
void LIBUSB_CALL usb_line::device::done(libusb_transfer* t) {
  auto* self = static_cast<device*>(t->user_data);
  self->in_flight = false;
  const bool bulk = t->endpoint == self->bulk_in;
  switch (t->status) {
    case LIBUSB_TRANSFER_COMPLETED: {
      // Copied out because submit() gives the same buffer to the next read.
      std::vector<uint8_t> bytes(t->buffer, t->buffer + t->actual_length);
      self->submit(self->line->take_packet(std::move(bytes), bulk));
      return;
    }
    // Not submitted again, so in_flight stays false and restore() can free the transfer.
    case LIBUSB_TRANSFER_CANCELLED:
      return;
    case LIBUSB_TRANSFER_TIMED_OUT:
      self->submit(bulk);
      return;
    default:  // the unit was pulled out, or its endpoint failed: nothing more will come
      self->gone = true;
      return;
  }
}

// Mirrors libusb's descriptors into one epoll set, so that wait_fd() can offer a single descriptor
// for them all.
void LIBUSB_CALL usb_line::device::fd_added(int fd, short events, void* self) {
  epoll_event e{};
  e.events = ((events & POLLIN) ? EPOLLIN : 0u) | ((events & POLLOUT) ? EPOLLOUT : 0u);
  e.data.fd = fd;
  epoll_ctl(static_cast<device*>(self)->epoll, EPOLL_CTL_ADD, fd, &e);
}

void LIBUSB_CALL usb_line::device::fd_removed(int fd, void* self) {
  epoll_ctl(static_cast<device*>(self)->epoll, EPOLL_CTL_DEL, fd, nullptr);
}

usb_line::usb_line(int index) : index_(index) {}

usb_line::~usb_line() = default;

// Opens the unit in blocking steps and sets device_ only when they have succeeded; a later call
// then returns at once. The steps after each finish() rely on its not returning.
void usb_line::require(std::FILE* error) {
  if (device_) return;
  auto d = std::make_unique<device>();
  d->line = this;
  if (libusb_init(&d->context) != 0) finish("\nCannot reach the USB devices (libusb could not start)\n");

  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(d->context, &list);
  libusb_device* chosen = nullptr;
  int found = 0;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor != garmin_vendor || descriptor.idProduct != garmin_usb_product) continue;
    // With index_ 1 the first match only raises found to 1 and the second is chosen. Counting goes
    // on to the end for the message. The extra reference keeps the chosen unit when the list is
    // freed.
    if (found++ == index_) chosen = libusb_ref_device(list[i]);
  }
  if (list != nullptr) libusb_free_device_list(list, 1);
  if (chosen == nullptr) finish(usb_no_unit_text(index_, found));

  char node[64];
  // Bus 1, address 7 gives /dev/bus/usb/001/007.
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(chosen),
                libusb_get_device_address(chosen));
  d->node = node;

  // The endpoints, by type, from the first configuration's interface 0.
  libusb_config_descriptor* config = nullptr;
  // A unit that is not configured has no active descriptor, so its first configuration is read
  // instead.
  if (libusb_get_active_config_descriptor(chosen, &config) != 0 &&
      libusb_get_config_descriptor(chosen, 0, &config) != 0)
    config = nullptr;
  if (config != nullptr && config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
    for (int k = 0; k < setting.bNumEndpoints; ++k) {
      const libusb_endpoint_descriptor& ep = setting.endpoint[k];
      // The top bit of the address is the direction: 0x82 is IN, 0x02 is OUT.
      const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
      switch (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) {
        case LIBUSB_TRANSFER_TYPE_INTERRUPT:
          if (in) d->interrupt_in = ep.bEndpointAddress;
          break;
        case LIBUSB_TRANSFER_TYPE_BULK:
          if (in) {
            d->bulk_in = ep.bEndpointAddress;
          } else {
            d->bulk_out = ep.bEndpointAddress;
            if (ep.wMaxPacketSize > 0) d->bulk_out_size = ep.wMaxPacketSize;
          }
          break;
        default:
          break;
      }
    }
  }
  if (config != nullptr) libusb_free_config_descriptor(config);
  // 0 can mean not found, since address 0 belongs to the control endpoint.
  if (d->interrupt_in == 0 || d->bulk_in == 0 || d->bulk_out == 0) {
    libusb_unref_device(chosen);
    finish(usb_no_endpoints_text(d->node));
  }

  const int opened = libusb_open(chosen, &d->handle);
  libusb_unref_device(chosen);
  if (opened == LIBUSB_ERROR_ACCESS) finish(usb_permission_text(d->node));
  if (opened != 0) finish(usb_open_failed_text(d->node, libusb_strerror(static_cast<libusb_error>(opened))));

  // The kernel's garmin_gps driver binds to the unit when it is plugged in;
  // it is let go for the run and bound again when the interface is released.
  libusb_set_auto_detach_kernel_driver(d->handle, 1);
  // Asked before the claim, because the claim is what detaches the driver.
  if (libusb_kernel_driver_active(d->handle, 0) == 1) {
    std::fputs(usb_driver_detached_text(d->node).c_str(), error);
    std::fflush(error);
  }
  const int claimed = libusb_claim_interface(d->handle, 0);
  if (claimed == LIBUSB_ERROR_BUSY) finish(usb_busy_text(d->node));
  if (claimed == LIBUSB_ERROR_ACCESS) finish(usb_permission_text(d->node));
  if (claimed != 0) finish(usb_open_failed_text(d->node, libusb_strerror(static_cast<libusb_error>(claimed))));
  d->claimed = true;

  // Start Session until Session Started comes on the interrupt endpoint:
  // a unit just plugged in may miss the first ones.
  const std::vector<uint8_t> start = usb_packet_bytes(usb_layer_protocol, usb_id::start_session, nullptr, 0);
  bool started = false;
  // Each try sends once, then reads until a read fails or 250 ms bring nothing, passing over other
  // packets; 8 silent tries take about 2 seconds.
  for (int attempt = 0; attempt < session_tries && !started; ++attempt) {
    int sent = 0;
    const int r = libusb_bulk_transfer(d->handle, d->bulk_out, const_cast<uint8_t*>(start.data()),
                                       static_cast<int>(start.size()), &sent, send_timeout_ms);
    if (r == LIBUSB_ERROR_NO_DEVICE) break;
    for (;;) {
      int got = 0;
      const int rr = libusb_interrupt_transfer(d->handle, d->interrupt_in, d->buffer.data(), receive_size, &got,
                                               session_wait_ms);
      if (rr != 0) break;
      usb_header h;
      if (read_usb_header(d->buffer.data(), static_cast<std::size_t>(got), &h) && h.layer == usb_layer_protocol &&
          h.id == usb_id::session_started) {
        started = true;
        break;
      }
    }
  }
  if (!started) finish(usb_no_session_text(d->node));

  d->epoll = epoll_create1(EPOLL_CLOEXEC);
  // Descriptors libusb already has are added by hand, as the notifiers set below report only later
  // changes.
  if (const libusb_pollfd** fds = libusb_get_pollfds(d->context)) {
    for (const libusb_pollfd** p = fds; *p != nullptr; ++p) device::fd_added((*p)->fd, (*p)->events, d.get());
    libusb_free_pollfds(fds);
  }
  libusb_set_pollfd_notifiers(d->context, device::fd_added, device::fd_removed, d.get());
  d->transfer = libusb_alloc_transfer(0);
  if (d->transfer == nullptr) finish("\nOut of memory for a USB transfer\n");
  // The move leaves the object at its address, so the pointers already given to libusb stay good.
  device_ = std::move(d);
  device_->submit(false);
}

void usb_line::handle_events() {
  if (!device_ || device_->gone) return;
  // A zero timeout makes this a check: finished transfers get their done() call and nothing waits.
  timeval none{0, 0};
  libusb_handle_events_timeout_completed(device_->context, &none, nullptr);
}

// Blocks for up to 2 seconds a transfer. libusb handles events meanwhile, so done() may add to
// received_ before this returns.
bool usb_line::send(const packet& p) {
  if (!device_ || device_->gone) return false;
  // With a 64-byte endpoint, 12 header bytes and 52 of data make 64, so the empty transfer below
  // follows; 51 of data make 63 and need none.
  std::vector<uint8_t> whole = usb_packet_bytes(usb_layer_application, p.id, p.data.data(), p.size);
  int sent = 0;
  int r = libusb_bulk_transfer(device_->handle, device_->bulk_out, whole.data(), static_cast<int>(whole.size()),
                               &sent, send_timeout_ms);
  // A packet that fills its last USB packet exactly is ended by a
  // zero-length one.
  if (r == 0 && whole.size() % device_->bulk_out_size == 0)
    r = libusb_bulk_transfer(device_->handle, device_->bulk_out, whole.data(), 0, &sent, send_timeout_ms);
  // A timeout counts too: after one failed transfer nothing more is sent or read.
  if (r != 0) device_->gone = true;
  return r == 0;
}

// An epoll descriptor can itself be polled, and is readable when a descriptor in its set is ready.
int usb_line::wait_fd() const { return device_ && !device_->gone ? device_->epoll : -1; }

// Stays false while packets are queued, so what the unit sent before it went is still delivered.
bool usb_line::gone() const { return device_ && device_->gone && received_.empty(); }

void usb_line::restore(std::FILE* error) {
  if (device_) {
    if (device_->in_flight && !device_->gone) {
      // Cancelling is only a request: libusb holds the transfer until done() has run, so events
      // are handled for up to 20 turns of 50 ms, about a second.
      libusb_cancel_transfer(device_->transfer);
      for (int i = 0; i < 20 && device_->in_flight; ++i) {
        timeval slice{0, 50000};
        libusb_handle_events_timeout_completed(device_->context, &slice, nullptr);
      }
    }
    if (!device_->in_flight) {
      device_.reset();  // releases the interface (the kernel's driver comes back) and closes the device
    } else {
      device_.release();  // a transfer libusb still holds: leave it rather than free it under libusb
    }
  }
  std::fputs("\nProgram Terminated.\n\n", error);
  std::fflush(error);
}

}  // namespace zentrek

#endif

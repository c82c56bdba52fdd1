// usbsim: an emulated Garmin USB unit (vendor 0x091e, product 0x0003) that
// the real libusb talks to.  umockdev's testbed holds a hand-written device
// description (one interface: an interrupt IN, a bulk IN and a bulk OUT
// endpoint) and this program answers the usbdevfs ioctls of the program it
// runs, a URB at a time, as a unit would.  What the unit holds and how it
// answers the application packets is gpssim's receiver (tools/gpssim), fed
// the packets that come over USB; only the USB layer is this program's:
// Start Session and Session Started, Data Available on the interrupt
// endpoint, the bulk IN packets ended by a zero-length transfer, no
// acknowledgements.
//
//   usbsim [options] -- command args...
//
// The command runs under umockdev's preload library with the testbed's
// environment; usbsim ends with the command's exit status.
#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "fixture.h"
#include "unit_options.h"
#include "layouts.h"
#include "receiver.h"
#include "wire.h"

using namespace gpssim;

namespace {

const char usage_text[] =
    "usage: usbsim [options] -- command args...\n"
    "  --fixture FILE          unit contents (see tools/gpssim/fixtures/README.md)\n"
    "  --generate big|stuff    ready-made contents instead of a fixture\n"
    "  --profile NAME          play a unit of that profile\n"
    "  --record FILE           write every host packet, one line each\n"
    "  --upload-fixture FILE   write the records the host uploads as a fixture of raw lines\n"
    "  --no-unit               no Garmin unit on the bus\n"
    "  --ignore-starts N       leave the first N Start Session packets unanswered\n"
    "  --switch-each           Data Available and a zero-length end around every packet\n"
    "                          (a unit that switches between interrupt and bulk per packet)\n"
    "  --interrupt-only        send the application packets on the interrupt endpoint\n"
    "  --drop N                the N-th application packet the unit sends is lost\n"
    "  --lose-first-byte N     the N-th application packet comes without its first byte\n"
    "                          (as Forerunner 305 and Edge 205 units do now and then)\n"
    "  --stall-after N         send nothing more after N application packets\n"
    "  --vanish-after N        after N application packets the unit is gone (every request fails)\n"
    "  --pvt-interval MS, --pvt-repeat N, --pvt-on, --pvt-from-track, --pvt-deaf\n"
    "                          the live fixes, as gpssim takes them\n"
    "  --clock-set MODE        accept or keep (clock unchanged) a clock the host sends; refuse and\n"
    "                          ignore come to keep over USB, which has no NAK and no unanswered packet\n"
    "  --kernel-driver         the kernel's garmin_gps driver holds the interface at start\n"
    "  --deny-access           the device node is root's alone and the command runs as nobody\n"
    "                          (a system without the udev rule; usbsim must run as root)\n";

// The USB packet: layer, three reserved bytes, 16-bit id, two reserved, 32-bit size, data.
constexpr uint8_t layer_usb = 0;
constexpr uint8_t layer_application = 20;
constexpr uint16_t usb_data_available = 2;
constexpr uint16_t usb_start_session = 5;
constexpr uint16_t usb_session_started = 6;
constexpr uint32_t unit_id = 3456789012u;

constexpr uint8_t ep_interrupt_in = 0x83;
constexpr uint8_t ep_bulk_in = 0x81;
constexpr uint8_t ep_bulk_out = 0x02;

const char device_node[] = "/dev/bus/usb/001/002";

bytes usb_packet(uint8_t layer, uint16_t id, const bytes& data) {
  bytes b(12 + data.size(), 0);
  b[0] = layer;
  b[4] = static_cast<uint8_t>(id);
  b[5] = static_cast<uint8_t>(id >> 8);
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(data.begin(), data.end(), b.begin() + 12);
  return b;
}

struct options {
  unit_options unit;  // the unit played and the files recorded, as gpssim takes them
  bool no_unit = false, switch_each = false, interrupt_only = false, kernel_driver = false, deny_access = false;
  long ignore_starts = 0, drop = 0, lose_first_byte = 0, stall_after = 0, vanish_after = 0;
  std::vector<std::string> command;
};

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "usbsim: %s\n", text.c_str());
  std::exit(2);
}

long number(const std::string& flag, const std::string& text) {
  long v = 0;
  if (!parse_int(text, 0, 100000000, &v)) fail(flag + " takes a count");
  return v;
}

options parse_options(int argc, char** argv) {
  options o;
  read_options(argc, argv, o.unit, o.command, [&](const std::string& a, const std::function<std::string()>& value) {
    if (a == "--no-unit") o.no_unit = true;
    else if (a == "--switch-each") o.switch_each = true;
    else if (a == "--interrupt-only") o.interrupt_only = true;
    else if (a == "--kernel-driver") o.kernel_driver = true;
    else if (a == "--deny-access") o.deny_access = true;
    else if (a == "--ignore-starts") o.ignore_starts = number(a, value());
    else if (a == "--drop") o.drop = number(a, value());
    else if (a == "--lose-first-byte") o.lose_first_byte = number(a, value());
    else if (a == "--stall-after") o.stall_after = number(a, value());
    else if (a == "--vanish-after") o.vanish_after = number(a, value());
    else if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      std::exit(0);
    } else {
      fail("unknown option \"" + a + "\"\n" + usage_text);
    }
  }, fail);
  if (o.command.empty()) fail("no command to run (usbsim [options] -- command args...)");
  return o;
}

// One unit on the emulated bus: its receiver, the packets waiting for each
// IN endpoint, the URBs the host has submitted.  Touched only from the
// testbed's ioctl thread.
class usb_unit {
 public:
  usb_unit(const fixture& f, const options& o, FILE* record, FILE* upload)
      : rx_(f, fault_plan{}, record, upload), options_(o), record_(record) {}

  // The testbed's thread calls on_ioctl, the main thread tick (the
  // receiver's timers: the live fixes); one at a time.
  gboolean on_ioctl(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> hold(lock_);
    return answer(client);
  }
  void tick() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!rx_.has_deadline() || clock_type::now() < rx_.deadline()) return;
    rx_.on_timer(clock_type::now());
    drain_receiver();
  }

 private:
  gboolean answer(UMockdevIoctlClient* client);
  struct urb {
    UMockdevIoctlData* data;  // the struct, its buffer resolved
    int status = 0;
    int actual = 0;
  };

  void note(const std::string& line) {
    if (record_ == nullptr) return;
    std::fprintf(record_, "%s\n", line.c_str());
    std::fflush(record_);
  }
  void from_host(const uint8_t* p, std::size_t n);
  void drain_receiver();
  void unit_sends(const packet& p);
  bool fill(urb& u, usbdevfs_urb* s);
  gboolean submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  gboolean reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  gboolean discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

  receiver rx_;
  const options& options_;
  FILE* record_;
  frame_reader reader_;
  std::deque<bytes> interrupt_;  // whole packets for the interrupt endpoint
  std::deque<bytes> bulk_;       // transfers for the bulk endpoint (empty: the zero-length end)
  std::size_t bulk_offset_ = 0;  // bytes of bulk_.front() already taken
  std::deque<uint8_t> delivered_;  // ids of the application packets in bulk_/interrupt_, in order
  bool in_bulk_ = false;         // Data Available sent, the zero-length end not yet
  std::list<urb> pending_;       // IN URBs waiting for data
  std::list<urb> done_;          // URBs ready to reap
  long starts_seen_ = 0;
  long sent_ = 0;                // application packets the unit has sent
  bool gone_ = false;
  std::mutex lock_;
  bool driver_bound_ = false;
  bool driver_detached_ = false;  // by the host, to be bound again when it lets go
  bool started_ = false;

 public:
  void bind_driver(bool b) { driver_bound_ = b; }
};

void usb_unit::from_host(const uint8_t* p, std::size_t n) {
  if (n < 12) {
    note("usb_short size=" + std::to_string(n));
    return;
  }
  const uint8_t layer = p[0];
  const uint16_t id = static_cast<uint16_t>(p[4] | p[5] << 8);
  const uint32_t size = get_u32(p + 8);
  if (size != n - 12) {
    note("usb_size_mismatch header=" + std::to_string(size) + " transfer=" + std::to_string(n - 12));
    return;
  }
  if (layer == layer_usb) {
    if (id != usb_start_session) {
      note("usb_packet id=" + std::to_string(id));
      return;
    }
    if (starts_seen_++ < options_.ignore_starts) {
      note("start_session ignored");
      return;
    }
    note("start_session");
    started_ = true;
    bytes answer;
    put_u32(answer, unit_id);
    interrupt_.push_back(usb_packet(layer_usb, usb_session_started, answer));
    return;
  }
  if (layer != layer_application || id > 0xff || size > 255) {
    note("usb_packet layer=" + std::to_string(layer) + " id=" + std::to_string(id) + " size=" + std::to_string(size));
    return;
  }
  if (!started_) note("before_session");
  // A host that went back to the interrupt endpoint without reading the
  // zero-length end is told of the answer with a new Data Available.
  if (bulk_.empty()) in_bulk_ = false;
  // The application packet goes to the receiver as the frame it would have
  // come in over the serial line.
  packet host{static_cast<uint8_t>(id), bytes(p + 12, p + n)};
  for (uint8_t b : build_frame(host)) rx_.on_byte(b);
  drain_receiver();
}

// Takes what the receiver wrote: its ACKs and NAKs have no place on USB, its
// other packets go to the host.
void usb_unit::drain_receiver() {
  std::deque<output_item>& out = rx_.output();
  while (!out.empty()) {
    const output_item item = out.front();
    out.pop_front();
    for (uint8_t b : item.data) {
      frame_reader::frame f;
      if (!reader_.feed(b, &f) || !f.good) continue;
      if (f.pkt.id == pid_ack || f.pkt.id == pid_nak) continue;
      unit_sends(f.pkt);
    }
  }
}

void usb_unit::unit_sends(const packet& p) {
  ++sent_;
  if (options_.stall_after > 0 && sent_ > options_.stall_after) {
    note("stalled");
    return;
  }
  if (options_.drop == sent_) {
    note("dropped packet " + std::to_string(sent_));
    return;
  }
  bytes whole = usb_packet(layer_application, p.id, p.data);
  if (options_.lose_first_byte == sent_) {
    note("lost first byte of packet " + std::to_string(sent_));
    whole.erase(whole.begin());
  }
  delivered_.push_back(p.id);
  if (options_.interrupt_only) {
    interrupt_.push_back(whole);
    return;
  }
  if (!in_bulk_) {
    interrupt_.push_back(usb_packet(layer_usb, usb_data_available, {}));
    in_bulk_ = true;
  }
  bulk_.push_back(whole);
  if (options_.switch_each) {
    bulk_.push_back({});
    in_bulk_ = false;
  }
}

// Gives the IN URB what its endpoint has; false when it has nothing yet.
bool usb_unit::fill(urb& u, usbdevfs_urb* s) {
  auto* buffer = static_cast<uint8_t*>(s->buffer);
  const std::size_t room = static_cast<std::size_t>(s->buffer_length);
  if (s->endpoint == ep_interrupt_in) {
    if (interrupt_.empty()) return false;
    const bytes p = interrupt_.front();
    interrupt_.pop_front();
    const std::size_t n = std::min(room, p.size());
    std::memcpy(buffer, p.data(), n);
    u.actual = static_cast<int>(n);
    if (p[0] == layer_application && !delivered_.empty()) {
      const uint8_t id = delivered_.front();
      delivered_.pop_front();
      rx_.on_delivered(id);
      drain_receiver();
    }
    return true;
  }
  if (s->endpoint != ep_bulk_in) return false;
  if (bulk_.empty()) {
    // Nothing (more) to say: the zero-length transfer sends the host back
    // to the interrupt endpoint.
    in_bulk_ = false;
    u.actual = 0;
    return true;
  }
  bytes& p = bulk_.front();
  const std::size_t n = std::min(room, p.size() - bulk_offset_);
  if (n > 0) std::memcpy(buffer, p.data() + bulk_offset_, n);
  bulk_offset_ += n;
  u.actual = static_cast<int>(n);
  if (bulk_offset_ < p.size()) return true;
  const bool was_packet = !p.empty();
  bulk_.pop_front();
  bulk_offset_ = 0;
  if (was_packet && !delivered_.empty()) {
    const uint8_t id = delivered_.front();
    delivered_.pop_front();
    rx_.on_delivered(id);
    drain_receiver();
  }
  return true;
}

gboolean usb_unit::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  auto* s = reinterpret_cast<usbdevfs_urb*>(data->data);
  UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(data, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                          static_cast<gsize>(s->buffer_length), nullptr);
  if (buffer != nullptr) umockdev_ioctl_data_unref(buffer);  // kept alive by data
  if (gone_) {
    umockdev_ioctl_data_unref(data);
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  urb u{data};
  if (s->endpoint == ep_bulk_out) {
    from_host(static_cast<const uint8_t*>(s->buffer), static_cast<std::size_t>(s->buffer_length));
    u.actual = s->buffer_length;
    done_.push_back(u);
  } else if (s->type == USBDEVFS_URB_TYPE_CONTROL) {
    u.actual = 0;
    done_.push_back(u);
  } else {
    pending_.push_back(u);
  }
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

gboolean usb_unit::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  if (options_.vanish_after > 0 && sent_ >= options_.vanish_after && !gone_) {
    gone_ = true;
    note("vanished");
    // Every URB in flight ends as on a unit pulled out.
    for (urb& u : pending_) {
      u.status = -ENODEV;
      u.actual = 0;
      done_.push_back(u);
    }
    pending_.clear();
  }
  if (done_.empty()) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      auto* s = reinterpret_cast<usbdevfs_urb*>(it->data->data);
      if (fill(*it, s)) {
        done_.push_back(*it);
        pending_.erase(it);
        break;
      }
    }
  }
  if (done_.empty()) {
    umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
    return TRUE;
  }
  urb u = done_.front();
  done_.pop_front();
  auto* s = reinterpret_cast<usbdevfs_urb*>(u.data->data);
  s->status = u.status;
  s->actual_length = u.actual;
  UMockdevIoctlData* where = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
  umockdev_ioctl_data_set_ptr(where, 0, u.data);
  umockdev_ioctl_data_unref(where);
  umockdev_ioctl_data_unref(u.data);
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

gboolean usb_unit::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->data->client_addr != address) continue;
    it->status = -ENOENT;
    it->actual = 0;
    done_.push_back(*it);
    pending_.erase(it);
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }
  umockdev_ioctl_client_complete(client, -1, EINVAL);
  return TRUE;
}

gboolean usb_unit::answer(UMockdevIoctlClient* client) {
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
      *reinterpret_cast<guint32*>(d->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                             USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      umockdev_ioctl_data_unref(d);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_GETDRIVER: {
      UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
      auto* g = reinterpret_cast<usbdevfs_getdriver*>(d->data);
      if (driver_bound_ && g->interface == 0) {
        std::snprintf(g->driver, sizeof g->driver, "garmin_gps");
        umockdev_ioctl_client_complete(client, 0, 0);
      } else {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
      }
      umockdev_ioctl_data_unref(d);
      return TRUE;
    }
    case USBDEVFS_DISCONNECT_CLAIM:
      if (driver_bound_) note("kernel_driver_detached");
      driver_detached_ = driver_detached_ || driver_bound_;
      driver_bound_ = false;
      note("claim");
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_IOCTL: {
      UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
      const auto* c = reinterpret_cast<const usbdevfs_ioctl*>(d->data);
      if (c->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (driver_bound_) note("kernel_driver_detached");
        driver_detached_ = driver_detached_ || driver_bound_;
        driver_bound_ = false;
        umockdev_ioctl_client_complete(client, 0, 0);
      } else if (c->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        if (driver_detached_) note("kernel_driver_attached");
        driver_bound_ = driver_detached_;
        driver_detached_ = false;
        umockdev_ioctl_client_complete(client, 0, 0);
      } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
      }
      umockdev_ioctl_data_unref(d);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
      if (driver_bound_) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return TRUE;
      }
      note("claim");
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
      note("release");
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
      umockdev_ioctl_client_complete(client, gone_ ? -1 : 0, gone_ ? ENODEV : 0);
      return TRUE;
    case USBDEVFS_SUBMITURB:
      return submit(client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      return reap(client, arg);
    case USBDEVFS_DISCARDURB:
      return discard(client, arg);
    default:
      return FALSE;
  }
}

gboolean handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer unit) {
  return static_cast<usb_unit*>(unit)->on_ioctl(client);
}

// The device: 091e:0003, vendor-specific class, one configuration with one
// interface of three endpoints, the interrupt one first (a host must find
// them by type, not by place or number).
const char device_description[] =
    "P: /devices/pci0000:00/usb1/1-1\n"
    "N: bus/usb/001/002\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=002\n"
    "E: DEVNAME=/dev/bus/usb/001/002\n"
    "E: PRODUCT=91e/3/100\n"
    "A: bConfigurationValue=1\\n\n"
    "A: busnum=1\\n\n"
    "A: devnum=2\\n\n"
    "A: speed=12\\n\n"
    "A: idVendor=091e\\n\n"
    "A: idProduct=0003\\n\n"
    "H: descriptors="
    "12011001ffffff401e09030000010000000109022700010100c032"
    "0904000003ffffff00"
    "07058303400001"
    "07058102400000"
    "07050202400000\n";

volatile pid_t command_pid = -1;

void pass_on(int sig) {
  if (command_pid > 0) kill(command_pid, sig);
}

}  // namespace

int main(int argc, char** argv) {
  options o = parse_options(argc, argv);
  fixture fx;
  std::string error;
  if (!make_unit_fixture(o.unit, &fx, error)) fail(error);
  // A unit on USB is one of the newer ones: like a profile's unit it always
  // answers a request for its position or clock (GPSBabel asks for both).
  if (fx.profile_name.empty()) fx.profile_name = "usb";
  FILE* record = nullptr;
  FILE* upload = nullptr;
  if (!open_unit_files(o.unit, &record, &upload, error)) fail(error);

  // The testbed puts its directory in this process's environment
  // (UMOCKDEV_DIR), which the command inherits.
  UMockdevTestbed* testbed = umockdev_testbed_new();
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  usb_unit unit(fx, o, record, upload);
  unit.bind_driver(o.kernel_driver);
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(handle_ioctl), &unit);
  if (!o.no_unit) {
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, device_node, handler, &error))
      fail(std::string("cannot attach the ioctl handler: ") + (error ? error->message : "?"));
    if (!umockdev_testbed_add_from_string(testbed, device_description, &error))
      fail(std::string("cannot add the device: ") + (error ? error->message : "?"));
  }

  if (o.deny_access) {
    if (geteuid() != 0) fail("--deny-access needs root (the command runs as nobody)");
    // The testbed open to all (the preload makes its sockets there), its
    // device node root's alone.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string node = std::string(root) + device_node;
    const std::string socket = std::string(root) + "/ioctl" + device_node;
    const std::string fallback = std::string(root) + "/ioctl/_default";
    if (chmod(root, 01777) != 0 || chmod(node.c_str(), 0600) != 0) fail("cannot set the testbed's modes");
    chmod(socket.c_str(), 0777);
    chmod(fallback.c_str(), 0777);
    g_free(root);
  }

  std::string preload = "libumockdev-preload.so.0";
  if (const char* earlier = std::getenv("LD_PRELOAD"); earlier != nullptr && *earlier != '\0')
    preload += std::string(":") + earlier;
  const pid_t child = fork();
  if (child < 0) fail("cannot fork");
  if (child == 0) {
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // A command built with AddressSanitizer wants its runtime first of all
    // libraries; the preload library comes before it, harmlessly.
    std::string asan = "verify_asan_link_order=0";
    if (const char* earlier = std::getenv("ASAN_OPTIONS"); earlier != nullptr && *earlier != '\0')
      asan = std::string(earlier) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    if (o.deny_access && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> args;
    for (std::string& a : o.command) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "usbsim: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // A signal to usbsim goes on to the command; usbsim waits for it.
  command_pid = child;
  struct sigaction pass{};
  pass.sa_handler = pass_on;
  sigemptyset(&pass.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &pass, nullptr);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    unit.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!o.no_unit) umockdev_testbed_detach_ioctl(testbed, device_node, nullptr);
  g_object_unref(handler);
  g_object_unref(testbed);
  if (record != nullptr) std::fclose(record);
  if (upload != nullptr) std::fclose(upload);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

// The USB packet, the packets the USB line hands to the link, the port
// names of -Susb:, and the messages of the USB line, each compared byte for
// byte.  The packet layouts are those of the Garmin Device Interface
// Specification's USB chapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb/usb_line.h"
#include "usb/usb_packet.h"

namespace zentrek {
namespace {

using bytes = std::vector<uint8_t>;

TEST(UsbPacket, HeaderIsLayerReservedIdReservedSizeLittleEndian) {
  const uint8_t data[] = {0x0A, 0x00};
  // An application packet of id 10 (a command) with its two data bytes.
  EXPECT_EQ(usb_packet_bytes(usb_layer_application, 10, data, 2),
            (bytes{20, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 0x0A, 0x00}));
  EXPECT_EQ(usb_packet_bytes(usb_layer_protocol, usb_id::start_session, nullptr, 0),
            (bytes{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(UsbPacket, HeaderIsReadOnlyWhenItsSizeMatchesTheBytes) {
  struct row {
    const char* legend;
    bytes packet;
    bool good;
    uint8_t layer;
    uint16_t id;
    uint32_t size;
  };
  const row rows[] = {
      {"Session Started with the unit ID", {0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}, true, 0, 6, 4},
      {"Data Available", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, true, 0, 2, 0},
      {"a 16-bit id", {20, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0}, true, 20, 0x1234, 0},
      {"size says more than came", {20, 0, 0, 0, 0xFF, 0, 0, 0, 5, 0, 0, 0, 1}, false, 0, 0, 0},
      {"shorter than a header", {20, 0, 0, 0, 0xFF}, false, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    usb_header h;
    ASSERT_EQ(read_usb_header(r.packet.data(), r.packet.size(), &h), r.good);
    if (!r.good) continue;
    EXPECT_EQ(h.layer, r.layer);
    EXPECT_EQ(h.id, r.id);
    EXPECT_EQ(h.size, r.size);
  }
}

// A Forerunner 305 or Edge 205 now and then loses a packet's first byte
// (GPSBabel's jeeps/gpsusbread.cc): the header then shows shifted.
TEST(UsbPacket, APacketThatLostItsLayerByteIsMendedAndNoOtherIsTouched) {
  EXPECT_TRUE(loses_first_byte(484));
  EXPECT_TRUE(loses_first_byte(450));
  EXPECT_FALSE(loses_first_byte(694));
  struct row {
    const char* legend;
    bytes received;
    bool mended;
  };
  const row rows[] = {
      {"track point, first byte lost", {0, 0, 0, 0x22, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD}, true},
      {"track point whole", {20, 0, 0, 0, 0x22, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD}, false},
      {"Data Available whole", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, false},
      {"Session Started whole", {0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.legend);
    bytes p = r.received;
    EXPECT_EQ(restore_lost_first_byte(p), r.mended);
    if (r.mended) {
      EXPECT_EQ(p, (bytes{20, 0, 0, 0, 0x22, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD}));
    } else {
      EXPECT_EQ(p, r.received);
    }
  }
}

TEST(UsbPort, UsbAndANumberNameAUnit) {
  struct row {
    const char* port;
    int index;
  };
  const row rows[] = {{"usb:", 0}, {"usb:0", 0}, {"USB:1", 1}, {"Usb:12", 12}, {"usb:x", -2},
                      {"usb:1a", -2}, {"usb:9999", -2}, {"/dev/ttyUSB0", -1}, {"usb", -1}, {"usbx:", -1}};
  for (const row& r : rows) EXPECT_EQ(usb_unit_index(r.port), r.index) << r.port;
}

TEST(UsbMessages, NameTheDeviceAndTheFix) {
  EXPECT_EQ(usb_permission_text("/dev/bus/usb/003/007"),
            "\nCannot open the Garmin USB unit at /dev/bus/usb/003/007: permission denied\n"
            "Your user may not use the device: install zentrek's udev rule (cmake --install puts\n"
            "60-zentrek-garmin.rules in /usr/lib/udev/rules.d), then unplug the unit and plug it in again;\n"
            "or let the kernel's garmin_gps driver have it and use -S/dev/ttyUSB0.\n");
  EXPECT_EQ(usb_driver_detached_text("/dev/bus/usb/003/007"),
            "The kernel's driver (garmin_gps) holds the Garmin USB unit at /dev/bus/usb/003/007; zentrek detaches it "
            "for this run and gives it back at the end\n");
  EXPECT_EQ(usb_no_unit_text(0, 0),
            "\nNo Garmin USB unit (091e:0003) is connected: is it switched on and plugged in?\n");
  EXPECT_EQ(usb_no_unit_text(2, 1), "\nThere is no Garmin USB unit usb:2: the one unit connected is usb:0\n");
  EXPECT_EQ(usb_no_unit_text(3, 2), "\nThere is no Garmin USB unit usb:3: the units connected are usb:0 to usb:1\n");
  EXPECT_EQ(usb_busy_text("/dev/bus/usb/003/007"),
            "\nThe Garmin USB unit at /dev/bus/usb/003/007 is in use by another program or driver\n");
  EXPECT_EQ(usb_no_session_text("/dev/bus/usb/003/007"),
            "\nThe Garmin USB unit at /dev/bus/usb/003/007 does not answer Start Session: is it switched on?\n");
}

// The line hands each application packet to the link as it came (no frame,
// no checksum), passes over what the link's packets cannot hold, and
// follows Data Available and the zero-length end between the endpoints.
TEST(UsbLine, ApplicationPacketsAreKeptAsTheyCameAndSwitchTheEndpoint) {
  usb_line line(0);
  const bytes available = {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(line.take_packet(available, false)) << "Data Available: read the bulk endpoint";
  // Records (id 27), 2 bytes: 6 records to come.
  const bytes records = {20, 0, 0, 0, 27, 0, 0, 0, 2, 0, 0, 0, 0x06, 0x00};
  EXPECT_TRUE(line.take_packet(records, true)) << "the bulk endpoint until its end";
  // An application packet of id 0x1234: no packet of the link's.
  EXPECT_TRUE(line.take_packet({20, 0, 0, 0, 0x34, 0x12, 0, 0, 1, 0, 0, 0, 0x10}, true)) << "passed over";
  EXPECT_FALSE(line.take_packet({}, true)) << "the zero-length end: back to the interrupt endpoint";
  // A waypoint packet (id 35) whose one data byte is 0x10: no doubling.
  EXPECT_FALSE(line.take_packet({20, 0, 0, 0, 35, 0, 0, 0, 1, 0, 0, 0, 0x10}, false))
      << "an application packet on the interrupt endpoint";
  ASSERT_EQ(line.received().size(), 2u);
  const packet& first = line.received()[0];
  EXPECT_EQ(first.id, 27);
  EXPECT_EQ(first.size, 2);
  EXPECT_EQ(bytes(first.data.begin(), first.data.begin() + first.size), (bytes{0x06, 0x00}));
  const packet& second = line.received()[1];
  EXPECT_EQ(second.id, 35);
  EXPECT_EQ(second.size, 1);
  EXPECT_EQ(second.data[0], 0x10);
  EXPECT_FALSE(line.acknowledged()) << "USB delivers or fails: no ACK or NAK";
}

}  // namespace
}  // namespace zentrek

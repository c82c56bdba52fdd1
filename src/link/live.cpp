#include "link/live.h"

#include <cstdio>
#include <string>

#include "ground/console.h"
#include "ground/ending.h"
#include "layouts/codecs.h"
#include "link/garmin_link.h"
#include "link/packet.h"
#include "link/transfer.h"

namespace zentrek {

namespace {

// How long the unit has to acknowledge the command that stops its fixes.
constexpr long stop_wait_us = 1000000;

// The receiver is told to stop.  After a key, which is taken, its answer
// is waited for a short time; after a signal it is not waited for.
void stop_fixes(garmin_link& link) {
  console& keyboard = link.keyboard();
  const bool signalled = keyboard.interrupted();
  if (!signalled && keyboard.key_waiting()) keyboard.read_key();
  link.send_packet(two_byte_packet(packet_id::command, command::stop_pvt));
  // Over USB the command delivered is done: no acknowledgement comes.
  if (signalled || !link.acknowledged()) return;
  const int64_t give_up = keyboard.milliseconds() + stop_wait_us / 1000;
  while (keyboard.milliseconds() < give_up) {
    if (!link.packet_arrives_within(stop_wait_us)) return;
    if (link.read_packet() < 0) return;
    const uint8_t id = link.received().id;
    if (id == packet_id::ack || id == packet_id::nak) return;
    if (is_live_packet(id)) link.send_ack(id);
  }
}

}  // namespace

void run_live(garmin_link& link, record_sink& product_sink, live_sink& sink) {
  request_product_and_array(link, product_sink);
  const layouts::unit_layouts& unit = link.protocols().layouts();
  if (!unit.pvt_protocol) finish("\nThis receiver announces no live fixes (A800); -L cannot be used with it\n");
  if (!unit.pvt) {
    const std::optional<std::string> name = layouts::unknown_for(unit, layouts::data_kind::pvt);
    finish("\nThis receiver sends its live fixes as " + name.value_or("an unnamed layout") +
           ", which zentrek cannot read\n");
  }
  sink.started();
  send_command(link, command::start_pvt);

  link.keys_end_run(false);
  bool short_fix_named = false;
  bool lost = false;  // the sink could not write a fix
  while (!lost) {
    if (link.read_packet() < 0) {
      if (link.keyboard().key_waiting()) break;
      continue;  // the operator was prompted: the wait goes on
    }
    if (link.check_received() != 0) {
      link.send_nak(link.received().id);
      continue;
    }
    const packet& record = link.received();
    const uint8_t id = record.id;
    const layouts::byte_view data(record.data.data(), record.size);
    switch (id) {
      case packet_id::pvt: {
        link.send_ack(id);
        const layouts::decoded<model::pvt_fix> fix = layouts::decode_pvt(*unit.pvt, data);
        if (!fix.sound()) {
          // A fix cut short says nothing sure: it is passed over.
          if (!short_fix_named)
            std::fprintf(link.error(), "A live fix of the wrong length was passed over (and any more like it)\n");
          short_fix_named = true;
          continue;
        }
        if (!sink.fix(fix.record)) {
          lost = true;
          break;
        }
        break;
      }
      case packet_id::satellites: {
        link.send_ack(id);
        sink.satellites(layouts::decode_satellites(data).record);
        break;
      }
      case packet_id::protocol_array:
        link.take_protocol_array();
        break;
      case packet_id::ack:
      case packet_id::nak:
        break;
      default:
        link.send_ack(id);
        break;
    }
  }
  stop_fixes(link);
  link.keys_end_run(true);
}

}  // namespace zentrek

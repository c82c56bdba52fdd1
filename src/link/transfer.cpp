#include "link/transfer.h"

#include <cstdio>
#include <string>

#include "ground/console.h"
#include "link/classic_records.h"
#include "link/garmin_link.h"
#include "link/packet.h"
#include "link/protocols.h"
#include "link/unit_records.h"

namespace zentrek {

namespace {

// How long the program listens, after product data, for a protocol array
// before it sends its next request.
constexpr long protocol_array_wait_us = 300000;

received_record record_of(const garmin_link& link, int stored) {
  return {link.buffer().data() + 1, link.buffer().data() + stored};
}

bool is_unit_record(uint8_t id) {
  switch (id) {
    case packet_id::waypoint:
    case packet_id::route_header:
    case packet_id::route_waypoint:
    case packet_id::route_link:
    case packet_id::track_header:
    case packet_id::track_point:
    case packet_id::proximity_waypoint:
      return true;
    default:
      return false;
  }
}

record_kind kind_of(uint8_t id) {
  switch (id) {
    case packet_id::route_header:
    case packet_id::route_waypoint:
    case packet_id::route_link: return record_kind::routes;
    case packet_id::track_header:
    case packet_id::track_point: return record_kind::track;
    case packet_id::proximity_waypoint: return record_kind::proximity;
    default: return record_kind::waypoints;
  }
}

// Dispatches one good frame.  Returns true when it ends the transfer.
bool dispatch(garmin_link& link, int stored, download_sink& sink) {
  const receive_buffer& buffer = link.buffer();
  const uint8_t id = buffer[1];
  const received_record record = record_of(link, stored);
  const receiver_protocols& protocols = link.protocols();
  if (is_unit_record(id)) {
    if (!protocols.refused(kind_of(id)) && !take_unit_record(link, id, record, sink))
      std::fprintf(link.error(), "Unknow type 0x%0x\n", id);
    link.send_ack(id);
    return false;
  }
  switch (id) {
    case packet_id::xfer_complete:
      if (stored > 3 && buffer[3] == command::routes && !protocols.refused(record_kind::routes)) sink.routes_end();
      return true;
    case packet_id::date_time:
      sink.clock(decode_d600(record));
      link.send_ack(id);
      return true;
    case packet_id::position: {
      model::position_fix fix = decode_d700(record);
      fix.received_at = link.keyboard().clock();
      sink.position(fix);
      send_command(link, command::position);
      return false;
    }
    case packet_id::records:
    case packet_id::almanac:
    case packet_id::product_request:
      link.send_ack(id);
      return false;
    case packet_id::version:
      sink.version(decode_version(record));
      return false;
    case packet_id::product_data: {
      const model::product_record product = decode_product(record);
      link.protocols().note_product(product.product_id, product.software_version);
      sink.product(product);
      return true;
    }
    case packet_id::protocol_array:
      // already checked; read and acknowledged like every record
      link.take_protocol_array(static_cast<std::size_t>(stored));
      return false;
    case 0x00:
    case 0x01:
    case packet_id::ack:
    case packet_id::command:
    case 0x0D:
    case packet_id::nak:
    case 0x1A:
    case 0x1C:
      return false;
    default:
      std::fprintf(link.error(), "Unknow type 0x%0x\n", id);
      return false;
  }
}

// Reads one frame and dispatches it; -1 after a prompt, else 1 when the
// transfer ended and 0 when it goes on.
int receive_one(garmin_link& link, download_sink& sink) {
  const int stored = link.read_frame();
  if (stored < 0) return -1;
  if (link.check_received(static_cast<std::size_t>(stored)) != 0) {
    link.send_nak(link.buffer()[1]);
    sink.bad_frame();
    return 0;
  }
  return dispatch(link, stored, sink) ? 1 : 0;
}

// After product data a receiver may send its protocol array unasked; it is
// read here, before the next request, so that it cannot be taken for that
// request's answer.  A receiver that sends nothing costs one short wait.
void await_protocol_array(garmin_link& link, download_sink& sink) {
  const bool had_array = link.protocols().seen();
  while (!(link.protocols().seen() && !had_array) && link.byte_arrives_within(protocol_array_wait_us)) {
    if (receive_one(link, sink) < 0) return;
  }
}

void receive_product(garmin_link& link, download_sink& sink) {
  receive_transfer(link, sink);
  await_protocol_array(link, sink);
}

// Sends command for a download letter and receives its transfer, unless the
// receiver named a layout for the kind that cannot be read.
void download_kind(garmin_link& link, uint16_t number, record_kind kind, download_sink& sink) {
  const std::string layout = link.protocols().refused_layout(kind);
  if (!layout.empty()) {
    const char* name = kind_name(kind);
    std::fprintf(link.error(), "This receiver sends %s as %s, which zentrek cannot read; %s not downloaded\n", name,
                 layout.c_str(), name);
    link.mark_incomplete();
    return;
  }
  send_command(link, number);
  receive_transfer(link, sink);
}

}  // namespace

void request_product(garmin_link& link) {
  packet p;
  p.id = packet_id::product_request;
  p.size = 0;
  link.send_acked(p);
}

void send_command(garmin_link& link, uint16_t number) {
  link.send_acked(two_byte_packet(packet_id::command, number));
}

void receive_transfer(garmin_link& link, download_sink& sink) {
  for (;;) {
    if (receive_one(link, sink) == 1) return;
  }
}

void run_transfer(garmin_link& link, const transfer_request& request, download_sink& sink,
                  const std::function<void(garmin_link&)>& upload) {
  request_product(link);
  receive_product(link, sink);

  const uint16_t wanted = request.download_set;
  if (wanted & download::proximity) download_kind(link, command::proximity, record_kind::proximity, sink);
  if (wanted & download::product) {
    request_product(link);
    receive_product(link, sink);
  }
  if (wanted & download::routes) download_kind(link, command::routes, record_kind::routes, sink);
  if (wanted & download::clock) {
    send_command(link, command::date_time);
    receive_transfer(link, sink);
  }
  if (wanted & download::track) download_kind(link, command::track, record_kind::track, sink);
  if (wanted & download::waypoints) download_kind(link, command::waypoints, record_kind::waypoints, sink);

  if (upload) upload(link);

  if (request.turn_off) send_command(link, command::power_off);
}

}  // namespace zentrek

#include "link/transfer.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "datum/datum_line.h"
#include "driver/files.h"
#include "driver/finish.h"
#include "driver/settings.h"
#include "input/line_reader.h"
#include "input/routes.h"
#include "link/frame.h"
#include "link/packet.h"
#include "link/protocols.h"
#include "records/record_writers.h"
#include "records/upload.h"

namespace zentrek {

namespace {

// How long the program listens, after product data, for a protocol array
// before it sends its next request.
constexpr long protocol_array_wait_us = 300000;

// The kinds of the download letters, and the upload lines of each kind.
struct kind_lines {
  record_kind kind;
  char prefix[4];  // "W  " ...
};
constexpr kind_lines upload_kinds[] = {
    {record_kind::waypoints, "W  "},
    {record_kind::routes, "R  "},
    {record_kind::proximity, "P  "},
    {record_kind::track, "T  "},
};

bool refused(record_kind kind) { return !refused_layout(kind).empty(); }

received_record record_of(const receive_buffer& buffer, int stored) {
  return {buffer.data() + 1, buffer.data() + stored};
}

// Dispatches one good frame.  Returns true when it ends the transfer.
bool dispatch(const receive_buffer& buffer, int stored) {
  const uint8_t id = buffer[1];
  const received_record record = record_of(buffer, stored);
  const int datum = settings().display_datum;
  switch (id) {
    case packet_id::xfer_complete:
      if (stored > 3 && buffer[3] == command::routes && !refused(record_kind::routes)) write_route_end();
      return true;
    case packet_id::date_time:
      write_clock_line(record);
      send_ack(id);
      return true;
    case packet_id::position:
      write_position_line(record);
      send_command(command::position);
      return false;
    case packet_id::proximity_waypoint:
      if (!refused(record_kind::proximity)) write_proximity_pair(record, datum);
      send_ack(id);
      return false;
    case packet_id::records:
    case packet_id::almanac:
    case packet_id::product_request:
      send_ack(id);
      return false;
    case packet_id::route_header:
      if (!refused(record_kind::routes)) write_route_header(record);
      send_ack(id);
      return false;
    case packet_id::route_waypoint:
      if (!refused(record_kind::routes)) write_waypoint_line(record, datum);
      send_ack(id);
      return false;
    case packet_id::version:
      write_version_line(record);
      return false;
    case packet_id::track_point:
      if (!refused(record_kind::track)) write_track_line(record, datum);
      send_ack(id);
      return false;
    case packet_id::waypoint:
      if (!refused(record_kind::waypoints)) write_waypoint_line(record, datum);
      send_ack(id);
      return false;
    case packet_id::product_data:
      write_product_line(record);
      return true;
    case packet_id::protocol_array:
      // already checked; read and acknowledged like every record
      take_protocol_array(buffer, static_cast<std::size_t>(stored));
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
      std::fprintf(settings().error, "Unknow type 0x%0x\n", id);
      return false;
  }
}

// Reads one frame and dispatches it; -1 after a prompt, else 1 when the
// transfer ended and 0 when it goes on.
int receive_one() {
  receive_buffer& buffer = *settings().buffer;
  const int stored = read_frame(buffer);
  if (stored < 0) return -1;
  if (check_frame(buffer, static_cast<std::size_t>(stored)) != 0) {
    send_nak(buffer[1]);
    std::fputc('\n', settings().output);
    return 0;
  }
  return dispatch(buffer, stored) ? 1 : 0;
}

// After product data a receiver may send its protocol array unasked; it is
// read here, before the next request, so that it cannot be taken for that
// request's answer.  A receiver that sends nothing costs one short wait.
void await_protocol_array() {
  const bool had_array = protocol_array_seen();
  while (!(protocol_array_seen() && !had_array) && byte_arrives_within(protocol_array_wait_us)) {
    if (receive_one() < 0) return;
  }
}

void receive_product() {
  receive_transfer();
  await_protocol_array();
}

// Sends command for a download letter and receives its transfer, unless the
// receiver named a layout for the kind that the writers cannot read.
void download_kind(uint16_t number, record_kind kind) {
  const std::string layout = refused_layout(kind);
  if (!layout.empty()) {
    const char* name = kind_name(kind);
    std::fprintf(settings().error, "This receiver sends %s as %s, which zentrek cannot read; %s not downloaded\n",
                 name, layout.c_str(), name);
    settings().incomplete = true;
    return;
  }
  send_command(number);
  receive_transfer();
}

// Before the first upload pass sends anything: when the file holds lines of
// a kind the receiver takes in a layout that cannot be written, nothing is
// uploaded.  The input stream is put back where it was.
void refuse_unwritable_upload() {
  bool any = false;
  for (const kind_lines& k : upload_kinds) any = any || refused(k.kind);
  if (!any) return;
  FILE* in = settings().input;
  const long start = std::ftell(in);
  bool present[std::size(upload_kinds)] = {};
  text_line line;
  while (read_line(in, line)) {
    for (std::size_t i = 0; i < std::size(upload_kinds); ++i) {
      if (line_has_prefix(line, upload_kinds[i].prefix)) present[i] = true;
    }
  }
  std::clearerr(in);
  std::fseek(in, start, SEEK_SET);
  std::string refusal;
  for (std::size_t i = 0; i < std::size(upload_kinds); ++i) {
    if (!present[i] || !refused(upload_kinds[i].kind)) continue;
    refusal += "This receiver takes ";
    refusal += kind_name(upload_kinds[i].kind);
    refusal += " as " + refused_layout(upload_kinds[i].kind) + ", which zentrek cannot write; nothing uploaded\n";
  }
  if (!refusal.empty()) finish(refusal);
}

}  // namespace

void request_product() {
  packet p;
  p.id = packet_id::product_request;
  p.size = 0;
  send_acked(p);
}

void send_command(uint16_t number) {
  packet p;
  p.id = packet_id::command;
  p.size = 2;
  p.data[0] = static_cast<uint8_t>(number & 0xFF);
  p.data[1] = static_cast<uint8_t>(number >> 8);
  send_acked(p);
}

void receive_transfer() {
  for (;;) {
    if (receive_one() == 1) return;
  }
}

void run_transfer() {
  reset_receiver_protocols();
  program_settings& s = settings();
  request_product();
  receive_product();

  const uint16_t wanted = s.download_set;
  if (wanted & download::proximity) download_kind(command::proximity, record_kind::proximity);
  if (wanted & download::product) {
    request_product();
    receive_product();
  }
  if (wanted & download::routes) download_kind(command::routes, record_kind::routes);
  if (wanted & download::clock) {
    send_command(command::date_time);
    receive_transfer();
  }
  if (wanted & download::track) download_kind(command::track, record_kind::track);
  if (wanted & download::waypoints) download_kind(command::waypoints, record_kind::waypoints);

  if (s.upload) {
    open_input_file(s.file_names[0]);
    refuse_unwritable_upload();
    read_file_datum();
    write_datum_line(s.display_datum);
    upload_waypoints();
    upload_routes();
    upload_proximity();
    upload_tracks();
    std::fputs("Upload done", s.error);
  }

  if (s.turn_off) send_command(command::power_off);
}

}  // namespace zentrek

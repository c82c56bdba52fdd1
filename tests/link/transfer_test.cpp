// The acknowledged send, the dispatcher and the run of a transfer, against a
// scripted receiver.  Expected lines are worked out from the line layouts:
// latitude 0x20000000 semicircles is 45 degrees (N45 00.0000), longitude
// -0x10000000 is -22.5 degrees (W022 30.0000), receiver time 0 is Sun Dec 31
// 00:00:00 1989 and 86400 is Mon Jan 01 00:00:00 1990.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/writer.h"
#include "link/frame.h"
#include "link/garmin_link.h"
#include "link/garmin_peer.h"
#include "link/sample_records.h"
#include "link/packet.h"
#include "link/protocols.h"
#include "link/transfer.h"
#include "modes/modes.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::bytes;
using testing::join;
using testing::text_bytes;
using testing::wire;
using testing::pad;
using testing::waypoint_data;
using testing::waypoint_line;
using testing::track_data;
using testing::track_line;

// D600: 5 February 1997 09:03:07
const bytes clock_data = {0x02, 0x05, 0xCD, 0x07, 0x09, 0x00, 0x03, 0x07};
// The record holds the month before the day (02 05), but the line puts the day first and pads
// neither; only the time has leading zeros.
const std::string clock_line = "GPS Clock 5/2/1997 09:03:07\n";
// Product 72, software 2.30, "GPS 45" and its terminator.
// Product 999, a unit that the table of units without a capability array
// does not hold: it speaks the classic layouts.
const bytes product_data = join({{0xE7, 0x03, 0xE6, 0x00}, text_bytes("GPS 45"), {0x00}});
// The number and version in the first four bytes do not show in the line, only the text after
// them.
const std::string product_line = "GPS 45\n";
// 2778 metres as a float: 0x452DA000
const bytes proximity_data = join({waypoint_data, {0x00, 0xA0, 0x2D, 0x45}});
// One proximity record gives two lines. 2778 metres over 1852 metres to the nautical mile is the
// 1.5 of the alarm. A waypoint line starts with a line feed and ends without one, so the line that
// follows it has to bring its own.
const std::string proximity_lines = waypoint_line + "\nP  LIGHT  01.5 alarm nm\n";

// One entry of a protocol array is three bytes, the number low byte first: D300 is 44 2C 01.
bytes tag(char letter, uint16_t number) {
  return {static_cast<uint8_t>(letter), static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
}
// Keeps the order of the list, which carries meaning: the D entries after an A entry are the
// layouts of that protocol, told apart by their position.
bytes tags(std::initializer_list<std::pair<char, uint16_t>> list) {
  bytes out;
  for (const auto& [letter, number] : list) {
    const bytes t = tag(letter, number);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}
// A receiver that speaks the layouts the program reads.
const bytes readable_array = tags({{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 100}, {'A', 200}, {'D', 200},
                                   {'D', 100}, {'A', 300}, {'D', 300}, {'A', 400}, {'D', 400}, {'A', 500},
                                   {'D', 500}, {'A', 600}, {'D', 600}, {'A', 700}, {'D', 700}});

// The datum the exchange-file lines are written on when none is chosen.
constexpr int display_datum = 100;

// Works only while a test is running, since current_test_info() is null otherwise. The fixture's
// constructor runs late enough for that, and the name it gets differs from test to test.
std::string test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "-" + info->name();
}

// Joins a program on a fake line to a scripted receiver. A test sets peer.on_packet or queues
// bytes with peer.reply(), calls the link, and then checks the packets the peer collected and the
// output and error texts. The clock is a fake one, so long waits cost no real time.
class transfer_test : public ::testing::Test {
 protected:
  transfer_test() : scratch("transfer-" + test_name()), peer(fixture) {
    fixture.open_line();
    // A test that would wait for ever ends with a key press instead.
    fixture.keyboard.key_at_time = 100000;
  }
  garmin_link& link() { return fixture.link(); }
  receive_buffer& buffer() { return link().serial()->buffer(); }
  // One frame read through the link: the count of bytes the serial line
  // stored, or -1 after a prompt.
  int read_frame() { return link().read_packet() < 0 ? -1 : static_cast<int>(link().serial()->stored()); }
  // The download's records written as exchange-file lines to the output.
  exchange_writer writer() { return exchange_writer(fixture.output(), display_datum); }
  // The transfer of a run, its lines written to the output.
  void run_transfer_of(const transfer_request& request) {
    // The writer remembers whether a route is open, so a run gets its own and starts with none.
    exchange_writer lines = writer();
    run_transfer(link(), request, lines);
  }
  // An acknowledgement carries the id it answers and a zero byte; the whole data must match for it
  // to count.
  bool acked(uint8_t id) const { return count_of(0x06, {id, 0}) > 0; }
  // Compares the whole data after unstuffing, so a packet with the right id but longer or shorter
  // data is not counted.
  int count_of(uint8_t id, const bytes& data) const {
    int n = 0;
    for (const auto& p : peer.packets) n += p.id == id && p.data == data;
    return n;
  }
  int commands(uint16_t number) const {
    return count_of(0x0A, {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)});
  }

  // The order of these members matters. The peer hooks itself into the fixture's line when
  // constructed and unhooks when destroyed, so it must come after the fixture, to be built later
  // and destroyed earlier.
  testing::scratch_directory scratch;
  testing::program_fixture fixture;
  testing::garmin_peer peer;
};

// --- send_acked -------------------------------------------------------------

TEST_F(transfer_test, send_acked_stops_and_resends) {
  struct row {
    const char* legend;
    std::vector<bytes> answers;  // the receiver's answer to each send, in turn ({} = silence)
    int sends;
    bool prompted;
  };
  // An acknowledgement ends the send even when it names another packet, and a negative one causes
  // a resend whatever it names. Silence prompts and resends, an unrelated frame resends without a
  // prompt. A protocol array is taken in without costing a resend, so its row expects a single
  // send although two frames arrive.
  const std::vector<row> rows = {
      {"acknowledgement naming another packet", {testing::ack_of(0x99)}, 1, false},
      {"negative acknowledgement naming its own packet, then an acknowledgement",
       {wire(0x15, {0x0A, 0x00}), testing::ack_of(0x0A)}, 2, false},
      {"negative acknowledgement naming another packet, then an acknowledgement",
       {wire(0x15, {0x23, 0x00}), testing::ack_of(0x0A)}, 2, false},
      {"silence, then an acknowledgement", {{}, testing::ack_of(0x0A)}, 2, true},
      {"an unrelated frame, then an acknowledgement", {wire(0x23, waypoint_data), testing::ack_of(0x0A)}, 2, false},
      {"a protocol array on the way, then the acknowledgement",
       {join({wire(0xFD, readable_array), testing::ack_of(0x0A)})}, 1, false},
  };
  for (const row& r : rows) {
    // Makes commands(7) count this row's sends only. The packets of the last row stay for the
    // check after the loop, so the row with the array has to remain the last one.
    peer.packets.clear();
    std::size_t turn = 0;
    peer.on_packet = [&](const testing::sent_packet& p) {
      // Only a command uses up an answer. The acknowledgement that the program sends for the array
      // comes through here too and must not advance the turn. An empty answer takes its turn and
      // queues nothing, which is the silence.
      if (p.id == 0x0A && turn < r.answers.size()) peer.reply(r.answers[turn++]);
    };
    const std::string before = fixture.error_text();
    send_command(link(), 7);
    EXPECT_EQ(commands(7), r.sends) << r.legend;
    EXPECT_EQ(fixture.error_text().size() > before.size(), r.prompted) << r.legend;
  }
  // The array was acknowledged once, and read.
  EXPECT_TRUE(link().protocols().seen());
  EXPECT_EQ(count_of(0x06, {0xFD, 0x00}), 1);
}

// The same refusal comes back for each send. The third one ends the attempts: send_command
// returns, the error text names the packet, and the link is marked incomplete so that the gap is
// not lost.
TEST_F(transfer_test, send_acked_gives_up_a_packet_refused_three_times) {
  const bytes nak = wire(0x15, {0x0A, 0x00});
  peer.on_packet = [&](const testing::sent_packet& p) {
    if (p.id == 0x0A) peer.reply(nak);
  };
  send_command(link(), 7);
  EXPECT_EQ(commands(7), 3);
  EXPECT_EQ(fixture.error_text(), "\nThe receiver refused packet 0x0a 3 times; going on without it\n");
  EXPECT_TRUE(link().incomplete());
}

TEST_F(transfer_test, send_acked_repeats_without_limit) {
  // Silence has no limit of three as refusals have, and twelve sends go well past that number.
  // Eleven waits of 30 seconds are 330 seconds on the fake clock, far below the key press that the
  // fixture sets at 100000.
  int sends = 0;
  peer.on_packet = [&](const testing::sent_packet& p) {
    // The id is tested first, so only commands raise the counter.
    if (p.id == 0x0A && ++sends == 12) peer.reply(testing::ack_of(0x0A));
  };
  send_command(link(), 6);
  EXPECT_EQ(sends, 12);  // eleven silent waits of 30 seconds, each prompted
}

// --- the dispatcher ---------------------------------------------------------

TEST_F(transfer_test, dispatch_table) {
  // One row is one record put to receive_transfer: whether it is acknowledged, whether it ends the
  // transfer by itself, and what it adds to the output and error texts.
  struct row {
    const char* legend;
    uint8_t id;
    bytes data;
    bool acknowledged;
    bool ends;
    std::string output;
    std::string error;
  };
  // Besides transfer complete, the clock and the product data end a transfer, as they are the
  // whole answer to their request. The closing frame names command 7, not the routes' 4, and the
  // route header row expects no closing E line.
  const std::vector<row> rows = {
      {"0x0C transfer complete", 0x0C, {0x07, 0x00}, false, true, "", ""},
      {"0x0E date and time", 0x0E, clock_data, true, true, clock_line, ""},
      {"0x11 position (0.0, 0.0: nothing to write)", 0x11, bytes(16, 0), false, false, "", ""},
      {"0x13 proximity waypoint", 0x13, proximity_data, true, false, proximity_lines, ""},
      {"0x1B records (none announced, none sent)", 0x1B, {0x00, 0x00}, true, false, "", ""},
      {"0x1D route header, D200", 0x1D, {0x07}, true, false, "Route Data\nR  07 \n", ""},
      {"0x1E route waypoint", 0x1E, waypoint_data, true, false, waypoint_line, ""},
      {"0x1F almanac", 0x1F, bytes(10, 1), true, false, "", ""},
      {"0x20 version", 0x20, text_bytes("2.05abc"), false, false, "Ver. 2.05abc\n", ""},
      {"0x22 track point", 0x22, track_data, true, false, track_line, ""},
      {"0x23 waypoint", 0x23, waypoint_data, true, false, waypoint_line, ""},
      {"0xFD protocol array", 0xFD, readable_array, true, false, "", ""},
      {"0xFE product request", 0xFE, {}, true, false, "", ""},
      {"0xFF product data", 0xFF, product_data, false, true, product_line, ""},
      {"0x00 ignored", 0x00, {1, 2}, false, false, "", ""},
      {"0x01 ignored", 0x01, {1, 2}, false, false, "", ""},
      {"0x06 ignored", 0x06, {0x23, 0}, false, false, "", ""},
      {"0x0A ignored", 0x0A, {7, 0}, false, false, "", ""},
      {"0x0D ignored", 0x0D, {1, 2}, false, false, "", ""},
      {"0x15 ignored", 0x15, {0x23, 0}, false, false, "", ""},
      {"0x1A ignored", 0x1A, {1, 2}, false, false, "", ""},
      {"0x1C ignored", 0x1C, {1, 2}, false, false, "", ""},
      {"0x40 unknown", 0x40, {1, 2}, false, false, "", "Unknow type 0x40\n"},
      {"0xab unknown", 0xAB, {}, false, false, "", "Unknow type 0xab\n"},
  };
  // The position record asks for the next position with command 2; the
  // receiver answers it, and then ends the transfer.
  const bytes transfer_end = wire(0x0C, {0x07, 0x00});
  // Only the position row gets here with a command. The 0x0A row is a frame from the receiver to
  // the program, so it does not pass through this handler.
  peer.on_packet = [&](const testing::sent_packet& p) {
    if (p.id == 0x0A) peer.reply(join({testing::ack_of(0x0A), transfer_end}));
  };
  for (const row& r : rows) {
    peer.packets.clear();
    // A writer kept from the route rows would carry their open route into the next row.
    exchange_writer lines = writer();  // no route written yet
    const std::string out_before = fixture.output_text();
    // Both texts grow over the whole test, so a row is judged by what it adds. Taking the length
    // here also keeps out the prompt that the previous row's empty wait left behind.
    const std::string err_before = fixture.error_text();
    // The record, then a transfer complete that shows whether it ended.
    peer.reply(wire(r.id, r.data));
    // For the position the end comes from the handler, after the acknowledgement of command 2.
    // Queued here, it would be read while that acknowledgement is awaited, and an unrelated frame
    // makes the command go out again.
    if (r.id != 0x11) peer.reply(transfer_end);
    receive_transfer(link(), lines);
    EXPECT_EQ(acked(r.id), r.acknowledged) << r.legend;
    // The packets sent, less the command 2 and the expected acknowledgement, must come to 0. For
    // the waypoint that is 1 - 0 - 1, for the position 1 - 1 - 0. An acknowledgement with empty
    // data would be counted twice and also upset the sum.
    EXPECT_EQ(count_of(0x06, {}) + static_cast<int>(peer.packets.size()) - count_of(0x0A, {2, 0}) -
                  (r.acknowledged ? 1 : 0),
              0)
        << r.legend << ": nothing else sent";
    EXPECT_EQ(commands(2), r.id == 0x11 ? 1 : 0) << r.legend;
    EXPECT_EQ(fixture.output_text().substr(out_before.size()), r.output) << r.legend;
    EXPECT_EQ(fixture.error_text().substr(err_before.size()), r.error) << r.legend;
    // What is left: the transfer complete when the record ended the transfer.
    const int stored = read_frame();
    // A stored frame is 6 bytes of framing and the data: 10 0C 02 07 00 EB 10 03 is 8 bytes, with
    // the id at index 1. If the record did not end the transfer, the closing frame is already
    // consumed and the read gives -1 after a prompt. Either way the line is empty for the next
    // row.
    EXPECT_EQ(stored == 6 + 2 && buffer()[1] == 0x0C, r.ends) << r.legend;
    if (!r.ends) fixture.error_text();  // the prompt of the empty wait
  }
}

TEST_F(transfer_test, a_bad_frame_is_refused_with_a_line_feed) {
  bytes bad = wire(0x23, waypoint_data);
  // The last two bytes are DLE and ETX, so the checksum is third from the end. The bytes from the
  // id on sum to 0xA10, which makes it 0xF0, and the flipped bit 0xF1. A result of 0x10 would be
  // taken for a DLE and break the framing instead of the sum.
  bad[bad.size() - 3] ^= 0x01;  // the checksum (never 0x10 here)
  peer.reply(join({bad, wire(0x23, waypoint_data), wire(0x0C, {0x07, 0x00})}));
  exchange_writer lines = writer();
  receive_transfer(link(), lines);
  // The refusal of the bad frame and the acknowledgement of the good one; the transfer complete is
  // not acknowledged.
  ASSERT_EQ(peer.packets.size(), 2u);
  EXPECT_EQ(peer.packets[0].id, 0x15);
  EXPECT_EQ(peer.packets[0].data, (bytes{0x23, 0x00}));
  EXPECT_EQ(peer.packets[1].id, 0x06);
  EXPECT_EQ(peer.packets[1].data, (bytes{0x23, 0x00}));
  // The first line feed is what the refused frame leaves in the output, the rest is the good
  // record. The failure itself is told in nmea.log.
  EXPECT_EQ(fixture.output_text(), "\n" + waypoint_line);
  EXPECT_EQ(testing::read_file("nmea.log"), "Packet error 0x23 error");
}

TEST_F(transfer_test, route_transfers) {
  // A D201 header is the route number and a comment of 20 characters, where a D200 header is the
  // number alone.
  const bytes first = join({{0x00}, text_bytes(pad("FIRST ROUTE", 20))});
  const bytes second = join({{0x01}, text_bytes(pad("SECOND ROUTE", 20))});
  struct row {
    const char* legend;
    bytes wire_bytes;
    std::string output;
  };
  // The announced count covers headers and waypoints together, so two routes of one waypoint make
  // 4. A second header closes the route before it with a bare E line; only the transfer complete
  // writes "End of Route data". With no records, the same transfer complete writes nothing.
  const std::vector<row> rows = {
      {"no routes", join({wire(0x1B, {0, 0}), wire(0x0C, {0x04, 0x00})}), ""},
      {"one D200 header",
       join({wire(0x1B, {2, 0}), wire(0x1D, {0x07}), wire(0x1E, waypoint_data), wire(0x0C, {0x04, 0x00})}),
       "Route Data\nR  07 \n" + waypoint_line + "\nE  07  End of Route data\n"},
      {"two D201 routes",
       join({wire(0x1B, {4, 0}), wire(0x1D, first), wire(0x1E, waypoint_data), wire(0x1D, second),
             wire(0x1E, waypoint_data), wire(0x0C, {0x04, 0x00})}),
       "Route Data\nR  00 FIRST ROUTE         \n" + waypoint_line + "\nE  00\n" +
           "Route Data\nR  01 SECOND ROUTE        \n" + waypoint_line + "\nE  01  End of Route data\n"},
  };
  for (const row& r : rows) {
    exchange_writer lines = writer();  // no route written yet
    const std::string before = fixture.output_text();
    // The whole transfer is queued beforehand. No handler is set, so the program's
    // acknowledgements are collected and not answered.
    peer.reply(r.wire_bytes);
    receive_transfer(link(), lines);
    EXPECT_EQ(fixture.output_text().substr(before.size()), r.output) << r.legend;
  }
}

// --- whole runs -------------------------------------------------------------

// A receiver that answers every request it gets, every time it gets it.
struct scripted_receiver {
  // When the receiver announces its protocols: not at all, behind the product data each time the
  // product is asked for, or once, ahead of the acknowledgement of the first command.
  enum class array_at { none, after_product, before_first_ack };
  array_at array_moment = array_at::none;
  bytes array = readable_array;
  bool array_sent = false;

  // The handler keeps pointers to this object and the peer, so both must live for as long as the
  // link may write.
  void attach(testing::garmin_peer& peer) {
    peer.on_packet = [this, &peer](const testing::sent_packet& p) { answer(peer, p); };
  }
  void answer(testing::garmin_peer& peer, const testing::sent_packet& p) {
    if (p.id == 0xFE) {
      peer.reply(join({testing::ack_of(0xFE), wire(0xFF, product_data)}));
      if (array_moment == array_at::after_product) peer.reply(wire(0xFD, array));
      return;
    }
    // The program's own acknowledgements arrive here as well and get no answer.
    if (p.id != 0x0A || p.data.size() != 2) return;
    if (array_moment == array_at::before_first_ack && !array_sent) {
      peer.reply(wire(0xFD, array));
      array_sent = true;
    }
    // The acknowledgement goes ahead of the records, because the program waits for it before it
    // starts to receive; a record in its place would make it repeat the command.
    peer.reply(testing::ack_of(0x0A));
    switch (p.data[0]) {
      case 3:
        peer.reply(join({wire(0x1B, {1, 0}), wire(0x13, proximity_data), wire(0x0C, {3, 0})}));
        break;
      case 4:
        peer.reply(join({wire(0x1B, {2, 0}), wire(0x1D, {0x07}), wire(0x1E, waypoint_data), wire(0x0C, {4, 0})}));
        break;
      // The clock is sent without a records count or a transfer complete, since the clock record
      // ends the transfer.
      case 5:
        peer.reply(wire(0x0E, clock_data));
        break;
      case 6:
        peer.reply(join({wire(0x1B, {1, 0}), wire(0x22, track_data), wire(0x0C, {6, 0})}));
        break;
      case 7:
        peer.reply(join({wire(0x1B, {1, 0}), wire(0x23, waypoint_data), wire(0x0C, {7, 0})}));
        break;
      // The command to turn off, 8, lands here: it is acknowledged and nothing follows.
      default:
        break;
    }
  }
};

TEST_F(transfer_test, commands_go_in_the_fixed_order) {
  scripted_receiver receiver;
  receiver.attach(peer);
  transfer_request request;
  request.download_set = download::waypoints | download::track | download::routes;
  // The fake program's run gives -1 when the body comes to its normal end; the refused upload
  // further down gives 1.
  EXPECT_EQ(fixture.run([&] { run_transfer_of(request); }), -1);
  std::vector<int> sent;
  for (const auto& p : peer.packets) {
    if (p.id == 0x0A) sent.push_back(p.data[0]);
  }
  // The order is routes, track, waypoints, whatever the order in which the flags were combined.
  // The product line leads the output although the product was not chosen, because a run begins by
  // asking for it.
  EXPECT_EQ(sent, (std::vector<int>{4, 6, 7}));
  EXPECT_EQ(fixture.output_text(),
            product_line + "Route Data\nR  07 \n" + waypoint_line + "\nE  07  End of Route data\n" + track_line +
                waypoint_line);
  EXPECT_FALSE(link().incomplete());
}

TEST_F(transfer_test, turn_off_alone_and_product_twice) {
  scripted_receiver receiver;
  receiver.attach(peer);
  transfer_request request;
  request.turn_off = true;
  request.download_set = download::product;
  EXPECT_EQ(fixture.run([&] { run_transfer_of(request); }), -1);
  // The opening product request, the one for the chosen download, and command 8 last. Product data
  // is not acknowledged, so no further packet appears, and the product line is written twice.
  ASSERT_EQ(peer.packets.size(), 3u);
  EXPECT_EQ(peer.packets[0].id, 0xFE);
  EXPECT_EQ(peer.packets[1].id, 0xFE);
  EXPECT_EQ(peer.packets[2].id, 0x0A);
  EXPECT_EQ(peer.packets[2].data, (bytes{8, 0}));
  EXPECT_EQ(fixture.output_text(), product_line + product_line);
}

// A receiver that announces its protocols gives the same file as one that
// does not, wherever the array arrives, and the array is acknowledged once
// and never makes a request go out twice.
TEST_F(transfer_test, the_protocol_array_changes_nothing_readable) {
  struct row {
    const char* legend;
    uint16_t set;
    std::string output;
  };
  const std::vector<row> rows = {
      {"-V -W", download::product | download::waypoints, product_line + product_line + waypoint_line},
      {"-C -T", download::clock | download::track, product_line + clock_line + track_line},
      {"-P -R", download::proximity | download::routes,
       product_line + proximity_lines + "Route Data\nR  07 \n" + waypoint_line + "\nE  07  End of Route data\n"},
  };
  using at = scripted_receiver::array_at;
  for (const row& r : rows) {
    for (at moment : {at::none, at::after_product, at::before_first_ack}) {
      const std::string legend = std::string(r.legend) + " array " + std::to_string(static_cast<int>(moment));
      // A fixture of its own for each combination, so the texts and packets start empty. The
      // receiver is told of no array already sent.
      testing::program_fixture run_fixture;
      testing::garmin_peer run_peer(run_fixture);
      run_fixture.open_line();
      scripted_receiver receiver;
      receiver.array_moment = moment;
      receiver.attach(run_peer);
      transfer_request request;
      request.download_set = r.set;
      EXPECT_EQ(run_fixture.run([&] {
        exchange_writer lines(run_fixture.output(), display_datum);
        run_transfer(run_fixture.link(), request, lines);
      }), -1) << legend;
      EXPECT_EQ(run_fixture.output_text(), r.output) << legend;
      // An empty error text also shows that no wait lasted long enough to bring the operator's
      // prompt.
      EXPECT_EQ(run_fixture.error_text(), "") << legend;
      int requests = 0, array_acks = 0;
      for (const auto& p : run_peer.packets) {
        requests += p.id == 0x0A || p.id == 0xFE;
        array_acks += p.id == 0x06 && p.data == bytes{0xFD, 0x00};
      }
      // One request for each chosen kind and one for the product at the start: -V -W has two bits
      // set, which makes 3 requests, two for the product and one for the waypoints.
      const int wanted = 1 + __builtin_popcount(r.set);
      EXPECT_EQ(requests, wanted) << legend << ": no request sent twice";
      // The array is acknowledged each time it arrives. Behind the product data it arrives twice
      // when the product is also a chosen download, as the product is then asked for twice.
      const int arrays = moment == at::none ? 0 : moment == at::after_product && (r.set & download::product) ? 2 : 1;
      EXPECT_EQ(array_acks, arrays) << legend;
      EXPECT_FALSE(run_fixture.link().incomplete()) << legend;
    }
  }
}

TEST_F(transfer_test, layouts_that_cannot_be_read_are_not_downloaded) {
  struct row {
    const char* legend;
    scripted_receiver::array_at moment;
    int route_requests;
  };
  const std::vector<row> rows = {
      // The array that follows the product record is waited for: it
      // decides before the first request, so routes are not asked for.
      {"array after the product record", scripted_receiver::array_at::after_product, 0},
      // An array that comes only with the first answer leaves that
      // transfer's records out.
      {"array with the first answer", scripted_receiver::array_at::before_first_ack, 1},
  };
  for (const row& r : rows) {
    testing::program_fixture run_fixture;
    testing::garmin_peer run_peer(run_fixture);
    run_fixture.open_line();
    scripted_receiver receiver;
    receiver.array_moment = r.moment;
    // waypoints as D150 (an aviation layout), routes with D150 route
    // waypoints, track points as D300
    receiver.array = tags({{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 150}, {'A', 201}, {'D', 201},
                           {'D', 150}, {'D', 210}, {'A', 300}, {'D', 300}, {'A', 500}, {'D', 501}});
    receiver.attach(run_peer);
    transfer_request request;
    request.download_set = download::waypoints | download::track | download::routes;
    EXPECT_EQ(run_fixture.run([&] {
      exchange_writer lines(run_fixture.output(), display_datum);
      run_transfer(run_fixture.link(), request, lines);
    }), -1) << r.legend;
    int route_requests = 0, track_requests = 0, waypoint_requests = 0;
    for (const auto& p : run_peer.packets) {
      if (p.id != 0x0A) continue;
      route_requests += p.data[0] == 4;
      track_requests += p.data[0] == 6;
      waypoint_requests += p.data[0] == 7;
    }
    // Routes are the first command of the run. An array that comes with the answer to it is too
    // late to hold that request back, but in time for the waypoints, whose turn is last.
    EXPECT_EQ(route_requests, r.route_requests) << r.legend;
    EXPECT_EQ(track_requests, 1) << r.legend;
    EXPECT_EQ(waypoint_requests, 0) << r.legend << ": the waypoints are not asked for at all";
    // In the second row the receiver does send its route records, and none of them may reach the
    // output. The track is D300, which can be read, and is written as usual.
    EXPECT_EQ(run_fixture.output_text(), product_line + track_line) << r.legend;
    EXPECT_EQ(run_fixture.error_text(),
              "This receiver sends routes as D150, which zentrek cannot read; routes not downloaded\n"
              "This receiver sends waypoints as D150, which zentrek cannot read; waypoints not downloaded\n")
        << r.legend;
    // A kind that is left out marks the link incomplete, although the run itself ends normally
    // with -1.
    EXPECT_TRUE(run_fixture.link().incomplete()) << r.legend;
  }
}

TEST_F(transfer_test, refused_layouts_by_kind) {
  struct row {
    const char* legend;
    bytes array;
    record_kind kind;
    std::string layout;
  };
  // The layout that decides depends on the protocol. For routes it is the second D, the route
  // waypoint, as in A201 D201 D155 D210. For A301 and A302 it is also the second, behind the track
  // header. For waypoints, proximity and A300 it is the first. An empty string means nothing is
  // refused.
  const std::vector<row> rows = {
      {"A100 D100", tags({{'A', 100}, {'D', 100}}), record_kind::waypoints, ""},
      {"A100 D103", tags({{'A', 100}, {'D', 103}}), record_kind::waypoints, ""},
      {"A100 D110", tags({{'A', 100}, {'D', 110}}), record_kind::waypoints, ""},
      {"A100 D150", tags({{'A', 100}, {'D', 150}}), record_kind::waypoints, "D150"},
      {"A200 D200 D100", tags({{'A', 200}, {'D', 200}, {'D', 100}}), record_kind::routes, ""},
      {"A201 D202 D108 D210", tags({{'A', 201}, {'D', 202}, {'D', 108}, {'D', 210}}), record_kind::routes, ""},
      {"A201 D201 D155 D210", tags({{'A', 201}, {'D', 201}, {'D', 155}, {'D', 210}}), record_kind::routes, "D155"},
      {"A300 D300", tags({{'A', 300}, {'D', 300}}), record_kind::track, ""},
      {"A300 D301", tags({{'A', 300}, {'D', 301}}), record_kind::track, ""},
      {"A301 D310 D301", tags({{'A', 301}, {'D', 310}, {'D', 301}}), record_kind::track, ""},
      {"A302 D311 D399", tags({{'A', 302}, {'D', 311}, {'D', 399}}), record_kind::track, "D399"},
      {"A400 D400", tags({{'A', 400}, {'D', 400}}), record_kind::proximity, ""},
      {"A400 D403", tags({{'A', 400}, {'D', 403}}), record_kind::proximity, ""},
      {"A400 D450", tags({{'A', 400}, {'D', 450}}), record_kind::proximity, "D450"},
      {"no A100 named", tags({{'A', 10}, {'A', 300}, {'D', 300}}), record_kind::waypoints, ""},
  };
  receiver_protocols protocols;
  for (const row& r : rows) {
    // The same object takes one array after another, and a new array must replace the old one
    // entirely. The last row shows it: it names no A100, and a D150 kept from the fourth row would
    // be refused there.
    protocols.note_array(r.array.data(), r.array.size());
    EXPECT_EQ(protocols.refused_layout(r.kind), r.layout) << r.legend;
  }
  protocols = receiver_protocols{};
  EXPECT_EQ(protocols.refused_layout(record_kind::waypoints), "") << "no array: the layouts as before";
}

TEST_F(transfer_test, an_upload_to_a_receiver_it_cannot_write_for_is_refused) {
  scripted_receiver receiver;
  receiver.array_moment = scripted_receiver::array_at::after_product;
  // The waypoint layout D150 is what stops the upload; the route entries beside it are ones that
  // can be handled.
  receiver.array = tags({{'A', 100}, {'D', 150}, {'A', 200}, {'D', 200}, {'D', 100}});
  receiver.attach(peer);
  testing::write_file("upload.txt",
                      "\nD  100\tWGS 84\n"
                      "\nW  LIGHT  N45 00.0000 W022 30.0000 Sun Dec 31 00:00:00 1989 HARBOUR LIGHT\n");
  // The upload belongs to the run mode, which reads the file.
  mode_io io = fixture.io();
  // Left at its defaults the request chooses no download, so the upload is the only work of this
  // run.
  const transfer_request request;
  EXPECT_EQ(fixture.run([&] {
    // The refusal ends the run with 1 and the termination text. It must come before any command,
    // so that the receiver is not left with part of an upload.
    garmin_transfer(io, link(), request, display_datum, std::optional<std::string>("upload.txt"));
  }), 1);
  EXPECT_EQ(fixture.error_text(),
            "This receiver takes waypoints as D150, which zentrek cannot write; nothing uploaded\n"
            "\nProgram Terminated.\n\n");
  // The product request, and the acknowledgement of the array: nothing else.
  ASSERT_EQ(peer.packets.size(), 2u);
  EXPECT_EQ(peer.packets[0].id, 0xFE);
  EXPECT_EQ(peer.packets[1].id, 0x06);
}

}  // namespace
}  // namespace zentrek

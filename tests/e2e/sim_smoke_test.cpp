// Tests of the receiver simulator and of the end-to-end harness themselves:
// a test speaks to the simulator's terminal with frames built by hand and
// checks the answers byte for byte, the record file and the faults.  The
// expected frames are worked out by hand from the Garmin framing: DLE, id,
// size, data, checksum (two's complement of the byte sum), DLE ETX, every
// 0x10 doubled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

using frame = std::vector<unsigned char>;

frame concat(std::initializer_list<frame> parts) {
  frame all;
  for (const frame& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

frame repeat(unsigned char b, std::size_t n) { return frame(n, b); }

const frame product_request = {0x10, 0xFE, 0x00, 0x02, 0x10, 0x03};
const frame ack_of_product_request = {0x10, 0x06, 0x02, 0xFE, 0x00, 0xFA, 0x10, 0x03};
const frame command_waypoints = {0x10, 0x0A, 0x02, 0x07, 0x00, 0xED, 0x10, 0x03};
const frame ack_of_command = {0x10, 0x06, 0x02, 0x0A, 0x00, 0xEE, 0x10, 0x03};

// The demo-sized receiver of these tests: product 73, software 250, "GPS 38".
const char small_fixture[] =
    "# product, capability array and one waypoint\n"
    "product 73 250 \"GPS 38\\x00\"\n"
    "protocols L001 A010\n"
    "waypoint \"A\" 0 0 0 \"\"\n";

// 49 00 FA 00 "GPS 38" 00: sum FF+0B+49+FA+47+50+53+20+33+38 = 3C2, checksum 3E.
const frame product_data = {0x10, 0xFF, 0x0B, 0x49, 0x00, 0xFA, 0x00, 0x47, 0x50, 0x53,
                            0x20, 0x33, 0x38, 0x00, 0x3E, 0x10, 0x03};
// L001 A010: sum FD+06+4C+01+41+0A = 19B, checksum 65.
const frame protocol_array = {0x10, 0xFD, 0x06, 0x4C, 0x01, 0x00, 0x41, 0x0A, 0x00, 0x65, 0x10, 0x03};
// Waypoint "A     ", position and time 0, comment of 40 spaces: checksum C2.
frame waypoint_a(unsigned char checksum) {
  return concat({{0x10, 0x23, 0x3A, 0x41}, repeat(0x20, 5), repeat(0x00, 12), repeat(0x20, 40),
                 {checksum, 0x10, 0x03}});
}
const frame records_one = {0x10, 0x1B, 0x02, 0x01, 0x00, 0xE2, 0x10, 0x03};
const frame ack_records = {0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03};
const frame ack_waypoint = {0x10, 0x06, 0x02, 0x23, 0x00, 0xD5, 0x10, 0x03};
const frame nak_waypoint = {0x10, 0x15, 0x02, 0x23, 0x00, 0xC6, 0x10, 0x03};
const frame xfer_complete_7 = {0x10, 0x0C, 0x02, 0x07, 0x00, 0xEB, 0x10, 0x03};

std::vector<std::string> record_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path), line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

TEST(SimulatorSmoke, ProductRequestIsAcknowledgedAndAnsweredWithProductDataThenTheArray) {
  scratch_directory dir("sim_product");
  write_file("fixture.txt", small_fixture);
  simulator sim({"--fixture", "fixture.txt", "--record", "record.txt"});
  ASSERT_FALSE(sim.pty().empty()) << sim.error_text();
  pty_line line(sim.pty());
  ASSERT_TRUE(line.is_open());

  line.send(product_request);
  const frame expected = concat({ack_of_product_request, product_data, protocol_array});
  EXPECT_EQ(line.receive(expected.size()), expected);

  // The host's ACK of the array is recorded, so a test can count it.
  line.send({0x10, 0x06, 0x02, 0xFD, 0x00, 0xFB, 0x10, 0x03});
  line.receive_until_quiet(100);
  sim.stop();
  EXPECT_EQ(record_lines("record.txt"), (std::vector<std::string>{"product_request", "ack 0xfd"}));
}

TEST(SimulatorSmoke, TheHostMayCloseTheLineAndOpenItAgain) {
  scratch_directory dir("sim_reopen");
  write_file("fixture.txt", small_fixture);
  simulator sim({"--fixture", "fixture.txt"});
  for (int round = 0; round < 2; ++round) {
    pty_line line(sim.pty());
    line.send(product_request);
    EXPECT_EQ(line.receive(ack_of_product_request.size()), ack_of_product_request) << "round " << round;
    line.receive_until_quiet(100);
  }
}

TEST(SimulatorSmoke, UploadPacketsAreAcknowledgedAndRecordedDecoded) {
  scratch_directory dir("sim_upload");
  simulator sim({"--record", "record.txt"});
  pty_line line(sim.pty());
  struct step {
    const char* legend;
    frame sent;
    frame answer;
  };
  // Waypoint "HOME  ", latitude 16 (so a data byte 0x10 is doubled),
  // longitude -1, time 123, comment "AB" and 38 spaces: checksum 70.
  const frame home = concat({{0x10, 0x23, 0x3A, 0x48, 0x4F, 0x4D, 0x45, 0x20, 0x20, 0x10, 0x10, 0x00, 0x00, 0x00,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x7B, 0x00, 0x00, 0x00, 0x41, 0x42},
                             repeat(0x20, 38), {0x70, 0x10, 0x03}});
  const step steps[] = {
      {"records packet, count 2", {0x10, 0x1B, 0x02, 0x02, 0x00, 0xE1, 0x10, 0x03}, ack_records},
      {"waypoint with a stuffed latitude", home, ack_waypoint},
      {"track point 1, 2, 3, new", {0x10, 0x22, 0x0D, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0xCA, 0x10, 0x03},
       {0x10, 0x06, 0x02, 0x22, 0x00, 0xD6, 0x10, 0x03}},
      {"transfer complete 7", {0x10, 0x0C, 0x02, 0x07, 0x00, 0xEB, 0x10, 0x03},
       {0x10, 0x06, 0x02, 0x0C, 0x00, 0xEC, 0x10, 0x03}},
      {"command with a wrong checksum is refused", {0x10, 0x0A, 0x02, 0x07, 0x00, 0xEE, 0x10, 0x03},
       {0x10, 0x15, 0x02, 0x0A, 0x00, 0xDF, 0x10, 0x03}},
  };
  for (const step& s : steps) {
    line.send(s.sent);
    EXPECT_EQ(line.receive(s.answer.size()), s.answer) << s.legend;
  }
  sim.stop();
  EXPECT_EQ(record_lines("record.txt"),
            (std::vector<std::string>{
                "records 2",
                "waypoint id=\"HOME  \" lat=16 lon=-1 time=123 comment=\"AB                                      \"",
                "track lat=1 lon=2 time=3 new=1",
                "xfer_complete 7",
                "bad_frame 0x0a",
            }));
}

TEST(SimulatorSmoke, DownloadSendsEachPacketAfterTheAckOfTheLastAndResendsAfterANak) {
  scratch_directory dir("sim_download_fault");
  write_file("fixture.txt", small_fixture);
  // Sent packets: 1 records, 2 the waypoint, 3 transfer complete.
  simulator sim({"--fixture", "fixture.txt", "--fault", "bad-checksum@2"});
  pty_line line(sim.pty());
  line.send(command_waypoints);
  const frame opening = concat({ack_of_command, records_one});
  EXPECT_EQ(line.receive(opening.size()), opening);
  EXPECT_TRUE(line.receive_until_quiet(150).empty()) << "nothing more before the host's ACK";
  line.send(ack_records);
  EXPECT_EQ(line.receive(waypoint_a(0xC3).size()), waypoint_a(0xC3)) << "checksum one off";
  line.send(nak_waypoint);
  EXPECT_EQ(line.receive(waypoint_a(0xC2).size()), waypoint_a(0xC2)) << "the same waypoint, sound";
  line.send(ack_waypoint);
  EXPECT_EQ(line.receive(xfer_complete_7.size()), xfer_complete_7);
}

// Each fault on the first packet of a waypoint download (sent packet 1 is
// the records packet 10 1B 02 01 00 E2 10 03; host packet 1 the command).
TEST(SimulatorSmoke, FaultsChangeTheBytesOfTheNumberedPacket) {
  struct row {
    const char* legend;
    const char* fault;
    frame expected;  // everything that comes after the command
  };
  const row rows[] = {
      {"checksum one too high", "bad-checksum@1", concat({ack_of_command, {0x10, 0x1B, 0x02, 0x01, 0x00, 0xE3, 0x10, 0x03}})},
      {"noise and a stray DLE ETX before it", "garbage@1",
       concat({ack_of_command, {0x55, 0xAA, 0x00, 0xFF, 0x41, 0x10, 0x03}, records_one})},
      {"an unknown packet 0x40 before it", "unknown@1",
       concat({ack_of_command, {0x10, 0x40, 0x02, 0x00, 0x00, 0xBE, 0x10, 0x03}, records_one})},
      {"cut after half its bytes, then sent whole", "truncate@1",
       concat({ack_of_command, {0x10, 0x1B, 0x02, 0x01}, records_one})},
      {"the command refused, nothing sent", "nak@1", {0x10, 0x15, 0x02, 0x0A, 0x00, 0xDF, 0x10, 0x03}},
  };
  scratch_directory dir("sim_fault_table");
  write_file("fixture.txt", small_fixture);
  for (const row& r : rows) {
    simulator sim({"--fixture", "fixture.txt", "--fault", r.fault, "--truncate-silence", "50"});
    pty_line line(sim.pty());
    line.send(command_waypoints);
    EXPECT_EQ(line.receive(r.expected.size()), r.expected) << r.legend;
    EXPECT_TRUE(line.receive_until_quiet(100).empty()) << r.legend;
  }
}

// Routes: header 0x1D then its waypoints 0x1E; the count covers both.
TEST(SimulatorSmoke, RouteDownloadCountsHeadersAndWaypoints) {
  scratch_directory dir("sim_routes");
  write_file("fixture.txt",
             "route 1\n"
             "route_waypoint \"A\" 0 0 0 \"\"\n"
             "route_waypoint \"A\" 0 0 0 \"\"\n"
             "route 2 \"X\"\n"
             "route_waypoint \"A\" 0 0 0 \"\"\n");
  simulator sim({"--fixture", "fixture.txt"});
  pty_line line(sim.pty());
  line.send({0x10, 0x0A, 0x02, 0x04, 0x00, 0xF0, 0x10, 0x03});
  // 1B 02 05 00: checksum DE.
  const frame opening = concat({ack_of_command, {0x10, 0x1B, 0x02, 0x05, 0x00, 0xDE, 0x10, 0x03}});
  EXPECT_EQ(line.receive(opening.size()), opening);
  // The A waypoint as a route waypoint: 1E+3A+41+A0+500 = 639, checksum C7.
  const frame route_a = concat({{0x10, 0x1E, 0x3A, 0x41}, repeat(0x20, 5), repeat(0x00, 12), repeat(0x20, 40),
                                {0xC7, 0x10, 0x03}});
  const frame ack_header = {0x10, 0x06, 0x02, 0x1D, 0x00, 0xDB, 0x10, 0x03};
  const frame ack_route_waypoint = {0x10, 0x06, 0x02, 0x1E, 0x00, 0xDA, 0x10, 0x03};
  // Header of route 2 with comment "X" and 19 spaces: 1D+15+02+58+260 = 2EC, checksum 14.
  const frame header_2 = concat({{0x10, 0x1D, 0x15, 0x02, 0x58}, repeat(0x20, 19), {0x14, 0x10, 0x03}});
  struct step {
    frame ack;       // the host's ACK of what came last
    frame expected;  // what the simulator sends next
  };
  const step steps[] = {
      {ack_records, {0x10, 0x1D, 0x01, 0x01, 0xE1, 0x10, 0x03}},  // D200 header of route 1
      {ack_header, route_a},
      {ack_route_waypoint, route_a},
      {ack_route_waypoint, header_2},
      {ack_header, route_a},
      {ack_route_waypoint, {0x10, 0x0C, 0x02, 0x04, 0x00, 0xEE, 0x10, 0x03}},
  };
  int n = 0;
  for (const step& s : steps) {
    line.send(s.ack);
    EXPECT_EQ(line.receive(s.expected.size()), s.expected) << "step " << ++n;
  }
}

TEST(SimulatorSmoke, ClockAndPositionAnswerTheirCommands) {
  scratch_directory dir("sim_clock");
  // Position 0.5, -0.25 radians: doubles 3FE0000000000000 and BFD0000000000000.
  write_file("fixture.txt", "clock 2 5 1997 9 3 7\nposition 0.5 -0.25\n");
  simulator sim({"--fixture", "fixture.txt", "--record", "record.txt"});
  pty_line line(sim.pty());
  // 0E 08 02 05 CD 07 09 00 03 07: sum 104, checksum FC.
  const frame clock = concat({{0x10, 0x06, 0x02, 0x0A, 0x00, 0xEE, 0x10, 0x03},
                              {0x10, 0x0E, 0x08, 0x02, 0x05, 0xCD, 0x07, 0x09, 0x00, 0x03, 0x07, 0xFC, 0x10, 0x03}});
  line.send({0x10, 0x0A, 0x02, 0x05, 0x00, 0xEF, 0x10, 0x03});
  EXPECT_EQ(line.receive(clock.size()), clock);
  // 11 10 ... E0 3F ... D0 BF: 11+10+E0+3F+D0+BF = 2CF, checksum 31; the
  // size 0x10 is doubled.
  const frame position = concat({ack_of_command, {0x10, 0x11, 0x10, 0x10}, repeat(0x00, 6), {0xE0, 0x3F},
                                 repeat(0x00, 6), {0xD0, 0xBF, 0x31, 0x10, 0x03}});
  line.send({0x10, 0x0A, 0x02, 0x02, 0x00, 0xF2, 0x10, 0x03});
  EXPECT_EQ(line.receive(position.size()), position);
  line.send({0x10, 0x0A, 0x02, 0x08, 0x00, 0xEC, 0x10, 0x03});
  EXPECT_EQ(line.receive(ack_of_command.size()), ack_of_command) << "power off is acknowledged";
  line.receive_until_quiet(100);
  sim.stop();
  EXPECT_EQ(record_lines("record.txt"), (std::vector<std::string>{"command 5", "command 2", "command 8"}));
}

TEST(SimulatorSmoke, AFixtureFaultNamesFileAndLine) {
  struct row {
    const char* legend;
    const char* line;
    const char* message;
  };
  const row rows[] = {
      {"identifier too long", "waypoint \"ABCDEFG\" 0 0 0 \"\"", "identifier longer than 6 characters"},
      {"position out of range", "track 2147483648 0 0 1", "track takes LAT LON (semicircles) TIME NEW (0 to 255)"},
      {"unknown keyword", "almanac 1", "unknown keyword \"almanac\""},
      {"bad protocol tag", "protocols A100 X1", "bad protocol tag \"X1\" (a letter P, L, A or D and a number)"},
      {"bad escape", "version \"V\\x4\"", "\\x needs two hex digits"},
  };
  scratch_directory dir("sim_fixture_faults");
  for (const row& r : rows) {
    write_file("bad.txt", std::string("# a comment\n\n") + r.line + "\n");
    const program_result p = run_program(gpssim_binary(), {"--fixture", "bad.txt"}, dir.path(), std::nullopt, 30);
    EXPECT_EQ(p.status, 2) << r.legend;
    EXPECT_EQ(p.err, std::string("gpssim: bad.txt:3: ") + r.message + "\n") << r.legend;
  }
}

TEST(SimulatorSmoke, AnIgnoredHostPacketGetsNoAnswerUntilItIsSentAgain) {
  scratch_directory dir("sim_ignore");
  simulator sim({"--record", "record.txt", "--fault", "ignore@1"});
  pty_line line(sim.pty());
  line.send(product_request);
  EXPECT_TRUE(line.receive_until_quiet(150).empty());
  line.send(product_request);
  EXPECT_EQ(line.receive(ack_of_product_request.size()), ack_of_product_request);
  line.receive_until_quiet(100);
  sim.stop();
  EXPECT_EQ(record_lines("record.txt"), (std::vector<std::string>{"ignored product_request", "product_request"}));
}

TEST(SimulatorSmoke, StuffingContentsDoubleEveryDleOfSizeDataAndChecksum) {
  simulator sim({"--fault", "stuff"});
  pty_line line(sim.pty());
  line.send(command_waypoints);
  // 16 waypoints: the count 0x10 is doubled; 1B+02+10 = 2D, checksum D3.
  const frame opening = concat({ack_of_command, {0x10, 0x1B, 0x02, 0x10, 0x10, 0x00, 0xD3, 0x10, 0x03}});
  EXPECT_EQ(line.receive(opening.size()), opening);
  line.send(ack_records);
  // 58 data bytes 0x10: 23+3A+3A0 = 3FD, checksum 03, so the frame ends in
  // a doubled DLE followed by 03 that is data, then the real DLE ETX.
  const frame all_dle = concat({{0x10, 0x23, 0x3A}, repeat(0x10, 2 * 58), {0x03, 0x10, 0x03}});
  EXPECT_EQ(line.receive(all_dle.size()), all_dle);
  line.send(ack_waypoint);
  // The next one has its last byte chosen so that its checksum is 0x10:
  // 5D + 57 x 10 = 3ED, and 3ED + 03 = 3F0 leaves 10.
  const frame dle_checksum = concat({{0x10, 0x23, 0x3A}, repeat(0x10, 2 * 57), {0x03, 0x10, 0x10, 0x10, 0x03}});
  EXPECT_EQ(line.receive(dle_checksum.size()), dle_checksum);
}

TEST(SimulatorSmoke, NmeaModeSendsTheSentencesOfTheLogWithoutItsComments) {
  scratch_directory dir("sim_nmea");
  write_file("log.nmea", "# Name: two sentences\n$GPGLL,5128.61,N,00000.03,W,120000,A\n$GPZDA,120000,05,02,1997,00,00\n");
  simulator sim({"--nmea", "log.nmea"});
  pty_line line(sim.pty());
  const std::string expected = "$GPGLL,5128.61,N,00000.03,W,120000,A\r\n$GPZDA,120000,05,02,1997,00,00\r\n";
  const frame got = line.receive(expected.size());
  EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}

TEST(SimulatorSmoke, PlotterRecordKeepsTheBytesExactly) {
  scratch_directory dir("sim_plotter");
  simulator sim({"--plotter-record", "plotter.bin"});
  {
    pty_line line(sim.pty());
    line.send({'$', 'Y', 'M', 0x10, 0x03, 0x00, 0xFF, '\r', '\n'});
    line.receive_until_quiet(150);
  }
  sim.stop();
  EXPECT_EQ(read_file("plotter.bin"), std::string("$YM\x10\x03\x00\xFF\r\n", 9));
}

TEST(SimulatorSmoke, ACommandRunsWithThePtyInItsArgumentsAndGivesItsStatus) {
  scratch_directory dir("sim_command");
  const program_result r = run_program(
      gpssim_binary(),
      {"--", "/bin/sh", "-c", "case \"$1\" in -S/dev/*) test -c \"${1#-S}\" && exit 5;; esac; exit 1", "sh", "-S{pty}"},
      dir.path(), std::nullopt, 30);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 5) << r.err;
}

TEST(SimulatorSmoke, WhatACommandWritesJustBeforeItEndsIsStillRecorded) {
  scratch_directory dir("sim_command_plotter");
  const program_result r = run_program(
      gpssim_binary(),
      {"--plotter-record", "plotter.bin", "--", "/bin/sh", "-c", "printf '$YMWPL,HOME\\r\\n' > \"$1\"", "sh", "{pty}"},
      dir.path(), std::nullopt, 30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("plotter.bin"), "$YMWPL,HOME\r\n");
}

TEST(SimulatorSmoke, RunProgramFeedsStandardInputAndKeepsBothStreams) {
  scratch_directory dir("sim_run_program");
  const program_result r =
      run_program("/bin/sh", {"-c", "cat; pwd >&2; exit 3"}, dir.path(), std::string("key"), 30);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "key");
  EXPECT_EQ(r.err, dir.path() + "\n");
  const program_result closed = run_program("/bin/sh", {"-c", "cat; echo end"}, dir.path(), std::nullopt, 30);
  EXPECT_EQ(closed.out, "end\n") << "standard input is /dev/null";
}

}  // namespace
}  // namespace zentrek::testing

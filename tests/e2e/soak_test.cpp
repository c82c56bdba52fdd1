// Soak test of the Garmin link against the receiver simulator's faults: a
// long download (-P -R -T -W of the "big" receiver, over 2000 packets) with a
// fault on the receiver's side every few packets, and the upload of the
// file it gave back into a receiver that refuses a packet every few packets.
//
// The faults are drawn from a seed, printed with the test's output; set
// ZENTREK_SOAK_SEED to replay a failing run:
//   ZENTREK_SOAK_SEED=1234 test_e2e --gtest_filter='Soak*'
//
// What must hold:
// - download: the exchange file equals the fault-free one except for one
//   empty line for each frame that failed its check (a wrong checksum, a
//   frame cut short), each in front of the lines of the packet that was
//   sent again; noise between frames and packets of an unknown type add
//   nothing to the file (the unknown ones are reported on the error stream);
// - upload: the receiver accepted every record exactly once, in the order
//   of the fault-free upload; the refused packets are sent again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/sim_harness.h"

namespace zentrek::testing {
namespace {

// The big receiver's packets, numbered as the simulator numbers what it
// sends: 1 product data, 2 capability array; -P: 3 records, 4-12 proximity,
// 13 transfer complete; -R: 14 records, 15-634 (20 routes: a header and
// 30 waypoints each), 635 transfer complete; -T: 636 records, 637-1636 the
// track points, 1637 transfer complete; -W: 1638 records, 1639-2138 the
// waypoints, 2139 transfer complete.
constexpr int first_faulty_packet = 3;  // the product record and the array come first, unfaulted
constexpr int last_sent_packet = 2139;
constexpr int track_points = 1000;
constexpr int waypoints = 500;

const char* const download_faults[] = {"bad-checksum", "garbage", "truncate", "unknown"};

unsigned soak_seed() {
  if (const char* text = std::getenv("ZENTREK_SOAK_SEED")) return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The pieces of an exchange file between its line feeds, the piece after
// the last one included: the program begins its lines with the line feed,
// so a bad frame at the very end adds a line feed after the last line.
std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\n') pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A fault placed on sent (download) or host (upload) packet number.
struct fault {
  std::string kind;
  int packet;
};

// Faults every 3 to 10 packets from first to last, kinds drawn from kinds.
std::vector<fault> draw_faults(std::mt19937& rng, int first, int last, const std::vector<std::string>& kinds) {
  std::vector<fault> faults;
  std::uniform_int_distribution<int> gap(3, 10);
  std::uniform_int_distribution<std::size_t> kind(0, kinds.size() - 1);
  for (int n = first + gap(rng) - 3; n <= last; n += gap(rng)) faults.push_back({kinds[kind(rng)], n});
  return faults;
}

std::vector<std::string> fault_options(const std::vector<fault>& faults) {
  std::vector<std::string> options;
  for (const fault& f : faults) {
    options.push_back("--fault");
    options.push_back(f.kind + "@" + std::to_string(f.packet));
  }
  return options;
}

// Runs gpssim with options, serving zentrek run with args (-S{pty} first).
program_result run_with_simulator(std::vector<std::string> options, const std::vector<std::string>& args) {
  options.push_back("--");
  options.push_back(zentrek_binary());
  options.push_back("-S{pty}");
  options.insert(options.end(), args.begin(), args.end());
  return run_program(gpssim_binary(), options, ".", std::nullopt, 60);
}

// Aligns got with want where got may hold extra empty lines; returns the
// places (indexes into want, before which each extra line stands), or
// nothing with *mismatch set to the first line of got that fits nowhere.
std::vector<std::size_t> extra_empty_lines(const std::vector<std::string>& want, const std::vector<std::string>& got,
                                           std::string* mismatch) {
  std::vector<std::size_t> places;
  std::size_t j = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (j < want.size() && got[i] == want[j]) {
      ++j;
    } else if (got[i].empty()) {
      places.push_back(j);
    } else {
      *mismatch = "line " + std::to_string(i + 1) + " \"" + got[i] + "\", expected \"" +
                  (j < want.size() ? want[j] : std::string("(end of file)")) + "\"";
      return {};
    }
  }
  if (j != want.size()) *mismatch = "the file ends before \"" + want[j] + "\"";
  return places;
}

// For each sent packet of the big download (index: its number), the piece
// of the clean file before which a bad frame's empty line stands when that
// packet comes bad and is sent again: the first non-empty piece written for
// the packet, or for a packet that writes none (records, most transfer
// completes) the first one written after it; want.size() at the very end.
// Empty pieces in front are passed over, as extra_empty_lines matches them
// first.  Built from the clean file: the proximity pairs ("W", "P"), the
// routes (the previous route's "E  nn" or the first "Route Data", then one
// "W" a route waypoint), the routes' end line, the "T" lines, the "W" lines.
// Returns nothing when the file is not laid out so.
std::vector<std::size_t> places_of_packets(const std::vector<std::string>& want) {
  auto starts = [](const std::string& piece, const char* prefix) { return piece.rfind(prefix, 0) == 0; };
  std::vector<std::size_t> proximity, route_starts, route_waypoints, tracks, waypoints_after;
  std::size_t routes_end = 0;
  bool in_routes = false, after_tracks = false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string& piece = want[i];
    if (starts(piece, "P  ") && i > 0) proximity.push_back(i - 1);  // its W piece
    else if (piece == "Route Data") {
      in_routes = true;
      route_starts.push_back(route_starts.empty() ? i : i - 1);  // the first, or the "E  nn" before it
    } else if (starts(piece, "E  ") && piece.find("End of Route data") != std::string::npos) {
      routes_end = i;
      in_routes = false;
    } else if (starts(piece, "W  ") && in_routes) route_waypoints.push_back(i);
    else if (starts(piece, "T  ")) {
      tracks.push_back(i);
      after_tracks = true;
    } else if (starts(piece, "W  ") && after_tracks) waypoints_after.push_back(i);
  }
  if (proximity.size() != 9 || route_starts.size() != 20 || route_waypoints.size() != 600 ||
      tracks.size() != std::size_t(track_points) || waypoints_after.size() != std::size_t(waypoints) ||
      routes_end == 0)
    return {};
  std::vector<std::size_t> place(last_sent_packet + 1, 0);
  int n = first_faulty_packet;
  place[std::size_t(n++)] = proximity.front();  // records
  for (std::size_t p : proximity) place[std::size_t(n++)] = p;
  place[std::size_t(n++)] = route_starts.front();  // transfer complete: the routes come next
  place[std::size_t(n++)] = route_starts.front();  // records
  for (std::size_t r = 0; r < route_starts.size(); ++r) {
    place[std::size_t(n++)] = route_starts[r];
    for (std::size_t k = 0; k < 30; ++k) place[std::size_t(n++)] = route_waypoints[30 * r + k];
  }
  place[std::size_t(n++)] = routes_end;
  place[std::size_t(n++)] = tracks.front();  // records
  for (std::size_t t : tracks) place[std::size_t(n++)] = t;
  place[std::size_t(n++)] = waypoints_after.front();  // transfer complete: the waypoints come next
  place[std::size_t(n++)] = waypoints_after.front();  // records
  for (std::size_t w : waypoints_after) place[std::size_t(n++)] = w;
  place[std::size_t(n++)] = want.size();  // transfer complete: the end of the file
  return n == last_sent_packet + 1 ? place : std::vector<std::size_t>{};
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = soak_seed();
    std::cout << "soak seed " << seed_ << " (replay with ZENTREK_SOAK_SEED=" << seed_ << ")" << std::endl;
    RecordProperty("soak_seed", std::to_string(seed_));
  }
  unsigned seed_ = 0;
};

TEST_F(Soak, DownloadWithAFaultEveryFewPacketsGivesTheFaultFreeFilePlusOneEmptyLinePerBadFrame) {
  SCOPED_TRACE("ZENTREK_SOAK_SEED=" + std::to_string(seed_));
  scratch_directory dir("soak_download_" + std::to_string(seed_));
  const std::vector<std::string> download = {"-P", "-R", "-T", "-W"};

  std::vector<std::string> args = download;
  args.push_back("clean.txt");
  const program_result clean = run_with_simulator({"--generate", "big"}, args);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<std::string> want = pieces_of(read_file("clean.txt"));
  ASSERT_GT(want.size(), 2000u);

  std::mt19937 rng(seed_);
  const std::vector<fault> faults =
      draw_faults(rng, first_faulty_packet, last_sent_packet, {std::begin(download_faults), std::end(download_faults)});
  std::vector<std::string> options = {"--generate", "big", "--truncate-silence", "20", "--record", "record.txt"};
  const std::vector<std::string> more = fault_options(faults);
  options.insert(options.end(), more.begin(), more.end());
  args = download;
  args.push_back("faulty.txt");
  const program_result faulty = run_with_simulator(options, args);
  ASSERT_EQ(faulty.status, 0) << faulty.err;

  const std::vector<std::size_t> place_of = places_of_packets(want);
  ASSERT_EQ(place_of.size(), std::size_t(last_sent_packet + 1)) << "the clean file's layout";

  std::size_t bad_frames = 0, unknown = 0;
  std::multiset<std::size_t> expected_places;
  for (const fault& f : faults) {
    if (f.kind == "unknown") ++unknown;
    if (f.kind != "bad-checksum" && f.kind != "truncate") continue;
    ++bad_frames;
    expected_places.insert(place_of[std::size_t(f.packet)]);
  }
  std::cout << faults.size() << " faults: " << bad_frames << " bad frames, " << unknown << " unknown packets"
            << std::endl;

  std::string mismatch;
  const std::vector<std::string> got = pieces_of(read_file("faulty.txt"));
  const std::vector<std::size_t> places = extra_empty_lines(want, got, &mismatch);
  ASSERT_TRUE(mismatch.empty()) << mismatch;
  EXPECT_EQ(places.size(), bad_frames) << "extra empty lines";
  const std::multiset<std::size_t> found(places.begin(), places.end());
  for (std::size_t place : expected_places)
    EXPECT_EQ(found.count(place), expected_places.count(place))
        << "empty lines in front of piece " << place << " of the clean file: \""
        << (place < want.size() ? want[place] : std::string("(end of file)")) << "\"";
  EXPECT_EQ(count_of(faulty.err, "Unknow type 0x40\n"), unknown);
  // Every bad frame was refused by name, and nothing else was.
  EXPECT_EQ(count_of(read_file("record.txt"), "nak "), bad_frames);
}

TEST_F(Soak, UploadIntoAReceiverThatRefusesEveryFewPacketsDeliversEachRecordOnceInOrder) {
  SCOPED_TRACE("ZENTREK_SOAK_SEED=" + std::to_string(seed_));
  scratch_directory dir("soak_upload_" + std::to_string(seed_));
  // The file to upload: the big receiver's contents as downloaded.
  const program_result download = run_with_simulator({"--generate", "big"}, {"-P", "-R", "-T", "-W", "big.txt"});
  ASSERT_EQ(download.status, 0) << download.err;

  const program_result clean = run_with_simulator({"--record", "clean.txt"}, {"-U", "big.txt"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<std::string> want = lines_of(read_file("clean.txt"));
  ASSERT_GT(want.size(), 2000u);

  // Host packets are numbered from 1, the product request first; each
  // refused packet sent again takes a new number.
  std::mt19937 rng(seed_ ^ 0x5eedu);
  const std::vector<fault> faults = draw_faults(rng, 2, int(want.size()), {"nak"});
  std::vector<std::string> options = {"--record", "faulty.txt"};
  const std::vector<std::string> more = fault_options(faults);
  options.insert(options.end(), more.begin(), more.end());
  const program_result faulty = run_with_simulator(options, {"-U", "big.txt"});
  ASSERT_EQ(faulty.status, 0) << faulty.err;

  std::vector<std::string> accepted;
  std::size_t refused = 0;
  for (const std::string& line : lines_of(read_file("faulty.txt"))) {
    if (line.rfind("naked ", 0) == 0) ++refused;
    else accepted.push_back(line);
  }
  std::size_t applicable = 0;
  for (const fault& f : faults)
    if (std::size_t(f.packet) <= accepted.size() + refused) ++applicable;
  std::cout << applicable << " packets refused" << std::endl;
  EXPECT_EQ(refused, applicable);
  ASSERT_EQ(accepted.size(), want.size()) << "records accepted by the receiver";
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(accepted[i], want[i]) << "accepted record " << i + 1;
}

}  // namespace
}  // namespace zentrek::testing

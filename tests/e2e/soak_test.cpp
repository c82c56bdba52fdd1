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
#include <map>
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
constexpr int first_track_packet = 637;
constexpr int track_points = 1000;
constexpr int first_waypoint_packet = 1639;
constexpr int waypoints = 500;

const char* const download_faults[] = {"bad-checksum", "garbage", "truncate", "unknown"};

unsigned soak_seed() {
  if (const char* text = std::getenv("ZENTREK_SOAK_SEED")) return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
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
  const std::vector<std::string> want = lines_of(read_file("clean.txt"));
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

  // Where each bad frame's empty line must stand: in front of the line of
  // the track point or waypoint sent again (the k-th T line; the W line of
  // WPkkkk after the track log).  Other packets' places are not worked out.
  std::size_t last_track_line = 0;
  std::vector<std::size_t> track_lines;
  std::map<std::string, std::size_t> waypoint_lines;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i].rfind("T  ", 0) == 0) {
      track_lines.push_back(i);
      last_track_line = i;
    }
  }
  for (std::size_t i = last_track_line; i < want.size(); ++i)
    if (want[i].rfind("W  WP", 0) == 0) waypoint_lines[want[i].substr(3, 6)] = i;
  ASSERT_EQ(track_lines.size(), std::size_t(track_points));
  ASSERT_EQ(waypoint_lines.size(), std::size_t(waypoints));

  std::size_t bad_frames = 0, unknown = 0;
  std::multiset<std::size_t> known_places;
  for (const fault& f : faults) {
    if (f.kind == "unknown") ++unknown;
    if (f.kind != "bad-checksum" && f.kind != "truncate") continue;
    ++bad_frames;
    if (f.packet >= first_track_packet && f.packet < first_track_packet + track_points) {
      known_places.insert(track_lines[std::size_t(f.packet - first_track_packet)]);
    } else if (f.packet >= first_waypoint_packet && f.packet < first_waypoint_packet + waypoints) {
      char id[8];
      std::snprintf(id, sizeof id, "WP%04d", f.packet - first_waypoint_packet + 1);
      known_places.insert(waypoint_lines[id]);
    }
  }
  std::cout << faults.size() << " faults: " << bad_frames << " bad frames, " << unknown << " unknown packets"
            << std::endl;

  std::string mismatch;
  const std::vector<std::string> got = lines_of(read_file("faulty.txt"));
  const std::vector<std::size_t> places = extra_empty_lines(want, got, &mismatch);
  ASSERT_TRUE(mismatch.empty()) << mismatch;
  EXPECT_EQ(places.size(), bad_frames) << "extra empty lines";
  const std::multiset<std::size_t> found(places.begin(), places.end());
  for (std::size_t place : known_places)
    EXPECT_GE(found.count(place), known_places.count(place))
        << "no empty line in front of \"" << want[place] << "\" (line " << place + 1 << " of the clean file)";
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

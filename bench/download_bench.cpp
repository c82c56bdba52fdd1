// Speed of a full download (-P -R -T -W) from the receiver simulator's
// "big" receiver: 500 waypoints, 20 routes of 30 waypoints, 1000 track
// points, 9 proximity waypoints.
//
//  (a) unpaced: the simulator answers at once, so the wall time is nearly all
//      the two programs' own work.  Reported: wall time, packets both ways,
//      the program's processor time (user + system from wait4) per packet
//      and the wall time per packet.  Goal: under 50 us added per packet.
//  (b) paced at 9600 baud (gpssim --pace): total time against the wire time
//      of the bytes, 10 bit times a byte.  Only the simulator's bytes are
//      paced (the program's go into the pseudo-terminal at once), so the
//      figure that shows the program's share is the total against the wire
//      time of the simulator's bytes; the wire time of both directions is
//      printed beside it (a real line carries both at 9600 baud, one after
//      the other, since every packet waits for its acknowledgement).
//      Goal: within 2%.
//
// Packets and bytes are counted from what the run leaves behind: the bytes
// the program received from its capture file deg.cap (unmasked and split
// into frames here), the packets it sent from the simulator's record file,
// whose frames are rebuilt here to count their bytes.
//
// The last lines are machine-readable, one figure a line:
//   RESULT name value
//
//   download_bench [runs]   (default 3 unpaced runs, the best is reported)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned char dle = 0x10;
constexpr unsigned char etx = 0x03;
constexpr unsigned char capture_mask = 0x5A;  // deg.cap holds every byte XOR this
constexpr double baud = 9600.0;
constexpr double bits_per_byte = 10.0;

double seconds_of(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Frames in the received byte stream: a frame starts at a DLE followed by
// anything but DLE or ETX and ends at an unpaired DLE ETX.
std::size_t count_frames(const std::string& bytes) {
  std::size_t frames = 0;
  bool in_frame = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (b != dle) continue;
    if (!in_frame) {
      if (next != dle && next != etx) in_frame = true;
      ++i;
    } else if (next == etx) {
      ++frames;
      in_frame = false;
      ++i;
    } else if (next == dle) {
      ++i;  // a doubled data byte
    }
  }
  return frames;
}

// Bytes on the wire of a packet: DLE, id, size, data, checksum, DLE ETX,
// every size, data or checksum byte 0x10 doubled.
std::size_t frame_bytes(unsigned char id, const std::vector<unsigned char>& data) {
  std::size_t n = 4;  // DLE id ... DLE ETX
  unsigned sum = id + data.size();
  n += 1 + (data.size() == dle);
  for (unsigned char b : data) {
    n += 1 + (b == dle);
    sum += b;
  }
  const unsigned char checksum = static_cast<unsigned char>((256 - sum % 256) % 256);
  n += 1 + (checksum == dle);
  return n;
}

// The bytes of one host packet named by a record file line.  A download
// sends only product requests, commands, ACKs and NAKs; anything else
// counts as 0 and is reported.
std::size_t host_packet_bytes(const std::string& line, std::size_t* unknown) {
  std::istringstream in(line);
  std::string kind, arg;
  in >> kind >> arg;
  if (kind == "product_request") return frame_bytes(0xFE, {});
  if (kind == "command") return frame_bytes(0x0A, {static_cast<unsigned char>(std::stoi(arg)), 0});
  if ((kind == "ack" || kind == "nak") && arg.rfind("0x", 0) == 0)
    return frame_bytes(kind == "ack" ? 0x06 : 0x15,
                       {static_cast<unsigned char>(std::stoi(arg.substr(2), nullptr, 16)), 0});
  ++*unknown;
  return 0;
}

struct run_result {
  bool ok = false;
  double wall = 0, user = 0, system = 0;
  std::size_t received_bytes = 0, received_packets = 0;
  std::size_t sent_bytes = 0, sent_packets = 0, unknown_lines = 0;
  std::size_t lines = 0;
};

// One download: gpssim serving the big receiver, the program started by us
// (so that wait4 gives its own resource usage, not the simulator's).
run_result download(const std::string& zentrek, const std::string& gpssim, bool pace, const std::string& dir) {
  run_result r;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return r;
  std::vector<std::string> sim_args = {gpssim, "--generate", "big", "--record", dir + "/record.txt"};
  if (pace) sim_args.push_back("--pace");
  const pid_t sim = fork();
  if (sim == 0) {
    std::vector<char*> argv;
    for (std::string& a : sim_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = open((dir + "/gpssim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(pipe_fds[1], 1);
    if (err >= 0) dup2(err, 2);
    close(pipe_fds[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string pty;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') pty += c;
  if (pty.empty()) {
    std::fprintf(stderr, "gpssim gave no terminal (see %s/gpssim.err)\n", dir.c_str());
    waitpid(sim, nullptr, 0);
    return r;
  }

  std::vector<std::string> args = {zentrek, "-S" + pty, "-P", "-R", "-T", "-W", "big.txt"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((dir + "/screen.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((dir + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  r.wall = now() - start;
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  close(pipe_fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "zentrek ended with status %d (see %s/errors.txt)\n", status, dir.c_str());
    return r;
  }
  r.user = seconds_of(usage.ru_utime);
  r.system = seconds_of(usage.ru_stime);

  std::string received = slurp(dir + "/deg.cap");
  for (char& b : received) b = static_cast<char>(static_cast<unsigned char>(b) ^ capture_mask);
  r.received_bytes = received.size();
  r.received_packets = count_frames(received);

  std::istringstream record(slurp(dir + "/record.txt"));
  for (std::string line; std::getline(record, line);) {
    r.sent_bytes += host_packet_bytes(line, &r.unknown_lines);
    ++r.sent_packets;
  }
  std::istringstream out(slurp(dir + "/big.txt"));
  for (std::string line; std::getline(out, line);) ++r.lines;
  r.ok = true;
  return r;
}

void describe(const char* legend, const run_result& r) {
  const std::size_t packets = r.received_packets + r.sent_packets;
  std::printf("%s: wall %.3f s, cpu %.3f s (user %.3f, system %.3f), %zu lines written\n", legend, r.wall,
              r.user + r.system, r.user, r.system, r.lines);
  std::printf("  packets: %zu received (%zu bytes), %zu sent (%zu bytes), %zu in all\n", r.received_packets,
              r.received_bytes, r.sent_packets, r.sent_bytes, packets);
  if (r.unknown_lines != 0) std::printf("  %zu record lines of unknown size (bytes not counted)\n", r.unknown_lines);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string zentrek = ZENTREK_BINARY;
  const std::string gpssim = GPSSIM_BINARY;
  char dir_template[] = "/tmp/zentrek-download-XXXXXX";
  const char* base = mkdtemp(dir_template);
  if (base == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }

  // (a) unpaced: the best of several runs (the least disturbed by the rest
  // of the machine).
  run_result best;
  for (int i = 0; i < runs; ++i) {
    const std::string dir = std::string(base) + "/unpaced" + std::to_string(i);
    mkdir(dir.c_str(), 0777);
    const run_result r = download(zentrek, gpssim, false, dir);
    if (!r.ok) return 2;
    if (!best.ok || r.user + r.system < best.user + best.system) best = r;
  }
  describe("unpaced download (best of runs)", best);
  const double packets = static_cast<double>(best.received_packets + best.sent_packets);
  const double cpu_us = 1e6 * (best.user + best.system) / packets;
  const double wall_us = 1e6 * best.wall / packets;
  std::printf("  per packet: cpu %.2f us, wall %.2f us (goal: under 50 us added per packet)\n", cpu_us, wall_us);

  // (b) paced at 9600 baud.
  const std::string dir = std::string(base) + "/paced";
  mkdir(dir.c_str(), 0777);
  const run_result p = download(zentrek, gpssim, true, dir);
  if (!p.ok) return 2;
  describe("paced download at 9600 baud", p);
  const double wire_received = p.received_bytes * bits_per_byte / baud;
  const double wire_both = (p.received_bytes + p.sent_bytes) * bits_per_byte / baud;
  const double paced_packets = static_cast<double>(p.received_packets + p.sent_packets);
  std::printf("  wire time: %.3f s for the simulator's bytes, %.3f s for both directions\n", wire_received,
              wire_both);
  std::printf("  total/wire: %.4f against the simulator's bytes, %.4f against both directions (goal: within 2%%)\n",
              p.wall / wire_received, p.wall / wire_both);
  std::printf("  beyond the simulator's wire time: %.3f s = %.1f us per packet\n", p.wall - wire_received,
              1e6 * (p.wall - wire_received) / paced_packets);
  std::printf("scratch directory: %s\n", base);

  std::printf("RESULT packets %.0f\n", packets);
  std::printf("RESULT unpaced_wall_s %.4f\n", best.wall);
  std::printf("RESULT cpu_us_per_packet %.3f\n", cpu_us);
  std::printf("RESULT wall_us_per_packet %.3f\n", wall_us);
  std::printf("RESULT paced_wall_s %.4f\n", p.wall);
  std::printf("RESULT wire_s_received %.4f\n", wire_received);
  std::printf("RESULT wire_s_both %.4f\n", wire_both);
  std::printf("RESULT paced_ratio_received %.5f\n", p.wall / wire_received);
  std::printf("RESULT paced_ratio_both %.5f\n", p.wall / wire_both);
  return 0;
}

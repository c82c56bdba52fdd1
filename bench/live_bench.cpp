// Live mode's cost: how long a fix takes from the last byte of its D800
// frame reaching the line to its sentences being written, and the
// processor time a fix costs.
//
// The bench is the receiver itself, on a pseudo-terminal: it answers the
// product request as an eTrex Vista (product record and a capability array
// with A800 D800), acknowledges every command, and after command 49 sends
// one D800 frame, waits until the program under test has written the
// sentences of that fix on its standard output (a pipe the bench reads),
// and sends the next: 10,000 fixes unpaced, each timed from the return of
// the write that put its frame's last byte into the terminal to the read
// that brought its last sentence.  A second run sends a fix once a second
// for a while and reports the program's processor time over the whole run
// (start-up included) as a share of one core.
//
// The peer, on the same receiver and the same fixes: GPSBabel's realtime
// mode, `gpsbabel -T -i garmin -f PTY -o nmea -F -`.  Both programs are
// run on one CPU (taskset, when it is there).
//
//   live_bench [FIXES] [SECONDS_AT_1HZ]
//
// Prints one line a figure; "RESULT name value" lines for scripts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "layouts.h"
#include "wire.h"

namespace {

using steady = std::chrono::steady_clock;

struct run_result {
  bool ok = false;
  std::vector<double> latencies_us;
  double cpu_s = 0;
  double wall_s = 0;
  long fixes = 0;
};

struct subject {
  const char* legend;
  std::vector<std::string> args;  // "{pty}" stands for the terminal
  const char* last_sentence;      // the sentence that ends a fix's output
};

std::string substitute(const std::string& arg, const std::string& pty) {
  const std::size_t at = arg.find("{pty}");
  return at == std::string::npos ? arg : arg.substr(0, at) + pty + arg.substr(at + 5);
}

// The fix of number n: a walk north-east at 1 m/s, one second apart.
gpssim::bytes fix_number(long n) {
  return gpssim::pvt_record(51.0 + n * 1e-5, -1.0 + n * 1e-5, 100.0f, -47.0f, 0.7f, 0.7f, 0.0f, 3,
                            388800.0 + static_cast<double>(n % 200000), 12572, 18);
}

run_result run(const subject& s, long fixes, double paced_seconds) {
  run_result r;
  gpssim::fixture unit = gpssim::default_fixture();
  const gpssim::unit_profile* vista = gpssim::find_profile("etrex-vista");
  if (vista == nullptr) return r;
  gpssim::apply_profile(*vista, &unit);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave = ptsname(master);
  termios t{};
  const int slave_fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  if (slave_fd >= 0 && tcgetattr(slave_fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(slave_fd, TCSANOW, &t);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return r;

  char dir[] = "/tmp/live_bench.XXXXXX";
  if (mkdtemp(dir) == nullptr) return r;
  const auto start = steady::now();
  const pid_t child = fork();
  if (child == 0) {
    // The program's files (zentrek's capture file) go to a directory of
    // their own.
    if (chdir(dir) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err, 2);
    close(out_pipe[0]);
    close(master);
    if (slave_fd >= 0) close(slave_fd);
    std::vector<std::string> args;
    for (const std::string& a : s.args) args.push_back(substitute(a, slave));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  if (slave_fd >= 0) close(slave_fd);
  fcntl(out_pipe[0], F_SETFL, fcntl(out_pipe[0], F_GETFL) | O_NONBLOCK);

  gpssim::frame_reader reader;
  bool pvt_on = false;
  bool waiting = false;
  long sent = 0;
  steady::time_point sent_at{};
  steady::time_point next_paced = steady::now();
  std::string output;
  const auto give_up = steady::now() + std::chrono::seconds(paced_seconds > 0 ? static_cast<long>(paced_seconds) + 30 : 300);
  const auto paced_end = steady::now() + std::chrono::milliseconds(static_cast<long>(paced_seconds * 1000));
  const auto send = [&](const gpssim::packet& p) {
    const gpssim::bytes frame = gpssim::build_frame(p);
    std::size_t done = 0;
    while (done < frame.size()) {
      const ssize_t n = write(master, frame.data() + done, frame.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      else {
        pollfd w{master, POLLOUT, 0};
        poll(&w, 1, 100);
      }
    }
  };
  const auto answer = [&](const gpssim::packet& p) {
    if (p.id == gpssim::pid_ack || p.id == gpssim::pid_nak) return;
    send({gpssim::pid_ack, {p.id, 0}});
    if (p.id == gpssim::pid_product_request) {
      send({gpssim::pid_product_data, unit.product});
      send({gpssim::pid_protocol_array, unit.protocols});
    }
    if (p.id == gpssim::pid_command && p.data.size() == 2) {
      const int number = p.data[0] | p.data[1] << 8;
      if (number == 49) pvt_on = true;
      if (number == 50) pvt_on = false;
      // GPSBabel asks for the clock and the position before it starts.
      if (number == 5) send({gpssim::pid_date_time, gpssim::clock_record(6, 6, 2024, 12, 0, 0)});
      if (number == 2) send({gpssim::pid_position, gpssim::position_record(0.89, -0.017)});
    }
  };
  bool done = false;
  while (!done && steady::now() < give_up) {
    const auto now = steady::now();
    if (pvt_on && !waiting && paced_seconds <= 0 && sent < fixes) {
      send({gpssim::pid_pvt, fix_number(sent)});
      sent_at = steady::now();
      waiting = true;
      ++sent;
    }
    if (pvt_on && paced_seconds > 0 && now >= next_paced) {
      if (now >= paced_end) break;
      send({gpssim::pid_pvt, fix_number(sent)});
      ++sent;
      next_paced += std::chrono::seconds(1);
    }
    int timeout_ms = 200;
    if (paced_seconds > 0) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(next_paced - steady::now()).count();
      timeout_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(until, 200)));
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
    poll(fds, 2, timeout_ms);
    if (fds[1].revents & POLLIN) {
      char buf[65536];
      const ssize_t n = read(out_pipe[0], buf, sizeof buf);
      if (n > 0) {
        if (std::getenv("LIVE_BENCH_SHOW") != nullptr && r.fixes < 3) std::fwrite(buf, 1, static_cast<std::size_t>(n), stderr);
        output.append(buf, static_cast<std::size_t>(n));
        // A fix is written when its last sentence's line has ended.
        std::size_t end = output.find(s.last_sentence);
        while (end != std::string::npos && output.find('\n', end) != std::string::npos) {
          if (waiting) {
            r.latencies_us.push_back(
                std::chrono::duration<double, std::micro>(steady::now() - sent_at).count());
            waiting = false;
          }
          ++r.fixes;
          output.erase(0, output.find('\n', end) + 1);
          end = output.find(s.last_sentence);
        }
        if (paced_seconds <= 0 && r.fixes >= fixes) done = true;
      } else if (n == 0) {
        break;  // the program ended
      }
    }
    if (fds[0].revents & POLLIN) {
      uint8_t buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        gpssim::frame_reader::frame f;
        if (reader.feed(buf[i], &f) && f.good) answer(f.pkt);
      }
    }
  }
  kill(child, SIGTERM);
  // The program's last words (the stop command) are taken and answered.
  const auto grace = steady::now() + std::chrono::seconds(3);
  int status = 0;
  rusage usage{};
  for (;;) {
    if (wait4(child, &status, WNOHANG, &usage) == child) break;
    if (steady::now() > grace) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
    uint8_t buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      gpssim::frame_reader::frame f;
      if (reader.feed(buf[i], &f) && f.good) answer(f.pkt);
    }
    char drain[4096];
    while (read(out_pipe[0], drain, sizeof drain) > 0) {
    }
    usleep(2000);
  }
  r.wall_s = std::chrono::duration<double>(steady::now() - start).count();
  r.cpu_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  close(master);
  close(out_pipe[0]);
  unlink((std::string(dir) + "/deg.cap").c_str());
  rmdir(dir);
  r.ok = paced_seconds > 0 ? r.fixes > 0 : r.fixes >= fixes;
  return r;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[at];
}

}  // namespace

int main(int argc, char** argv) {
  const long fixes = argc > 1 ? std::atol(argv[1]) : 10000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  const bool pinned = access("/usr/bin/taskset", X_OK) == 0;
  std::vector<std::string> on_one_cpu;
  if (pinned) on_one_cpu = {"taskset", "-c", "0"};
  std::vector<subject> subjects;
  {
    std::vector<std::string> z = on_one_cpu;
    z.insert(z.end(), {ZENTREK_BINARY, "-L", "-S{pty}"});
    subjects.push_back({"zentrek -L", z, "$GPVTG"});
  }
  if (access("/usr/bin/gpsbabel", X_OK) == 0) {
    std::vector<std::string> g = on_one_cpu;
    g.insert(g.end(), {"gpsbabel", "-T", "-i", "garmin", "-f", "{pty}", "-o", "nmea", "-F", "-"});
    // Its sentences of a fix end with a GSA.
    subjects.push_back({"gpsbabel -T -i garmin -o nmea", g, "$GPGSA"});
  }
  int failed = 0;
  std::vector<double> medians, cpus;
  for (const subject& s : subjects) {
    const run_result fast = run(s, fixes, 0);
    if (!fast.ok) {
      std::printf("%s: unpaced run failed (%ld of %ld fixes written)\n", s.legend, fast.fixes, fixes);
      failed = 1;
      medians.push_back(0);
      cpus.push_back(0);
      continue;
    }
    const double median = percentile(fast.latencies_us, 0.5);
    const double p99 = percentile(fast.latencies_us, 0.99);
    const double cpu_per_fix = fast.cpu_s / static_cast<double>(fast.fixes) * 1e6;
    std::printf("%s: %ld fixes unpaced%s: latency median %.1f us, 99th percentile %.1f us; CPU %.1f us a fix\n",
                s.legend, fast.fixes, pinned ? " on one CPU" : "", median, p99, cpu_per_fix);
    medians.push_back(median);
    cpus.push_back(cpu_per_fix);
    const run_result slow = run(s, 0, seconds);
    const double share = slow.wall_s > 0 ? slow.cpu_s / slow.wall_s * 100 : 0;
    std::printf("%s: %ld fixes at 1 Hz over %.1f s: CPU %.3f s = %.4f %% of one core\n", s.legend, slow.fixes,
                slow.wall_s, slow.cpu_s, share);
    if (&s == &subjects.front()) {
      std::printf("RESULT latency_median_us %.1f\nRESULT latency_p99_us %.1f\nRESULT cpu_us_per_fix %.1f\n", median,
                  p99, cpu_per_fix);
      std::printf("RESULT cpu_share_1hz_percent %.4f\n", share);
    }
  }
  if (medians.size() == 2 && medians[1] > 0 && cpus[1] > 0) {
    std::printf("ratio zentrek / gpsbabel: latency median %.3f, CPU a fix %.3f\n", medians[0] / medians[1],
                cpus[0] / cpus[1]);
    std::printf("RESULT latency_ratio_to_gpsbabel %.3f\nRESULT cpu_ratio_to_gpsbabel %.3f\n", medians[0] / medians[1],
                cpus[0] / cpus[1]);
  }
  return failed;
}

// gpssim: a simulated Garmin receiver (or NMEA source, or chart plotter) on a
// pseudo-terminal, for running the real program end to end.  See
// fixtures/README.md for the options, the fixture format and the record
// format.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "unit_options.h"
#include "layouts.h"
#include "receiver.h"

using namespace gpssim;

namespace {

const char usage_text[] =
    "usage: gpssim [options] [-- command args...]\n"
    "  --fixture FILE          receiver contents (see fixtures/README.md)\n"
    "  --generate big|stuff    ready-made contents instead of a fixture\n"
    "  --record FILE           write every host packet, decoded, one line each\n"
    "  --upload-fixture FILE   write the records the host uploads as a fixture of raw lines\n"
    "  --link PATH             make PATH a symbolic link to the pseudo-terminal\n"
    "  --fault KIND@N          bad-checksum, garbage, truncate, unknown (sent packet N);\n"
    "                          ignore, nak (host packet N); also --fault stuff,\n"
    "                          --fault random-every=K\n"
    "  --seed N                seed of the random faults\n"
    "  --truncate-silence MS   silence after a cut frame (default 300)\n"
    "  --resend-after MS       resend a packet the host leaves unanswered (default never)\n"
    "  --pace                  send at the line speed (--baud, default 9600)\n"
    "  --baud 9600|4800        line speed for --pace and --nmea\n"
    "  --nmea FILE             send the sentences of an NMEA log instead\n"
    "  --pace-ms MS            pause between NMEA sentences\n"
    "  --nmea-repeat           start the log again at its end (default: fall silent)\n"
    "  --plotter-record FILE   act as a chart plotter: store every byte received\n"
    "  --exit-after-idle S     end after S seconds without a byte from the host\n"
    "  --profile NAME          play a unit of that profile (product, array, record layouts)\n"
    "  --rate-change MODE      accept[:MAX], refuse or ignore the host's line speed requests\n"
    "  --rate-confirm-ms MS    fall back to 9600 when the pings do not come in time (default 2000)\n"
    "  --print-records         print the decoded records the unit would send, and end\n"
    "  --pvt-interval MS       pause between live fixes after command 49 (default 1000; 0: unpaced)\n"
    "  --pvt-repeat N          play the fixture's fixes N times (default 1; 0: for ever)\n"
    "  --pvt-on                stream live fixes from power-up, before any command\n"
    "  --pvt-from-track        make the live fixes from the track log\n"
    "  --pvt-deaf              acknowledge command 50 but stream on\n"
    "  --clock-set MODE        accept, refuse, ignore or keep (ack, clock unchanged) a clock the host sends\n";

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t got_term = 0;

void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) got_term = 1;
  const char c = static_cast<char>(sig);
  if (write(signal_pipe[1], &c, 1) < 0) {
  }
  errno = saved;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "gpssim: %s\n", text.c_str());
  std::exit(2);
}

void add_fault(const std::string& fault_text, fault_plan* plan, bool* stuff) {
  if (fault_text == "stuff") { *stuff = true; return; }
  long n;
  if (fault_text.rfind("random-every=", 0) == 0) {
    if (!parse_int(fault_text.substr(13), 1, 1000000, &n)) fail("bad fault \"" + fault_text + "\"");
    plan->random_every = int(n);
    return;
  }
  const std::size_t at = fault_text.find('@');
  if (at == std::string::npos || !parse_int(fault_text.substr(at + 1), 1, 100000000, &n))
    fail("bad fault \"" + fault_text + "\" (KIND@N)");
  const std::string kind = fault_text.substr(0, at);
  if (kind == "bad-checksum") plan->bad_checksum.insert(int(n));
  else if (kind == "garbage") plan->garbage.insert(int(n));
  else if (kind == "truncate") plan->truncate.insert(int(n));
  else if (kind == "unknown") plan->unknown.insert(int(n));
  else if (kind == "ignore") plan->ignore.insert(int(n));
  else if (kind == "nak") plan->nak.insert(int(n));
  else fail("unknown fault \"" + kind + "\"");
}

struct options {
  unit_options unit;  // the unit played and the files recorded, as usbsim takes them
  std::string link, nmea_file, plotter_file;
  fault_plan faults;
  bool seed_given = false;
  bool stuff = false;
  bool pace = false;
  bool nmea_repeat = false;
  long baud = 0;  // 0: 9600 for the Garmin link, 4800 for NMEA
  long pace_ms = 0;
  long exit_after_idle = 0;
  std::string rate_change;
  long rate_confirm_ms = -1;  // -1: as the fixture says
  bool print_records = false;
  std::vector<std::string> command;
};

options parse_options(int argc, char** argv) {
  options o;
  read_options(argc, argv, o.unit, o.command, [&](const std::string& a, const std::function<std::string()>& value) {
    long n;
    if (a == "--link") o.link = value();
    else if (a == "--fault") add_fault(value(), &o.faults, &o.stuff);
    else if (a == "--seed") {
      if (!parse_int(value(), 0, 4294967295L, &n)) fail("--seed takes a number");
      o.faults.seed = static_cast<unsigned>(n);
      o.seed_given = true;
    } else if (a == "--truncate-silence") {
      if (!parse_int(value(), 0, 600000, &n)) fail("--truncate-silence takes milliseconds");
      o.faults.truncate_silence_ms = int(n);
    } else if (a == "--resend-after") {
      if (!parse_int(value(), 0, 600000, &n)) fail("--resend-after takes milliseconds");
      o.faults.resend_after_ms = int(n);
    } else if (a == "--pace") o.pace = true;
    else if (a == "--baud") {
      if (!parse_int(value(), 300, 115200, &o.baud)) fail("--baud takes a line speed");
    } else if (a == "--nmea") o.nmea_file = value();
    else if (a == "--pace-ms") {
      if (!parse_int(value(), 0, 600000, &o.pace_ms)) fail("--pace-ms takes milliseconds");
    } else if (a == "--nmea-repeat") o.nmea_repeat = true;
    else if (a == "--plotter-record") o.plotter_file = value();
    else if (a == "--exit-after-idle") {
      if (!parse_int(value(), 1, 86400, &o.exit_after_idle)) fail("--exit-after-idle takes seconds");
    } else if (a == "--rate-change") o.rate_change = value();
    else if (a == "--rate-confirm-ms") {
      if (!parse_int(value(), 0, 600000, &o.rate_confirm_ms)) fail("--rate-confirm-ms takes milliseconds");
    } else if (a == "--print-records") o.print_records = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      std::exit(0);
    } else {
      std::fputs(usage_text, stderr);
      fail("unknown option \"" + a + "\"");
    }
  }, fail);
  return o;
}

// The sentences of an NMEA log, each ending in CR LF; the capture's comment
// lines (beginning with '#') and empty lines are left out.
std::vector<bytes> load_nmea(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path + ": cannot open the NMEA log");
  std::vector<bytes> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    line += "\r\n";
    lines.emplace_back(line.begin(), line.end());
  }
  return lines;
}

void set_rate_change(const std::string& text, fixture* f) {
  long n;
  f->rate_given = true;
  if (text == "ignore") f->rate = rate_mode::ignore;
  else if (text == "refuse") f->rate = rate_mode::refuse;
  else if (text == "accept") f->rate = rate_mode::accept, f->rate_max = 115200;
  else if (text.rfind("accept:", 0) == 0 && parse_int(text.substr(7), 300, 4000000, &n))
    f->rate = rate_mode::accept, f->rate_max = n;
  else fail("--rate-change takes accept, accept:MAX, refuse or ignore");
}

// What the unit would send for commands 7, 4, 6 and 3, one decoded line a
// record, in the form of the record file's decoded lines.
void print_records(const fixture& f) {
  std::vector<packet> all;
  for (const bytes& w : f.waypoints) all.push_back({pid_waypoint, w});
  for (const route_entry& r : f.routes) {
    all.push_back({pid_route_header, r.header});
    for (std::size_t i = 0; i < r.waypoints.size(); ++i) {
      if (i > 0 && i - 1 < r.links.size()) all.push_back({pid_route_link, r.links[i - 1]});
      all.push_back({pid_route_waypoint, r.waypoints[i]});
    }
  }
  for (const packet& t : f.tracks) all.push_back(t);
  for (const bytes& p : f.proximity) all.push_back({pid_proximity, p});
  for (const packet& p : all) std::printf("%s\n", decode_packet(f.layouts, p).c_str());
}

struct pty_pair {
  int master = -1;
  std::string slave_path;
};

pty_pair open_pty() {
  pty_pair p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) fail("cannot open a pseudo-terminal");
  const char* name = ptsname(p.master);
  if (name == nullptr) fail("cannot name the pseudo-terminal");
  p.slave_path = name;
  // Raw on both sides, so that nothing is echoed or translated before the
  // host sets the line up itself.  The settings stay with the terminal while
  // the master is open, across the host's opens and closes.
  struct termios t;
  if (tcgetattr(p.master, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(p.master, TCSANOW, &t);
  }
  const int slave = open(name, O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    if (tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
    close(slave);
  }
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  fcntl(p.master, F_SETFD, FD_CLOEXEC);
  return p;
}

std::string substitute(const std::string& arg, const std::string& path) {
  std::string out = arg;
  const std::string key = "{pty}";
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + path.size()))
    out.replace(at, key.size(), path);
  return out;
}

pid_t start_command(const std::vector<std::string>& command, const std::string& path) {
  std::vector<std::string> args;
  for (const std::string& a : command) args.push_back(substitute(a, path));
  const pid_t pid = fork();
  if (pid < 0) fail("cannot start the command");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "gpssim: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  return pid;
}

int wait_status_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Sends queued bytes and pauses to the master, one byte at a time at the
// line speed when pacing, else as fast as the terminal takes them.
class sender {
 public:
  sender(int fd, bool pace, long baud)
      : fd_(fd), pace_(pace), baud_(baud), byte_time_(std::chrono::nanoseconds(10000000000LL / baud)) {}

  // Returns true when it needs POLLOUT.
  bool pump(std::deque<output_item>& q, clock_type::time_point now) {
    while (!q.empty()) {
      output_item& item = q.front();
      if (item.data.empty()) {
        if (!pausing_) {
          pausing_ = true;
          due_ = false;
          pause_end_ = now + std::chrono::milliseconds(item.pause_ms);
        }
        if (now < pause_end_) return false;
        pausing_ = false;
        q.pop_front();
        continue;
      }
      if (pace_ && now < next_byte_) {
        due_ = true;
        return false;
      }
      const std::size_t want = pace_ ? 1 : item.data.size() - offset_;
      const ssize_t n = write(fd_, item.data.data() + offset_, want);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return true;
        q.clear();  // the host went away; what it did not take is lost
        offset_ = 0;
        return false;
      }
      offset_ += static_cast<std::size_t>(n);
      if (pace_) {
        // A byte that waited for its slot goes out back to back with the
        // last one, as from a UART: the wake-up's lateness (timer slack,
        // tens of microseconds) is not added to every byte.  A byte that
        // found the line idle starts now.
        const bool on_time = due_ && now - next_byte_ < byte_time_;
        next_byte_ = (on_time ? next_byte_ : std::max(next_byte_, now)) + byte_time_;
        due_ = false;
      }
      if (offset_ >= item.data.size()) {
        offset_ = 0;
        q.pop_front();
      }
    }
    return false;
  }

  // When the next timed step is due, if one is waiting.
  bool deadline(const std::deque<output_item>& q, clock_type::time_point* when) const {
    if (q.empty()) return false;
    if (q.front().data.empty()) {
      *when = pausing_ ? pause_end_ : clock_type::now();
      return true;
    }
    if (pace_) {
      *when = next_byte_;
      return true;
    }
    return false;
  }

  // A new line speed for the bytes still to come.
  void set_baud(long baud) {
    if (baud == baud_ || baud <= 0) return;
    baud_ = baud;
    byte_time_ = std::chrono::nanoseconds(10000000000LL / baud);
  }

  void reset() {
    offset_ = 0;
    pausing_ = false;
    due_ = false;
  }

 private:
  int fd_;
  bool pace_;
  long baud_;
  clock_type::duration byte_time_;
  clock_type::time_point next_byte_{};
  clock_type::time_point pause_end_{};
  bool pausing_ = false;
  bool due_ = false;  // the front byte is waiting for its paced slot
  std::size_t offset_ = 0;
};

bool host_has_closed(int master) {
  struct pollfd p = {master, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

// Takes whatever the terminal still holds, without waiting.
template <typename Take>
void drain(int master, Take take) {
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) take(buf[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  options o = parse_options(argc, argv);

  fixture fx;
  if (o.stuff) o.unit.generate = "stuff";
  std::string error;
  if (!make_unit_fixture(o.unit, &fx, error)) fail(error);
  if (!o.rate_change.empty()) set_rate_change(o.rate_change, &fx);
  if (o.rate_confirm_ms >= 0) fx.rate_confirm_ms = int(o.rate_confirm_ms);
  if (o.print_records) {
    print_records(fx);
    return 0;
  }
  if (o.faults.random_every > 0) {
    if (!o.seed_given) o.faults.seed = static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid());
    std::fprintf(stderr, "gpssim: seed %u\n", o.faults.seed);
  }

  const bool nmea_mode = !o.nmea_file.empty();
  const bool plotter_mode = !o.plotter_file.empty();
  std::vector<bytes> nmea_lines;
  if (nmea_mode) nmea_lines = load_nmea(o.nmea_file);

  FILE* record = nullptr;
  FILE* upload_fixture = nullptr;
  if (!open_unit_files(o.unit, &record, &upload_fixture, error)) fail(error);
  FILE* plotter = nullptr;
  if (plotter_mode && (plotter = std::fopen(o.plotter_file.c_str(), "wb")) == nullptr)
    fail(o.plotter_file + ": cannot write the plotter record");

  if (pipe(signal_pipe) != 0) fail("cannot make a pipe");
  for (int fd : signal_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  pty_pair pty = open_pty();
  if (!o.link.empty()) {
    unlink(o.link.c_str());
    if (symlink(pty.slave_path.c_str(), o.link.c_str()) != 0) fail(o.link + ": cannot make the link");
  }
  const bool with_command = !o.command.empty();
  if (with_command) {
    std::fprintf(stderr, "gpssim: serving on %s\n", pty.slave_path.c_str());
  } else {
    std::printf("%s\n", pty.slave_path.c_str());
    std::fflush(stdout);
  }
  pid_t child = with_command ? start_command(o.command, pty.slave_path) : -1;
  int exit_code = 0;

  receiver rx(fx, o.faults, record, upload_fixture);
  rx.set_line_rate(o.baud != 0 ? o.baud : 9600);
  std::deque<output_item> nmea_out;
  std::size_t next_nmea = 0;
  clock_type::time_point next_nmea_time = clock_type::now();
  // NMEA sentences go at the line speed when --pace or --baud asks for it.
  const bool pace_bytes = o.pace || (nmea_mode && o.baud != 0);
  if (o.baud == 0) o.baud = nmea_mode ? 4800 : 9600;
  sender out(pty.master, pace_bytes, o.baud);
  std::deque<output_item>& queue = nmea_mode ? nmea_out : rx.output();

  bool host_present = !host_has_closed(pty.master);
  bool finishing = false;
  clock_type::time_point last_activity = clock_type::now();

  for (;;) {
    if (child > 0) {
      int status;
      if (waitpid(child, &status, WNOHANG) == child) {
        exit_code = wait_status_code(status);
        child = -1;
        // What the command wrote just before it ended is still in the
        // terminal: take it in (and record it) before ending.
        finishing = true;
      }
    }
    if (finishing) {
      drain(pty.master, [&](uint8_t b) {
        if (plotter != nullptr) std::fputc(b, plotter);
        else if (!nmea_mode) rx.on_byte(b);
      });
      break;
    }
    const bool idle_over =
        o.exit_after_idle > 0 && clock_type::now() - last_activity >= std::chrono::seconds(o.exit_after_idle);
    if (got_term || idle_over) {
      if (child > 0) {
        kill(child, SIGTERM);
        int status;
        waitpid(child, &status, 0);
        exit_code = wait_status_code(status);
      }
      break;
    }
    const clock_type::time_point now = clock_type::now();

    if (!host_present && !host_has_closed(pty.master)) {
      host_present = true;
      // A host that has just opened the line may still be setting it up
      // (and flushing it): let it settle before the first sentence.
      if (nmea_mode) next_nmea_time = std::max(next_nmea_time, now + std::chrono::milliseconds(50));
    }
    if (!host_present) {
      // A host may open the line, write and close it again between two
      // looks: its bytes wait in the terminal all the same.
      bool took = false;
      drain(pty.master, [&](uint8_t b) {
        took = true;
        if (plotter != nullptr) std::fputc(b, plotter);
        else if (!nmea_mode) rx.on_byte(b);
      });
      if (took) {
        last_activity = now;
        if (plotter != nullptr) std::fflush(plotter);
        if (host_has_closed(pty.master)) {
          rx.on_hangup();  // nobody is there to take an answer
        } else {
          host_present = true;  // it came while we looked: answer it
        }
      }
    }
    if (host_present && nmea_mode && nmea_out.empty() && now >= next_nmea_time && !nmea_lines.empty()) {
      if (next_nmea >= nmea_lines.size() && o.nmea_repeat) next_nmea = 0;
      if (next_nmea < nmea_lines.size()) nmea_out.push_back({nmea_lines[next_nmea++], 0});
    }
    // Timed sends first (a resend, a live fix), so that they go out now.
    if (!nmea_mode) rx.on_timer(now);
    bool want_out = false;
    if (!nmea_mode) out.set_baud(rx.line_rate());
    if (host_present) want_out = out.pump(queue, now);
    if (host_present && nmea_mode && nmea_out.empty() && next_nmea_time <= now)
      next_nmea_time = now + std::chrono::milliseconds(o.pace_ms);

    // How long to sleep: until the next timed step, or for ever.
    clock_type::time_point wake = clock_type::time_point::max();
    clock_type::time_point t;
    if (host_present && out.deadline(queue, &t)) wake = std::min(wake, t);
    if (!nmea_mode && rx.has_deadline()) wake = std::min(wake, rx.deadline());
    if (nmea_mode && host_present && nmea_out.empty() &&
        (next_nmea < nmea_lines.size() || (o.nmea_repeat && !nmea_lines.empty())))
      wake = std::min(wake, next_nmea_time);
    if (o.exit_after_idle > 0) wake = std::min(wake, last_activity + std::chrono::seconds(o.exit_after_idle));
    // With no host on the line the terminal reports a hang-up for as long
    // as it lasts, so the master is left out and looked at again shortly.
    if (!host_present) wake = std::min(wake, now + std::chrono::milliseconds(20));
    // ppoll, for the microseconds of a paced byte (1.04 ms at 9600 baud).
    struct timespec timeout_spec;
    struct timespec* timeout = nullptr;
    if (wake != clock_type::time_point::max()) {
      long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - clock_type::now()).count();
      if (ns < 0) ns = 0;
      timeout_spec.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout_spec.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &timeout_spec;
    }

    struct pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {pty.master, short(POLLIN | (want_out ? POLLOUT : 0)), 0}};
    const int nfds = host_present ? 2 : 1;
    if (ppoll(fds, nfds, timeout, nullptr) < 0 && errno != EINTR) fail("poll failed");
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(signal_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (nfds == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[4096];
      const ssize_t n = read(pty.master, buf, sizeof buf);
      if (n > 0) {
        last_activity = clock_type::now();
        for (ssize_t i = 0; i < n; ++i) {
          if (plotter != nullptr) {
            std::fputc(buf[i], plotter);
          } else if (!nmea_mode) {
            rx.on_byte(buf[i]);
          }
        }
        if (plotter != nullptr) std::fflush(plotter);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // EIO: the host has closed its side; serve the next one afresh.
        host_present = false;
        rx.on_hangup();
        nmea_out.clear();
        out.reset();
      }
    }
  }

  if (record != nullptr) std::fclose(record);
  if (upload_fixture != nullptr) std::fclose(upload_fixture);
  if (plotter != nullptr) std::fclose(plotter);
  if (!o.link.empty()) unlink(o.link.c_str());
  return exit_code;
}

// How much processor time the program uses while it waits on a silent line.
// Starts the program against a pseudo-terminal that never answers (a
// waypoint download, then the NMEA logger), lets it wait, ends it as an
// operator would (SIGTERM); once more with the line's other end closed
// (an adapter pulled out); and reports the CPU time its process used from
// wait4's resource usage.  Goal: under 1% of one core.
//
//   idle_wait [seconds] [program]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds_of(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct mode {
  const char* legend;
  std::vector<std::string> args;  // after -S<pty>
  bool hang_up = false;           // close the line's other end once the program has it open
};

// Returns false when the program ended by itself before the time was up.
bool measure(const std::string& program, const mode& m, double wait_seconds, const std::string& dir) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pseudo-terminal");
    return false;
  }
  const std::string slave = ptsname(master);
  std::vector<std::string> args = {program, "-S" + slave};
  args.insert(args.end(), m.args.begin(), m.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string log = dir + "/errors.txt";
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (m.hang_up) {
    usleep(300000);  // long enough for the program to open its end
    close(master);
  }
  bool ended_early = false;
  int status = 0;
  rusage usage{};
  while (now() - start < wait_seconds) {
    usleep(100000);
    if (wait4(child, &status, WNOHANG, &usage) == child) {
      ended_early = true;
      break;
    }
  }
  if (!ended_early) {
    kill(child, SIGTERM);
    wait4(child, &status, 0, &usage);
  }
  const double elapsed = now() - start;
  if (!m.hang_up) close(master);
  const double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  std::printf("%-28s wall %6.2f s  cpu %.3f s (user %.3f, system %.3f)  %.3f%% of one core%s\n",
              m.legend, elapsed, cpu, seconds_of(usage.ru_utime), seconds_of(usage.ru_stime),
              100.0 * cpu / elapsed, ended_early ? "  [ENDED BY ITSELF: see errors.txt]" : "");
  return !ended_early;
}

}  // namespace

int main(int argc, char** argv) {
  const double wait_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::string program = argc > 2 ? argv[2] : ZENTREK_BINARY;
  char dir_template[] = "/tmp/zentrek-idle-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const mode modes[] = {
      {"waypoint download (-W)", {"-W", "way.txt"}},
      {"NMEA logger (-N)", {"-N"}},
      {"download, line hung up", {"-W", "way.txt"}, true},
  };
  bool all = true;
  for (const mode& m : modes) all = measure(program, m, wait_seconds, dir) && all;
  std::printf("scratch directory: %s\n", dir);
  return all ? 0 : 1;
}

// Live mode (-L): receiver → live fixes → NMEA sentences on standard output,
// a live log, a pseudo-terminal for gpsd or a chart program, or a GPX track
// put in place every few seconds.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>

#include "ground/console.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "link/garmin_link.h"
#include "link/live.h"
#include "model/record_sink.h"
#include "modes/modes.h"
#include "nmea/live_sentences.h"
#include "serial/pty_feed.h"

namespace zentrek {

namespace {

// A GPX track is put in place at most this often while fixes come, and at
// the end.
constexpr int64_t gpx_interval_ms = 5000;

constexpr double pi = 3.14159265358979323846;

// Radians to semicircles, to the nearest.
int32_t semicircles_nearest_of_radians(double radians) {
  return static_cast<int32_t>(std::llround(radians * (2147483648.0 / pi)));
}

class live_writer final : public live_sink {
 public:
  // stream: the sentences' log (standard output or the file named), or
  // null; pty: the pseudo-terminal, or null; gpx_name: the GPX file, or
  // empty.
  live_writer(mode_io& io, std::FILE* stream, const std::string& stream_name, pty_feed* pty,
              const std::string& gpx_name)
      : io_(io), stream_(stream), stream_name_(stream_name), pty_(pty), gpx_name_(gpx_name) {
    track_.name = "LIVE";
    track_.segments.emplace_back();
  }

  bool fix(const model::pvt_fix& f) override {
    ++fixes_;
    if (stream_ != nullptr || pty_ != nullptr) {
      const std::string text = live_sentences(f, satellites_ ? &*satellites_ : nullptr);
      // A log that cannot be written is no log (a pipe's reader that went
      // away, a full disk): the first failed write ends the session, and
      // the run ends with the file and the reason once the unit is told.
      if (stream_ != nullptr && !write_log_entry(stream_, text.data(), text.size())) {
        failure_ = "\nCould not write " + stream_name_ + ": " + std::strerror(errno) + "\n";
        return false;
      }
      if (pty_ != nullptr) pty_->write(text);
    }
    if (gpx_name_.empty() || f.fix < 2) return true;
    model::track_point p;
    p.where.latitude = semicircles_nearest_of_radians(f.latitude);
    p.where.longitude = semicircles_nearest_of_radians(f.longitude);
    const int64_t ms = pvt_utc_milliseconds(f);
    p.time = (ms >= 0 ? ms : ms - 999) / 1000;  // whole seconds, as GPX writes them
    if (f.fix == 3 || f.fix == 5) p.altitude = static_cast<float>(double{f.altitude} + double{f.msl_height});
    track_.segments.back().push_back(p);
    const int64_t now = io_.keyboard.milliseconds();
    if (!written_once_ || now - last_written_ >= gpx_interval_ms) write_gpx(now);
    return true;
  }

  void satellites(const model::satellite_view& v) override { satellites_ = v; }

  // The line that says where the fixes go, once the unit is known to send
  // them.
  void say_where(const std::string& line) { where_ = line; }
  void started() override {
    std::fputs(where_.c_str(), io_.error);
    std::fflush(io_.error);
  }

  // The GPX track put in place with every fix taken.
  void finish_gpx() {
    if (!gpx_name_.empty()) write_gpx(io_.keyboard.milliseconds());
  }

  int fixes() const { return fixes_; }
  // The message of a failed write of the sentences, or empty.
  const std::string& failure() const { return failure_; }

 private:
  // The whole track through a temporary file beside the name, renamed
  // into place: a map program reloading it never meets half a file.
  void write_gpx(int64_t now) {
    model::collection records;
    records.records.emplace_back(track_);
    output_stream file(io_.error);
    file.open(gpx_name_);
    write_gpx_file(file, std::move(records));
    file.close_or_finish();
    written_once_ = true;
    last_written_ = now;
  }

  mode_io& io_;
  std::FILE* stream_;
  std::string stream_name_;
  pty_feed* pty_;
  std::string gpx_name_;
  std::optional<model::satellite_view> satellites_;
  model::track track_;
  bool written_once_ = false;
  int64_t last_written_ = 0;
  int fixes_ = 0;
  std::string failure_;
  std::string where_;
};

}  // namespace

void live_fixes(mode_io& io, garmin_link& link, const std::string& file_name, const std::string& pty_path) {
  pty_feed pty;
  if (!pty_path.empty()) {
    const std::string fault = pty.open(pty_path);
    if (!fault.empty()) finish("\n" + fault + "\n");
  }
  // The output is the log the driver opened, or standard output, which
  // carries the sentences when nothing else is named.
  const bool gpx = !file_name.empty() && is_gpx_name(file_name);
  std::FILE* stream = gpx || (file_name.empty() && !pty_path.empty()) ? nullptr : io.output.get();
  live_writer writer(io, stream, file_name.empty() ? std::string("standard output") : file_name,
                     pty_path.empty() ? nullptr : &pty, gpx ? file_name : std::string());

  std::string where = file_name.empty() ? (pty_path.empty() ? "standard output" : std::string()) : file_name;
  if (!pty_path.empty()) {
    const std::string feed = pty_path + " (" + pty.device() + ")";
    where = where.empty() ? feed : where + " and " + feed;
  }
  writer.say_where("\nLive fixes to " + where + "; a key ends them\n");

  model::collection ignored;
  collecting_sink product(ignored);
  run_live(link, product, writer);
  writer.finish_gpx();
  pty.close();
  if (!writer.failure().empty()) finish(writer.failure());
  std::fprintf(io.error, "\n%d live fixes received\n", writer.fixes());
}

}  // namespace zentrek

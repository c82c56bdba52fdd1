// GPX files for the modes: the format rule, writing to the output file,
// reading with the reader's messages, and the download to GPX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <variant>

#include "datum/coordinates.h"
#include "gpx/gpx.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "ground/shown_text.h"
#include "ground/version.h"
#include "link/garmin_link.h"
#include "model/record_sink.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

void shift(model::position& p, int datum) { shift_to_wgs84(p.latitude, p.longitude, datum); }

struct shift_record {
  int datum;
  void operator()(model::waypoint& w) const { shift(w.where, datum); }
  void operator()(model::proximity_waypoint& p) const { shift(p.point.where, datum); }
  void operator()(model::route& r) const {
    for (model::route_point& p : r.points) shift(p.point.where, datum);
  }
  void operator()(model::track& t) const {
    for (model::track_segment& s : t.segments) {
      for (model::track_point& p : s) shift(p.where, datum);
    }
  }
  template <typename Other>
  void operator()(Other&) const {}
};

// A proximity waypoint that is also one of the waypoints (a receiver sends
// both) becomes that waypoint's alarm distance, so that the file holds one
// wpt for the place.  In place: a long file is not held twice.
model::collection with_proximity_merged(model::collection records) {
  std::vector<model::proximity_waypoint> proximity;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.records.size(); ++i) {
    model::record& r = records.records[i];
    if (model::proximity_waypoint* p = std::get_if<model::proximity_waypoint>(&r)) {
      proximity.push_back(std::move(*p));
      continue;
    }
    if (kept != i) records.records[kept] = std::move(r);
    model::record& k = records.records[kept];
    // A track point without a position has no place in a trkpt.
    if (model::track* t = std::get_if<model::track>(&k)) {
      for (model::track_segment& s : t->segments) {
        s.erase(std::remove_if(s.begin(), s.end(), [](const model::track_point& p) { return !model::has_position(p); }),
                s.end());
      }
    }
    ++kept;
  }
  records.records.erase(records.records.begin() + static_cast<std::ptrdiff_t>(kept), records.records.end());
  if (proximity.empty()) return records;
  std::unordered_map<std::string, std::vector<std::size_t>> waypoints_by_name;  // indexes in records
  for (std::size_t i = 0; i < records.records.size(); ++i) {
    if (const model::waypoint* w = std::get_if<model::waypoint>(&records.records[i]))
      waypoints_by_name[w->name].push_back(i);
  }
  for (model::proximity_waypoint& p : proximity) {
    bool found = false;
    const auto named = waypoints_by_name.find(p.point.name);
    if (named != waypoints_by_name.end()) {
      for (std::size_t i : named->second) {
        model::waypoint& w = std::get<model::waypoint>(records.records[i]);
        if (!(w.where == p.point.where) || w.proximity) continue;
        w.proximity = p.point.proximity;
        found = true;
        break;
      }
    }
    if (!found) records.records.emplace_back(std::move(p));
  }
  return records;
}

}  // namespace

model::collection on_wgs84(model::collection records) {
  if (records.datum != 100) {
    for (model::record& r : records.records) std::visit(shift_record{records.datum}, r);
    records.datum = 100;
  }
  return records;
}

bool is_gpx_name(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".gpx";
}

void write_gpx_file(output_stream& output, model::collection records) {
  if (!gpx::write_gpx(output.get(), with_proximity_merged(std::move(records)), gpx::write_options{program_version}))
    finish("\nCould not write " + output.name() + ": " + std::strerror(errno) + "\n");
}

bool reads_gpx(const mode_io& io, const std::string& input_name) {
  return io.read_ahead != nullptr || is_gpx_name(input_name);
}

namespace {

// The elements too long to carry, named on the error stream where the file
// goes to GPX (a receiver or an exchange file takes none of them anyway).
void tell_left_out(const gpx::read_result& result, bool receiver_times) {
  if (receiver_times) return;
  for (const std::string& line : result.left_out) std::fprintf(stderr, "%s\n", shown_text(line).c_str());
}

}  // namespace

model::collection read_gpx_file(const std::string& name, bool receiver_times) {
  gpx::read_options options;
  options.receiver_times = receiver_times;
  gpx::read_result result = gpx::read_gpx(name, options);
  if (!result.ok()) finish("\n" + result.error + "\n");
  tell_left_out(result, receiver_times);
  return std::move(result.records);
}

model::collection read_gpx_stream(std::FILE* stream, const std::string& name, bool receiver_times,
                                  console& keyboard) {
  std::string text;
  char block[65536];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, stream);
    text.append(block, got);
    if (std::ferror(stream)) {
      // A signal cuts the wait for the writer short (a short block comes
      // with it); any other fault ends the run.
      if (errno != EINTR) finish("\n" + name + ": cannot read: " + std::strerror(errno) + "\n");
      check_interrupt(keyboard);
      std::clearerr(stream);
      continue;
    }
    if (got < sizeof block) break;  // the end of the stream
  }
  gpx::read_options options;
  options.receiver_times = receiver_times;
  gpx::read_result result = gpx::read_gpx_text(text, name, options);
  if (!result.ok()) finish("\n" + result.error + "\n");
  tell_left_out(result, receiver_times);
  return std::move(result.records);
}

bool garmin_transfer_to_gpx(mode_io& io, garmin_link& link, const transfer_request& request) {
  model::collection records;
  collecting_sink sink(records);
  try {
    run_transfer(link, request, sink);
  } catch (const run_ending&) {
    // A transfer cut short keeps what it received beside the file, which
    // stays as it was (the ending abandons the output).
    if (!records.records.empty()) {
      try {
        write_gpx_file(io.output, std::move(records));
      } catch (const run_ending&) {
      }
    }
    throw;
  }
  // A transfer that could not do all that was asked is a run that failed:
  // its records go beside the file as well.
  if (!records.records.empty()) write_gpx_file(io.output, std::move(records));
  return link.incomplete();
}

}  // namespace zentrek

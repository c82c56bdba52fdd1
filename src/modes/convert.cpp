// -X: the exchange file rewritten on another datum.  One line at a time goes
// through the model, so a file of any length converts in the same memory
// and the upload limits never apply.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>
#include <vector>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "exchange/readers.h"
#include "exchange/writer.h"
#include "ground/files.h"
#include "ground/processors.h"
#include "model/record_sink.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

// The input, unless the command line has opened it already (before the
// port, so that a missing file is refused first).
void open_once(mode_io& io, const std::string& input_name) {
  if (io.input.get() == nullptr || io.input.name() != input_name) io.input.open(input_name);
}

// The T lines of a long track are put together by several threads at once,
// a batch of points each, into memory, and written in their order.
constexpr std::size_t points_a_batch = 16 * 1024;
constexpr unsigned most_threads = 4;

// The T lines of points, as write_track_line writes them, in memory.
class track_text {
 public:
  track_text() = default;
  track_text(const track_text&) = delete;
  track_text& operator=(const track_text&) = delete;
  ~track_text() { std::free(text_); }

  // Puts the lines together.
  void make(const model::track_point* first, const model::track_point* last, int datum) {
    std::FILE* memory = open_memstream(&text_, &size_);
    if (!memory) return;
    for (const model::track_point* p = first; p != last; ++p) {
      if (has_position(*p)) write_track_line(memory, *p, datum);
    }
    const bool written = !std::ferror(memory);
    made_ = std::fclose(memory) == 0 && written;
  }
  // False when memory ran out: the caller writes the lines itself.
  bool made() const { return made_; }
  void write(std::FILE* out) const { std::fwrite(text_, 1, size_, out); }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  bool made_ = false;
};

// A track's T lines: its first point through the exchange writer (which
// closes whatever line it left open; a T line leaves none open), the others
// in batches, as many at once as there are threads.
void write_track(exchange_writer& writer, std::FILE* out, const model::track& t, int datum) {
  writer.track_header(t);
  using batch = std::pair<const model::track_point*, const model::track_point*>;
  std::vector<batch> batches;
  bool first = true;
  for (const model::track_segment& segment : t.segments) {
    const model::track_point* p = segment.data();
    const model::track_point* end = p + segment.size();
    if (first && p != end) {
      writer.track_point(*p++, true);
      first = false;
    }
    for (; p != end; p += std::min<std::size_t>(points_a_batch, static_cast<std::size_t>(end - p)))
      batches.emplace_back(p, p + std::min<std::size_t>(points_a_batch, static_cast<std::size_t>(end - p)));
  }
  const std::size_t threads = std::min(usable_processors(), most_threads);
  for (std::size_t at = 0; at < batches.size(); at += threads) {
    const std::size_t count = std::min(threads, batches.size() - at);
    std::vector<track_text> texts(count);
    run_at_once(count, [&](std::size_t i) { texts[i].make(batches[at + i].first, batches[at + i].second, datum); });
    for (std::size_t i = 0; i < count; ++i) {
      if (texts[i].made()) {
        texts[i].write(out);
        continue;
      }
      for (const model::track_point* p = batches[at + i].first; p != batches[at + i].second; ++p)
        writer.track_point(*p, false);
    }
  }
}

// The collection into the exchange writer as replay hands it, with long
// tracks written by write_track.
void write_exchange(model::collection records, exchange_writer& writer, std::FILE* out, int datum) {
  model::collection run;
  run.datum = records.datum;
  for (model::record& record : records.records) {
    const model::track* t = std::get_if<model::track>(&record);
    if (!t) {
      run.records.push_back(std::move(record));
      continue;
    }
    replay(run, writer);
    run.records.clear();
    write_track(writer, out, *t, datum);
  }
  replay(run, writer);
}

// -X with a GPX file on one side or both: the whole file through the model.
void convert_with_gpx(mode_io& io, const std::string& input_name, int target, const std::string& output_name) {
  model::collection records;
  int source = wgs84_datum;
  if (is_gpx_name(input_name)) {
    records = io.read_ahead ? std::move(*io.read_ahead) : read_gpx_file(input_name);
  } else {
    open_once(io, input_name);
    exchange_reader reader(io.input.get(), io.error, io.keyboard);
    source = reader.file_datum(wgs84_datum);
    records = reader.read_collection(source);
  }
  const bool to_gpx = is_gpx_name(output_name);
  const int written_on = to_gpx ? wgs84_datum : target;
  std::fprintf(io.error, "\nConverting from %s ", datum_table[static_cast<std::size_t>(source)].name);
  std::fprintf(io.error, "to %s\n", datum_table[static_cast<std::size_t>(written_on)].name);
  if (to_gpx) {
    write_gpx_file(output_name, on_wgs84(std::move(records)));
  } else {
    std::FILE* out = io.output.get();
    write_datum_line(out, target);
    io.output.opening_written();
    exchange_writer writer(out, target, io.error);
    write_exchange(on_wgs84(std::move(records)), writer, out, target);
    if (writer.shortened_names() > 0) {
      std::fprintf(io.error,
                   "%d names longer than the 6 characters of the exchange file were shortened; a .gpx file keeps "
                   "them whole\n",
                   writer.shortened_names());
    }
  }
  std::fprintf(io.error, "Conversion done\n");
}

}  // namespace

void convert_file_datum(mode_io& io, const std::string& input_name, int target, const std::string& output_name) {
  if (is_gpx_name(input_name) || is_gpx_name(output_name)) {
    convert_with_gpx(io, input_name, target, output_name);
    return;
  }
  std::FILE* out = io.output.get();
  write_datum_line(out, target);
  io.output.opening_written();

  open_once(io, input_name);
  exchange_reader reader(io.input.get(), io.error, io.keyboard);
  const int source = reader.file_datum(wgs84_datum);

  std::fprintf(io.error, "\nConverting from %s ", datum_table[static_cast<std::size_t>(source)].name);
  std::fprintf(io.error, "to %s\n", datum_table[static_cast<std::size_t>(target)].name);

  // The W line writer puts its line end before the line and none after it;
  // whatever is written next must close it first.  That holds for a T line as
  // much as for a copied one (the T line writer starts with no line end).
  bool waypoint_line_open = false;
  const auto close_waypoint_line = [&] {
    if (waypoint_line_open) std::fputc('\n', out);
    waypoint_line_open = false;
  };

  text_line line;
  for (int line_number = 1; read_line(io.input.get(), line, io.keyboard); ++line_number) {
    refuse_cut_line(io.error, line, line_number);
    if (line_has_prefix(line, "D  ")) continue;  // only the new datum line stays

    if (std::optional<model::waypoint> w = reader.waypoint_of(line, line_number)) {
      shift_to_wgs84(w->where.latitude, w->where.longitude, source);
      write_waypoint_line(out, *w, target);
      waypoint_line_open = true;
      continue;
    }
    if (std::optional<model::track_point> t = reader.track_point_of(line, line_number)) {
      shift_to_wgs84(t->where.latitude, t->where.longitude, source);
      close_waypoint_line();
      write_track_line(out, *t, target);
      continue;
    }
    close_waypoint_line();
    std::fwrite(line.text.data(), 1, line.length, out);
  }

  std::fprintf(io.error, "Conversion done\n");
}

}  // namespace zentrek

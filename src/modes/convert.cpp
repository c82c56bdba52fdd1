// -X: the exchange file rewritten on another datum.  One line at a time goes
// through the model, so a file of any length converts in the same memory
// and the upload limits never apply.
#include <cstdio>

#include "datum/coordinates.h"
#include "datum/datum_line.h"
#include "datum/datum_tables.h"
#include "exchange/line_fields.h"
#include "exchange/reader.h"
#include "exchange/writer.h"
#include "ground/files.h"
#include "ground/shown_text.h"
#include "model/record_sink.h"
#include "modes/modes.h"

namespace zentrek {

namespace {

// The input, unless the command line has opened it already (before the
// port, so that a missing file is refused first).
void open_once(mode_io& io, const std::string& input_name) {
  if (io.input.get() == nullptr || io.input.name() != input_name) io.input.open(input_name);
}

// -X with a GPX file on one side or both: the whole file through the model.
void convert_with_gpx(mode_io& io, const std::string& input_name, int target, const std::string& output_name) {
  model::collection records;
  int source = wgs84_datum;
  const bool from_gpx = reads_gpx(io, input_name);
  if (from_gpx) {
    records = io.read_ahead ? std::move(*io.read_ahead) : read_gpx_file(input_name, !is_gpx_name(output_name));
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
    write_gpx_file(io.output, on_wgs84(std::move(records)));
  } else {
    std::FILE* out = io.output.get();
    write_datum_line(out, target);
    io.output.opening_written();
    // The names are a GPX file's UTF-8 text.
    exchange_writer writer(out, target, io.error,
                           from_gpx ? layouts::text_source::utf8 : layouts::text_source::unit_bytes);
    writer.watch(io.keyboard);
    replay(on_wgs84(std::move(records)), writer);
    writer.end();
    writer.tell_changed_names(io.error);
  }
  std::fprintf(io.error, "Conversion done\n");
}

}  // namespace

void convert_file_datum(mode_io& io, const std::string& input_name, int target, const std::string& output_name) {
  if (reads_gpx(io, input_name) || is_gpx_name(output_name)) {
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
  const text_destination to = destination_of(out);
  line_blocks blocks(io.input.get());
  for (int line_number = 1; read_line(blocks, line, io.keyboard); ++line_number) {
    refuse_joined_line(io.error, line.text.data(), line.length, line_number);
    if (line_has_prefix(line, "D  ")) continue;  // only the new datum line stays

    if (std::optional<model::waypoint> w = reader.waypoint_of(line, line_number)) {
      shift_to_wgs84(w->where.latitude, w->where.longitude, source);
      write_waypoint_line(out, *w, target, to);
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
    if (to == text_destination::terminal) {
      // The screen shows the line's control characters as "?".
      const std::string shown = shown_line(std::string_view(line.text.data(), line.length));
      std::fwrite(shown.data(), 1, shown.size(), out);
    } else {
      std::fwrite(line.text.data(), 1, line.length, out);
    }
  }

  std::fprintf(io.error, "Conversion done\n");
}

}  // namespace zentrek

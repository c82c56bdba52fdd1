// Every reader of the exchange file on arbitrary text: the datum line, the
// W and T passes, routes (R, WR, E), proximity (P), each driven through the
// upload passes against a receiver that acknowledges every frame; the
// plotter upload (NMEA sentences, nothing read back); then the conversion to
// another datum (chosen from the input's length) and the OPL export, whose
// database is listed again.
#include <cstddef>
#include <cstdint>

#include "datum/convert.h"
#include "datum/datum_line.h"
#include "driver/files.h"
#include "driver/settings.h"
#include "fuzz_support.h"
#include "input/routes.h"
#include "nmea/nmea.h"
#include "records/upload.h"

using namespace zentrek;

namespace {
constexpr const char* input_name = "upload.txt";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzzing::in_work_directory here;
  fuzzing::write_bytes(input_name, data, size);
  {
    fuzzing::fuzz_run run;
    run.open_line();
    run.acknowledge_frames();
    settings().file_names[0] = input_name;
    settings().file_count = 1;
    settings().upload = true;
    fuzzing::run_guarded([] {
      open_input_file(input_name);
      read_file_datum();
      write_datum_line(settings().display_datum);
      upload_waypoints();
      upload_routes();
      upload_proximity();
      upload_tracks();
    });
  }
  {
    fuzzing::fuzz_run run;
    program_settings& s = settings();
    s.mode = run_mode::plotter;
    s.line_speed = 4800;
    s.upload = true;
    s.file_names[0] = input_name;
    s.file_count = 1;
    run.open_line();
    fuzzing::run_guarded([] { plotter_upload(); });
  }
  {
    fuzzing::fuzz_run run;
    program_settings& s = settings();
    s.mode = run_mode::convert;
    s.download_set = download::convert;
    s.file_names[0] = input_name;
    s.file_count = 1;
    s.conversion_datum = static_cast<int16_t>(size % 102);
    fuzzing::run_guarded([] { convert_file_datum(); });
  }
  {
    fuzzing::fuzz_run run;
    program_settings& s = settings();
    s.mode = run_mode::export_odb;
    s.download_set = download::convert;
    s.file_names[0] = input_name;
    s.file_count = 1;
    fuzzing::run_guarded([] { export_odb(); });
  }
  {
    fuzzing::fuzz_run run;
    fuzzing::run_guarded([] { list_odb(); });
  }
  return 0;
}

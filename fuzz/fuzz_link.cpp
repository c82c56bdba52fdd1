// Frame reception from an arbitrary byte stream.  The first byte picks the
// path, the second a datum or a download set; the rest arrive on the line:
//   0: read_frame and check_frame in turn, every frame handed to every
//      record writer (they must cope with any length and any bytes);
//   1: receive_transfer, which acknowledges and dispatches frames;
//   2: run_transfer with the download set, product record first.
// Silence on the line makes the fake clock run out; a key press then ends
// the wait through finish.
#include <cstddef>
#include <cstdint>

#include "driver/settings.h"
#include "fuzz_support.h"
#include "link/frame.h"
#include "link/transfer.h"
#include "records/record_writers.h"

using namespace zentrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int path = data[0] % 3;
  const uint8_t option = data[1];
  const fuzzing::in_work_directory here;
  fuzzing::fuzz_run run;
  run.open_line();
  run.receive(data + 2, size - 2);
  program_settings& s = settings();
  s.display_datum = static_cast<int16_t>(option % 102);

  fuzzing::run_guarded([&] {
    switch (path) {
      case 0:
        for (;;) {
          const int stored = read_frame(*s.buffer);
          if (stored < 0) break;
          check_frame(*s.buffer, static_cast<std::size_t>(stored));
          const received_record record{s.buffer->data() + 1, s.buffer->data() + stored};
          if (stored < 2) continue;
          write_waypoint_line(record, s.display_datum);
          write_proximity_pair(record, s.display_datum);
          write_route_header(record);
          write_track_line(record, s.display_datum);
          write_clock_line(record);
          write_product_line(record);
          write_version_line(record);
          write_position_line(record);
          write_route_end();
        }
        break;
      case 1:
        receive_transfer();
        break;
      default:
        s.download_set = option & 0x7E;
        run_transfer();
        break;
    }
  });
  return 0;
}

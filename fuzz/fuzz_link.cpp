// Frame reception from an arbitrary byte stream.  The first byte picks the
// path, the second a datum or a download set; the rest arrive on the line,
// which answers nothing:
//   0: read_packet and the frame check in turn, every packet decoded by every
//      record decoder and handed to the exchange-file writer (they must cope
//      with any length and any bytes);
//   1: receive_transfer, which acknowledges and dispatches frames;
//   2: run_transfer with the download set (and power off when the lowest
//      bit is set), product record first.
// Silence on the line makes the fake clock run out; a key press then ends
// the wait through finish.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange/writer.h"
#include "fuzz_support.h"
#include "layouts/codecs.h"
#include "link/garmin_link.h"
#include "link/transfer.h"

using namespace zentrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int path = data[0] % 3;
  const uint8_t option = data[1];
  const int datum = option % 102;
  const fuzzing::in_work_directory here;
  fuzzing::fuzz_run run;
  run.open_line();
  run.line.receive(data + 2, size - 2);
  garmin_link& link = run.link();
  exchange_writer writer(run.context.output.get(), datum);

  run.guarded([&] {
    switch (path) {
      case 0:
        for (;;) {
          if (link.read_packet() < 0) break;
          if (link.check_received() != 0) writer.bad_frame();
          const packet& received = link.received();
          const layouts::byte_view record(received.data.data(), received.size);
          writer.waypoint(layouts::classic_waypoint(record));
          writer.proximity(layouts::classic_proximity(record));
          writer.route_header(layouts::classic_route_header(record));
          writer.route_point({layouts::classic_waypoint(record), std::nullopt});
          const layouts::track_point_record t = layouts::classic_track_point(record);
          writer.track_point(t.point, t.new_track);
          writer.clock(layouts::classic_clock(record));
          writer.product(layouts::classic_product(record));
          writer.version(layouts::classic_version(record));
          model::position_fix fix = layouts::classic_position(record);
          fix.received_at = run.keyboard.clock();
          writer.position(fix);
          writer.routes_end();
        }
        break;
      case 1:
        receive_transfer(link, writer);
        break;
      default: {
        const transfer_request request{static_cast<uint16_t>(option & 0x7E), (option & 0x01) != 0};
        run_transfer(link, request, writer);
        break;
      }
    }
  });
  return 0;
}

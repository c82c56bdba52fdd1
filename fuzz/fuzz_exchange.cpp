// Every reader of the exchange file on arbitrary text: the datum line, the
// W and T passes, routes (R, WR, E), proximity (P), each driven through the
// upload passes of run mode 0 (an upload after the product record, against a
// receiver that answers the product request and acknowledges every frame);
// the plotter upload (NMEA sentences, nothing read back); then the
// conversion to another datum (chosen from the input's length) and the OPL
// export into "wypts.odb", which the listing then reads.  Each step is a run
// of its own, on fresh state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "link/transfer.h"
#include "modes/modes.h"

using namespace zentrek;

namespace {

constexpr const char* input_name = "upload.txt";
constexpr const char* database_name = "wypts.odb";
constexpr int display_datum = 100;

model::product_record receiver_product() {
  model::product_record p;
  p.product_id = 41;
  p.software_version = 230;
  p.description = "GPS 45 Software Version 2.30";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzzing::in_work_directory here;
  fuzzing::write_bytes(input_name, data, size);
  {
    // -U upload.txt: no download, the upload after the product record.
    fuzzing::fuzz_run run;
    run.open_line();
    run.line.answer_product_request(receiver_product());
    run.guarded([&] {
      mode_io io = run.io();
      const transfer_request request{0, false};
      garmin_transfer(io, run.link(), request, display_datum, std::string(input_name));
    });
  }
  {
    // -Y upload.txt
    fuzzing::fuzz_run run;
    run.open_line();
    run.guarded([&] {
      mode_io io = run.io();
      plotter_upload(io, run.line, input_name, display_datum);
    });
  }
  {
    // -X<datum> upload.txt
    fuzzing::fuzz_run run;
    run.guarded([&] {
      mode_io io = run.io();
      convert_file_datum(io, input_name, static_cast<int>(size % 102));
    });
  }
  {
    // -J upload.txt wypts.odb
    fuzzing::fuzz_run run;
    run.guarded([&] {
      run.context.output.open(database_name);
      mode_io io = run.io();
      export_odb(io, input_name);
    });
  }
  {
    // -Q
    fuzzing::fuzz_run run;
    run.guarded([&] {
      mode_io io = run.io();
      list_odb(io);
    });
  }
  return 0;
}

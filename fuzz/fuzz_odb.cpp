// The OPL database listing on arbitrary files: the input becomes
// "wypts.odb" in the private working directory and is listed, on a fresh
// run of its own.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "modes/modes.h"

using namespace zentrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzzing::in_work_directory here;
  fuzzing::write_bytes("wypts.odb", data, size);
  fuzzing::fuzz_run run;
  run.guarded([&] {
    mode_io io = run.io();
    list_odb(io);
  });
  return 0;
}

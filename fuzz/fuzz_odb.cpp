// The OPL database listing on arbitrary files: the input becomes
// "wypts.odb" in the private working directory and is listed.
#include <cstddef>
#include <cstdint>

#include "datum/convert.h"
#include "fuzz_support.h"

using namespace zentrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzzing::in_work_directory here;
  fuzzing::write_bytes("wypts.odb", data, size);
  fuzzing::fuzz_run run;
  fuzzing::run_guarded([] { list_odb(); });
  return 0;
}

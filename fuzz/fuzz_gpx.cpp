// The GPX reader on arbitrary bytes, well-formed or broken: whatever it
// reads must come back the same through the writer, GPX to model to GPX to
// model, and the writer's document must read again.  A difference stops the
// run with the input as its finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "gpx/gpx.h"

using namespace zentrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::fuzz_init();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gpx::read_result first = gpx::read_gpx_text(text, "input.gpx");
  if (!first.ok()) return 0;
  const gpx::write_options options{"fuzz"};
  const std::string written = gpx::to_gpx(first.records, options);
  const gpx::read_result again = gpx::read_gpx_text(written, "written.gpx");
  if (!again.ok() || !(again.records.records == first.records.records)) std::abort();
  return 0;
}

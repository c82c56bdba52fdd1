// The GPX reader on arbitrary bytes, well-formed or broken: whatever it
// reads must come back the same through the writer, GPX to model to GPX to
// model, and the writer's document must read again.  A difference stops the
// run with the input as its finding.
//
// The reader keeps the file's order and the writer writes GPX's own (wpt,
// then rte, then trk), so a file with a trk before a wpt comes back in
// GPX's order: the two are compared in that order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "gpx/gpx.h"

using namespace zentrek;

namespace {

int gpx_rank(const model::record& r) {
  if (std::holds_alternative<model::route>(r)) return 1;
  if (std::holds_alternative<model::track>(r)) return 2;
  if (std::holds_alternative<model::proximity_waypoint>(r)) return 3;
  return 0;
}

std::vector<model::record> in_gpx_order(std::vector<model::record> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const model::record& a, const model::record& b) { return gpx_rank(a) < gpx_rank(b); });
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::fuzz_init();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gpx::read_result first = gpx::read_gpx_text(text, "input.gpx");
  if (!first.ok()) return 0;
  const gpx::write_options options{"fuzz"};
  const std::string written = gpx::to_gpx(first.records, options);
  const gpx::read_result again = gpx::read_gpx_text(written, "written.gpx");
  if (!again.ok() || in_gpx_order(again.records.records) != in_gpx_order(first.records.records)) std::abort();
  return 0;
}

// How many processors this run may use: those its affinity mask allows
// (taskset, a container's CPU set), which can be fewer than the machine has.
#pragma once

namespace zentrek {

// At least 1.
unsigned usable_processors();

}  // namespace zentrek

// The processors this run may use, and work spread over them.
#pragma once

#include <cstddef>
#include <functional>

namespace zentrek {

// How many processors the run's affinity mask allows (taskset, a
// container's CPU set), which can be fewer than the machine has; at least 1.
unsigned usable_processors();

// How many threads a long piece of work is spread over: the processors
// the run may use, at most four (beyond that the file, not the processors,
// sets the pace).
unsigned working_threads();

// Calls work(i) for every i below count at once: work(0) on this thread,
// the others on threads of their own, each under this thread's rounding
// mode (on this thread, one after another, when no thread can be had).
// Returns when every call has; what the first of them threw is thrown again
// then.
void run_at_once(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace zentrek

/*
 * Counts the processors open to this run and spreads indexed work over short-lived threads,
 * handing a failure back to the caller only once the last thread has been joined.
 */
#include "ground/processors.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zentrek {

unsigned usable_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? known : 1;
}

unsigned working_threads() { return std::min(usable_processors(), 4U); }

void run_at_once(std::size_t count, const std::function<void(std::size_t)>& work) {
  // A thread starts with the floating-point environment of the thread that
  // made it, so every call runs under this thread's rounding mode.
  std::vector<std::exception_ptr> thrown(count);
  const auto call = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      // An exception that left a thread's function would terminate the program, so it is parked
      // here; each call writes only its own slot, so no lock is needed.
      thrown[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(call, i);
    } catch (const std::system_error&) {
      call(i);
    }
  }
  if (count > 0) call(0);
  // Joining comes before rethrowing, since the threads hold references to work and thrown.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace zentrek

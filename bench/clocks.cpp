/*
 * Both clocks share one helper that folds the seconds and nanoseconds of clock_gettime into a
 * single double.
 */
#include "clocks.h"

#include <ctime>

namespace bench {
namespace {

double read(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

double processCpuSeconds() { return read(CLOCK_PROCESS_CPUTIME_ID); }
double wallSeconds() { return read(CLOCK_MONOTONIC); }

}  // namespace bench

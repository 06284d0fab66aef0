// The two clocks the benchmarks read: CPU time of the whole process (every thread, the
// library's decoder and mixing threads included) and a monotonic wall clock.
#pragma once

namespace bench {

double processCpuSeconds();  // user + system time of all threads of this process, seconds
double wallSeconds();        // monotonic, seconds since an arbitrary start

}  // namespace bench

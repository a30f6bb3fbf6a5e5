#pragma once
// Runs of one benchmark body with a chosen number of analysis workers, side by side in one
// process, and the process's CPU clock, so a benchmark can print how far the cores help.

#include "support/ForcedProcessors.h"

#include <ctime>

namespace workerruns {

/// The worker count the many-worker runs use (the target machine's cores).
inline constexpr int kManyWorkers = 8;

/// CPU seconds every thread of the process has used so far.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Runs work() with every pool sized for `workers`, then gives the pools back the
/// system's count.
template <class Work>
auto withWorkers(int workers, Work&& work)
{
    const tessaro::testsupport::ForcedProcessors forced(workers);
    return work();
}

} // namespace workerruns

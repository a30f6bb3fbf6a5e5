#pragma once
// The window benchmarks' measure of how long the window's thread stops: a zero-interval
// timer fires at every turn of the event loop, and the longest gap between two of its ticks
// (or between the start and the first tick) is the longest block. The same loop run with
// nothing to do beside it, as long as the work took, gives what the machine's load alone
// stalls the thread for.

#include <functional>

namespace windowbench {

struct BlockRun {
    double blockMs = 0;     // longest gap between two turns of the loop
    double blockEndMs = 0;  // when that gap ended, from the start
    double blockCpuMs = 0;  // the window's thread on a core during that gap
    double blockWaitMs = 0; // ready but waiting for a core during that gap
    double p99Ms = 0;       // 99th percentile of the gaps
    double totalMs = 0;     // from the start until done answered true
};

/// Calls begin, then turns the event loop until done answers true or deadlineMs passed.
BlockRun tickUntil(const std::function<void()>& begin, const std::function<bool()>& done, double deadlineMs);

/// The loop alone for durationMs.
BlockRun tickIdle(double durationMs);

/// The longer of two runs' blocks (with its details); the larger of their 99th percentiles.
void keepWorst(BlockRun& worst, const BlockRun& run);

} // namespace windowbench

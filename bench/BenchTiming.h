#pragma once
// The timing the engine benchmarks take by hand (manual times, best-of passes, read-pass
// baselines): one clock and three ways to read it.

#include <chrono>

namespace benchtiming {

using Clock = std::chrono::steady_clock;

/// Seconds from a to b.
inline double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// Seconds from t0 until now.
inline double elapsedSince(Clock::time_point t0) { return seconds(t0, Clock::now()); }

/// Seconds that one call of work takes.
template <class Work>
double secondsOf(Work&& work)
{
    const Clock::time_point t0 = Clock::now();
    work();
    return elapsedSince(t0);
}

} // namespace benchtiming

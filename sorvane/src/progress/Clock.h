#pragma once
#include <cstdint>

namespace sorvane {

/// The clock that times the progress throttle: ticks of the steady clock, with their
/// frequency. Tests replace it so that no test sleeps.
struct ProgressClock {
    using NowFunction = std::int64_t (*)();
    static std::int64_t now();
    static std::int64_t ticksPerSecond();
    /// Replaces the tick source; null restores the steady clock. Not for concurrent use.
    static void setForTesting(NowFunction now, std::int64_t ticksPerSecond);
};

} // namespace sorvane

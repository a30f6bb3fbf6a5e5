/*
 * Supplies the progress throttle's time through a replaceable function pointer paired with its
 * tick rate, by default steady-clock nanoseconds at 1,000,000,000 ticks per second.
 */
#include "progress/Clock.h"

#include <atomic>
#include <chrono>

namespace sorvane {
namespace {

std::int64_t steadyNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<ProgressClock::NowFunction> gNow{&steadyNow};
std::atomic<std::int64_t> gTicksPerSecond{1'000'000'000};

} // namespace

std::int64_t ProgressClock::now() { return gNow.load(std::memory_order_relaxed)(); }

std::int64_t ProgressClock::ticksPerSecond() { return gTicksPerSecond.load(std::memory_order_relaxed); }

void ProgressClock::setForTesting(NowFunction now, std::int64_t ticksPerSecond)
{
    // A rate of zero or less also restores the default pair, because elapsed time is divided by
    // it.
    if (now == nullptr || ticksPerSecond <= 0) {
        gNow = &steadyNow;
        gTicksPerSecond = 1'000'000'000;
    } else {
        gNow = now;
        gTicksPerSecond = ticksPerSecond;
    }
}

} // namespace sorvane

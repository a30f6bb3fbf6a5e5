#include "support/Clock.h"

#include <atomic>

namespace {

const Clock kSystemClock;
// Atomic because the engine thread stamps log lines while a test may swap clocks between runs.
std::atomic<const Clock*> installedClock{&kSystemClock};

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

const Clock& Clock::current()
{
    return *installedClock.load(std::memory_order_acquire);
}

void Clock::setForTesting(const Clock* clock)
{
    installedClock.store(clock ? clock : &kSystemClock, std::memory_order_release);
}

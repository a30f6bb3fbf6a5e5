/*
 * Keeps one armed fault and one armed hold, each as a point name, an action and a skip count,
 * behind a single mutex. Arming fills the fields and then sets an atomic flag, which passing
 * threads read without the lock; only when it is set do they come here to compare names, count
 * skips down and disarm.
 */
#include "core/FaultInjection.h"

#include "core/EngineErrors.h"
#include "progress/SvExCancel.h"

#include <mutex>
#include <new>
#include <string>

namespace sorvane {
namespace detail {
std::atomic<bool> gFaultArmed{false};
std::atomic<bool> gHoldArmed{false};
}

namespace {
std::mutex gMutex;
std::string gPoint;
FaultKind gKind = FaultKind::Other;
int gSkip = 0;
std::string gHoldPoint;
HoldFunction gHold = nullptr;
int gHoldSkip = 0;
} // namespace

void armHold(const char* point, HoldFunction hold, int skip)
{
    std::lock_guard lock(gMutex);
    gHoldPoint = point;
    gHold = hold;
    gHoldSkip = skip;
    detail::gHoldArmed = true;
}

void disarmHold()
{
    std::lock_guard lock(gMutex);
    detail::gHoldArmed = false;
}

void detail::runArmedHold(const char* point, const StopRequest* stop)
{
    HoldFunction hold;
    {
        std::lock_guard lock(gMutex);
        if (!gHoldArmed || gHoldPoint != point || gHoldSkip-- > 0)
            return;
        gHoldArmed = false;
        hold = gHold;
    }
    // Called after the mutex is released, because a hold may block while other threads still need
    // to arm, disarm or pass points.
    hold(stop);
}

void armFault(const char* point, FaultKind kind, int skip)
{
    std::lock_guard lock(gMutex);
    gPoint = point;
    gKind = kind;
    gSkip = skip;
    detail::gFaultArmed = true;
}

void disarmFault()
{
    std::lock_guard lock(gMutex);
    detail::gFaultArmed = false;
}

void detail::raiseArmedFault(const char* point)
{
    FaultKind kind;
    {
        std::lock_guard lock(gMutex);
        if (!gFaultArmed || gPoint != point)
            return;
        // Only passes through the armed point count: with skip 2, two of them return here and the
        // third throws.
        if (gSkip-- > 0)
            return;
        gFaultArmed = false;
        kind = gKind;
    }
    switch (kind) {
    case FaultKind::Cancel: throw SvExCancel();
    case FaultKind::OutOfMemory: throw std::bad_alloc();
    case FaultKind::Other: throw InjectedFault();
    }
}

} // namespace sorvane

#pragma once
// A seam through which tests make the work of a facade call fail at a chosen point: the
// frame passes the point named after the facade function as its work begins, kernels pass
// points of their own. Unarmed, a point costs one relaxed atomic load.

#include <atomic>

namespace sorvane {

enum class FaultKind { Cancel, OutOfMemory, Other };

class StopRequest;

/// A test's pause at a point of work that obeys a stop: it may block until that stop is
/// asked for (stop may be null when the work has none).
using HoldFunction = void (*)(const StopRequest* stop);

namespace detail {
extern std::atomic<bool> gFaultArmed;
extern std::atomic<bool> gHoldArmed;
void raiseArmedFault(const char* point);
void runArmedHold(const char* point, const StopRequest* stop);
}

/// Throws the armed exception when this point is armed and its skip count has run out.
inline void faultPoint(const char* point)
{
    if (detail::gFaultArmed.load(std::memory_order_relaxed))
        detail::raiseArmedFault(point);
}

/// Test only: the skip+1-th pass through point throws SvExCancel, std::bad_alloc or the
/// C string "Injected fault". One fault is armed at a time; it fires once.
void armFault(const char* point, FaultKind kind, int skip = 0);
void disarmFault();

/// Calls the armed hold when this point is armed for one and its skip count has run out.
inline void holdPoint(const char* point, const StopRequest* stop)
{
    if (detail::gHoldArmed.load(std::memory_order_relaxed))
        detail::runArmedHold(point, stop);
}

/// Test only: the skip+1-th pass through the hold point calls hold(stop) on the passing
/// thread (fault points and hold points share names). One hold is armed at a time; it
/// fires once.
void armHold(const char* point, HoldFunction hold, int skip = 0);
void disarmHold();

} // namespace sorvane

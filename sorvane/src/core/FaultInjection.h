#pragma once
// A seam through which tests make the work of a facade call fail at a chosen point: the
// frame passes the point named after the facade function as its work begins, kernels pass
// points of their own. Unarmed, a point costs one relaxed atomic load.

#include <atomic>

namespace sorvane {

enum class FaultKind { Cancel, OutOfMemory, Other };

namespace detail {
extern std::atomic<bool> gFaultArmed;
void raiseArmedFault(const char* point);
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

} // namespace sorvane

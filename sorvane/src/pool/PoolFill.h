#pragma once
// Large blocks made afresh and filled by the pool's workers, each in its own parts: the first
// touch of fresh pages is where the kernel clears them, so one thread's fill of tens of MB
// costs about as much as the pass that follows it.

#include "core/HugePages.h"
#include "pool/BandRuns.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace sorvane {

/// Replaces v by n copies of value in fresh storage advised onto huge pages, the copies
/// written in parts of `part` elements on the pool. v's allocator must leave its elements
/// unset on resize (UnsetOnResize, UntouchedOnResize), or the resize itself would fill them
/// on this thread first.
template <class T, class A> void refillOnPool(std::vector<T, A>& v, std::size_t n, const T& value, std::size_t part)
{
    reserveOnHugePages(v, n);
    v.resize(n);
    runPoolParts(n, part, [&v, &value](std::size_t first, std::size_t last) {
        std::fill(std::next(v.begin(), static_cast<std::ptrdiff_t>(first)),
                  std::next(v.begin(), static_cast<std::ptrdiff_t>(last)), value);
    });
}

} // namespace sorvane

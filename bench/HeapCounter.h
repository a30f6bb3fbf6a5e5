#pragma once
// Live heap bytes of the whole benchmark program, counted by the global operator new and
// delete that HeapCounter.cpp replaces. Sizes are the allocator's usable sizes, so a block
// counts the same when it is made and when it is freed; an over-aligned block counts the
// bytes it asked for (its mapping may hold an untouched tail of up to one alignment). Any
// thread.

#include <cstddef>

namespace benchheap {

/// Bytes allocated through operator new and not yet freed.
std::size_t liveBytes();

/// The largest liveBytes() since the last resetPeak().
std::size_t peakBytes();

/// Starts a new peak at the current live bytes.
void resetPeak();

} // namespace benchheap

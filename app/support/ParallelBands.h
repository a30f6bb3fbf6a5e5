#pragma once
// Work split into bands that run side by side: the banded PNG's deflate and inflate, the
// working copy's pixel copy and the workspace reduction of a large photo.

#include <functional>

/// Most threads a band run uses, this one included.
inline constexpr int kMaxBandThreads = 8;

/// Runs work(i) for every i below count on up to maxThreads (at most kMaxBandThreads)
/// threads, this one included, never more than the machine's processors; true when every
/// band answered true. A band that answers false or throws stops the bands not yet begun. Threads that
/// cannot be started leave their bands to the others. Each band must touch only what no
/// other band touches.
bool forEachBand(int count, const std::function<bool(int)>& work, int maxThreads = kMaxBandThreads);

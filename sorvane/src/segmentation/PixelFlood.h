#pragma once
// The segment labels' flood over the pixel grid, run level by level and, within a level, in
// breadth-first layers.

#include "progress/ProgressRange.h"
#include "watershed/LabelAllocator.h"
#include "watershed/SeedList.h"

#include <cstddef>
#include <cstdint>

namespace sorvane::classification {

/// A label frame and its valley strengths, found by the same element offset. Every pixel the
/// flood can reach from an unlabelled one lies inside the frame, as the labelled ring around
/// the image box ensures.
struct PixelFloodGrid {
    std::int32_t* labels;          ///< -1 unlabelled, else the pixel's label
    const std::uint8_t* values;    ///< value of offset n at values[n * valueStep]
    std::ptrdiff_t valueStep;
    std::ptrdiff_t rowStride;      ///< elements from one row to the next, in both frames
    int tolerance;                 ///< how far above two neighbours' higher value they may join
};

/// Labels every unlabelled pixel of grid, as one watershed flood with a first-in-first-out
/// list per level would: seeds by decreasing value (the order of `seeds`: every unlabelled
/// pixel, by decreasing value, equal values in storage order) start new labels from the
/// allocator when nothing labelled reaches them at their own value or above; an edge from a
/// pixel reached at level p to its 8-neighbour v floods at min(p, max(value(u), value(v)) +
/// tolerance); the highest level floods first and, within a level, the earliest edge.
/// range gets 0.02 at once and then the labelled share of the seeds mapped into [0.02, 0.95],
/// with the "Watershed inner" checkpoint message; SvExCancel from a report leaves the frame
/// partly labelled. Calling thread; a level's waiting seeds are looked over on a pool of
/// processorCount() workers when they are many. Any worker count gives the same labels.
void floodPixelLabels(const PixelFloodGrid& grid, const SeedList<std::uint32_t>& seeds, LabelAllocator& allocator,
                      ProgressRange range);

} // namespace sorvane::classification

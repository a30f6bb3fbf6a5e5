#pragma once
// The segment labels' flood over the pixel grid, run level by level and, within a level, in
// breadth-first layers.

#include "progress/ProgressRange.h"
#include "watershed/LabelAllocator.h"
#include "watershed/SeedList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

namespace pixelflood {

/// An edge waiting at its list's level.
struct FloodStep {
    std::int32_t label;   ///< the pushing pixel's, final once it pushes
    std::uint32_t to;
};

/// The flood of floodPixelLabels as an object: its lists and layers kept between levels.
class PixelFlood {
public:
    PixelFlood(const PixelFloodGrid& grid, LabelAllocator& allocator);

    void run(const SeedList<std::uint32_t>& seeds, ProgressRange range);

private:
    int value(std::uint32_t n) const { return values_[static_cast<std::ptrdiff_t>(n) * valueStep_]; }
    std::size_t levelEnd(const SeedList<std::uint32_t>& seeds, std::size_t first, int level) const;
    std::vector<std::uint32_t> unlabelledSeeds(const SeedList<std::uint32_t>& seeds, std::size_t first,
                                               std::size_t end) const;
    void startSeed(std::uint32_t seed, int level);
    void takeWaitingList(int level);
    void pushFrom(std::uint32_t u, int level, std::vector<std::uint32_t>& sameLevel);
    void prefetchAround(std::uint32_t u) const;
    void floodLayers(int level);
    void label(std::uint32_t n, std::int32_t l);
    void report();

    std::int32_t* const labels_;
    const std::uint8_t* const values_;
    const std::ptrdiff_t valueStep_;
    const int tolerance_;
    std::ptrdiff_t neighbours_[8];
    const std::ptrdiff_t rowStride_;
    LabelAllocator& allocator_;
    std::array<std::vector<FloodStep>, 256> pending_;   // each lower level's list, in push order
    std::vector<std::uint32_t> layer_, next_;   // labelled pixels whose edges wait to be pushed
    std::size_t labelled_ = 0;
    std::size_t nextReport_;
    double toLabel_ = 1.0;
    bool reporting_ = false;
    std::string message_;
    ProgressRange flood_;
};

} // namespace pixelflood

} // namespace sorvane::classification

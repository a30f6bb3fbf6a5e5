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
#include <functional>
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
    std::uint32_t from;
    std::uint32_t to;
};

/// Whether, of two clusters meeting over an edge of level `edge` between pixels reached at
/// levels au and av, one reaches a pixel of the other's seed plateau (reached at that seed's
/// value, sa or sb) at or above that value: in one flood of the whole frame it would have
/// flooded that seed before the seed started, so the two are one cluster.
inline bool floodsTheOthersSeed(int au, int av, int edge, int sa, int sb)
{
    return (std::min(au, edge) >= sb && av >= sb) || (std::min(av, edge) >= sa && au >= sa);
}

/// Two labels whose clusters met where one of them could have flooded the other's seed.
using LabelPair = std::pair<std::int32_t, std::int32_t>;

/// The flood of floodPixelLabels as an object, so that a flood over a part of the frame can
/// take its labels from a range of its own, note the levels at which the pixels of two rows
/// were reached, start from labelled rows around it and note where clusters met that one
/// flood of the whole frame would have joined.
class PixelFlood {
public:
    PixelFlood(const PixelFloodGrid& grid, LabelAllocator& allocator);

    /// New labels are base + the allocator's label; each one's seed value goes to seedValues.
    void numberFrom(std::int32_t base, std::vector<std::uint8_t>* seedValues);
    /// Notes the level at which each pixel of [lowBegin, lowEnd) and of [highBegin, highEnd)
    /// is labelled into low[n - lowBegin] and high[n - highBegin]. The flood must reach no
    /// pixel below lowBegin or from highEnd on; an empty range notes nothing.
    void noteRowLevels(std::uint32_t lowBegin, std::uint32_t lowEnd, std::uint8_t* low, std::uint32_t highBegin,
                       std::uint32_t highEnd, std::uint8_t* high);
    /// Pushes the edges of the labelled pixels first .. last - 1 (step 1), pixel n reached at
    /// level[n - first], as a flood that reached them would have.
    void pushLabelledRow(std::uint32_t first, std::uint32_t last, const std::uint8_t* level);
    /// From now on, where an edge between pixels of two labels shows that one cluster reaches
    /// a pixel of the other's seed plateau at or above that seed's value (seedValue(label)),
    /// the pair goes to pairs. Every pixel the flood reaches or meets must lie in the first
    /// range of noteRowLevels, its level noted there (by the flood, or before it).
    template <class SeedValue> void noteJoins(SeedValue seedValue, std::vector<LabelPair>& pairs)
    {
        seedValue_ = [seedValue](std::int32_t label) { return static_cast<int>(seedValue(label)); };
        joins_ = &pairs;
    }
    /// Looks over a level's many waiting seeds on a pool (the default) or on this thread.
    void filterOnPool(bool pool) { filterOnPool_ = pool; }

    void run(const SeedList<std::uint32_t>& seeds, ProgressRange range);

private:
    int value(std::uint32_t n) const { return values_[static_cast<std::ptrdiff_t>(n) * valueStep_]; }
    std::size_t levelEnd(const SeedList<std::uint32_t>& seeds, std::size_t first, int level) const;
    std::vector<std::uint32_t> unlabelledSeeds(const SeedList<std::uint32_t>& seeds, std::size_t first,
                                               std::size_t end) const;
    void startSeed(std::uint32_t seed, int level);
    void pushFrom(std::uint32_t u, int level, std::vector<FloodStep>& sameLevel);
    void floodLayers(int level);
    void label(std::uint32_t n, std::int32_t l, int level);
    void noteJoin(std::uint32_t u, std::uint32_t v);
    void report();

    std::int32_t* const labels_;
    const std::uint8_t* const values_;
    const std::ptrdiff_t valueStep_;
    const int tolerance_;
    std::ptrdiff_t neighbours_[8];
    LabelAllocator& allocator_;
    std::int32_t base_ = 0;
    std::vector<std::uint8_t>* seedValues_ = nullptr;
    std::uint32_t lowBegin_ = 0, lowEnd_ = 0, highBegin_ = UINT32_MAX, highEnd_ = UINT32_MAX;
    std::uint8_t* lowLevels_ = nullptr;
    std::uint8_t* highLevels_ = nullptr;
    std::function<int(std::int32_t)> seedValue_;
    std::vector<LabelPair>* joins_ = nullptr;
    bool filterOnPool_ = true;
    std::array<std::vector<FloodStep>, 256> pending_;   // each lower level's list, in push order
    std::vector<FloodStep> layer_, next_;
    std::size_t labelled_ = 0;
    std::size_t nextReport_;
    double toLabel_ = 1.0;
    bool reporting_ = false;
    std::string message_;
    ProgressRange flood_;
};

} // namespace pixelflood

} // namespace sorvane::classification

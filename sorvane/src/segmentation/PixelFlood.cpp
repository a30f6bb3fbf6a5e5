#include "segmentation/PixelFlood.h"

#include "pool/BandRuns.h"
#include "pool/ProcessorCount.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

// Why levels and layers give the labels of one flood with a first-in-first-out list per
// level. That flood takes edges by level, highest first, and within a level first in, first
// out; an edge pushed from a pixel reached at level p floods at most at p, and a seed starts
// only when its value is above every waiting level, so the levels taken never rise again.
// Level L so runs in two parts: first the edges queued for it while higher levels flooded,
// in push order, then each seed of value L in seed order, alone (it starts only once the
// level's list has run empty, and its own edges are all of level L). A first-in-first-out
// list read from a set of edges is a breadth-first search: layer k + 1 is the edges that
// layer k's new pixels pushed at L, in the order of those pixels and of the neighbour
// offsets, and edges of lower levels join their level's list in the same order. So each
// level's list is a plain array, filled before its level starts, each layer an array of its
// own, and no step compares a queue's top with the next seed.

namespace sorvane::classification {

namespace {

// Reported as the watershed template's floods report: its checkpoint text, and a report
// after each layer that brings the labelled pixels a report's step further.
constexpr const char* kFloodCheckpointHeader = "sorvane/include/watershed/Watershed";
constexpr int kFloodCheckpointLine = 1229;
constexpr float kSeedsShare = 0.02f;
constexpr std::size_t kReportEvery = 32768;
constexpr std::size_t kSeedsAhead = 16;
constexpr std::size_t kFilteredSeeds = 1 << 16;   // a level's seeds from this many on are filtered on the pool
constexpr int kLevels = 256;

} // namespace

namespace pixelflood {

PixelFlood::PixelFlood(const PixelFloodGrid& grid, LabelAllocator& allocator)
    : labels_(grid.labels), values_(grid.values), valueStep_(grid.valueStep), tolerance_(grid.tolerance),
      allocator_(allocator), nextReport_(kReportEvery)
{
    const std::ptrdiff_t r = grid.rowStride;
    const std::ptrdiff_t offsets[8] = {-1, 1, -r, r, r - 1, r + 1, -r - 1, -r + 1};
    std::copy(std::begin(offsets), std::end(offsets), neighbours_);
}

void PixelFlood::numberFrom(std::int32_t base, std::vector<std::uint8_t>* seedValues)
{
    base_ = base;
    seedValues_ = seedValues;
}

void PixelFlood::noteRowLevels(std::uint32_t lowBegin, std::uint32_t lowEnd, std::uint8_t* low,
                               std::uint32_t highBegin, std::uint32_t highEnd, std::uint8_t* high)
{
    // A pixel the flood labels lies in [lowBegin, highEnd), so n < lowEnd_ or n >= highBegin_
    // alone says it is one of the noted rows'; empty ranges never match.
    lowBegin_ = lowBegin;
    lowEnd_ = lowBegin < lowEnd ? lowEnd : 0;
    lowLevels_ = low;
    highBegin_ = highBegin < highEnd ? highBegin : UINT32_MAX;
    highEnd_ = highEnd;
    highLevels_ = high;
}

void PixelFlood::pushLabelledRow(std::uint32_t first, std::uint32_t last, const std::uint8_t* level)
{
    for (std::uint32_t n = first; n < last; ++n) {
        const int l = level[n - first];
        pushFrom(n, l, pending_[static_cast<std::size_t>(l)]);
    }
}

void PixelFlood::run(const SeedList<std::uint32_t>& seeds, ProgressRange range)
{
    reporting_ = range.target() != nullptr;
    if (reporting_) {
        message_ = checkpointMessage(kFloodCheckpointHeader, kFloodCheckpointLine, "Watershed inner");
        range.progress(kSeedsShare, message_);
    }
    flood_ = range.split(0.95f);
    toLabel_ = static_cast<double>(std::max<std::size_t>(seeds.size(), 1));
    std::size_t next = 0;
    for (int level = kLevels - 1; level >= 0; --level) {
        layer_ = std::move(pending_[static_cast<std::size_t>(level)]);
        pending_[static_cast<std::size_t>(level)] = {};
        floodLayers(level);
        // Every seed of a higher value was taken at its own level, so the next seeds
        // are this level's; the ones labelled by now are passed over.
        const std::size_t end = levelEnd(seeds, next, level);
        if (end - next >= kFilteredSeeds && filterOnPool_ && processorCount() > 1) {
            for (const std::uint32_t seed : unlabelledSeeds(seeds, next, end))
                startSeed(seed, level);
        } else {
            // They lie scattered over the frame: the label of the one kSeedsAhead on is
            // fetched ahead.
            for (std::size_t i = next; i < end; ++i) {
                if (i + kSeedsAhead < end)
                    __builtin_prefetch(&labels_[seeds[i + kSeedsAhead]]);
                startSeed(seeds[i], level);
            }
        }
        next = end;
    }
}

// The end of the seeds of value `level` from first on (seeds of higher values lie before
// first): a binary search, as the seeds are by decreasing value.
std::size_t PixelFlood::levelEnd(const SeedList<std::uint32_t>& seeds, std::size_t first, int level) const
{
    const auto above = std::partition_point(seeds.begin() + static_cast<std::ptrdiff_t>(first), seeds.end(),
                                            [&](std::uint32_t n) { return value(n) >= level; });
    return static_cast<std::size_t>(above - seeds.begin());
}

// The seeds of first .. end - 1 without a label, in their order: read on the pool, as a
// level's seeds (millions at the lowest levels) are mostly labelled by its list's edges
// and each label read misses the caches. Nothing writes labels meanwhile.
std::vector<std::uint32_t> PixelFlood::unlabelledSeeds(const SeedList<std::uint32_t>& seeds, std::size_t first,
                                                       std::size_t end) const
{
    const std::size_t n = end - first;
    std::vector<std::vector<std::uint32_t>> parts((n + kFilteredSeeds - 1) / kFilteredSeeds);
    runPoolParts(n, kFilteredSeeds, [&](std::size_t from, std::size_t to) {
        std::vector<std::uint32_t>& kept = parts[from / kFilteredSeeds];
        for (std::size_t i = first + from; i < first + to; ++i) {
            if (i + kSeedsAhead < first + to)
                __builtin_prefetch(&labels_[seeds[i + kSeedsAhead]]);
            if (labels_[seeds[i]] == -1)
                kept.push_back(seeds[i]);
        }
    });
    std::vector<std::uint32_t> all;
    for (const std::vector<std::uint32_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A seed still without a label starts a new one and floods its level's region.
void PixelFlood::startSeed(std::uint32_t seed, int level)
{
    if (labels_[seed] != -1)
        return;
    label(seed, base_ + allocator_.allocate(), level);
    if (seedValues_ != nullptr)
        seedValues_->push_back(static_cast<std::uint8_t>(level));
    layer_.clear();
    pushFrom(seed, level, layer_);
    floodLayers(level);
}

void PixelFlood::label(std::uint32_t n, std::int32_t l, int level)
{
    labels_[n] = l;
    ++labelled_;
    if (n < lowEnd_ || n >= highBegin_) [[unlikely]] {
        if (n < lowEnd_)
            lowLevels_[n - lowBegin_] = static_cast<std::uint8_t>(level);
        else
            highLevels_[n - highBegin_] = static_cast<std::uint8_t>(level);
    }
}

// Pushes u's edges to unlabelled neighbours: those of `level` to sameLevel, the others
// to their level's list. An edge to a labelled pixel would do nothing when taken, so it
// is left out (though noted when it meets another cluster, if joins are noted).
void PixelFlood::pushFrom(std::uint32_t u, int level, std::vector<FloodStep>& sameLevel)
{
    const int vu = value(u);
    for (const std::ptrdiff_t d : neighbours_) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(u) + d);
        if (labels_[v] != -1) {
            if (joins_ != nullptr) [[unlikely]]
                noteJoin(u, v);
            continue;
        }
        const int l = std::min(level, std::max(vu, value(v)) + tolerance_);
        (l == level ? sameLevel : pending_[static_cast<std::size_t>(l)]).push_back(FloodStep{u, v});
    }
}

// Breadth-first layers at `level` from layer_ until a layer is empty.
void PixelFlood::floodLayers(int level)
{
    while (!layer_.empty()) {
        next_.clear();
        for (const FloodStep& e : layer_) {
            if (labels_[e.to] != -1) {
                if (joins_ != nullptr) [[unlikely]]
                    noteJoin(e.from, e.to);
                continue;
            }
            label(e.to, labels_[e.from], level);
            pushFrom(e.to, level, next_);
        }
        std::swap(layer_, next_);
        report();
    }
}

// Where parts flooded apart meet so that one cluster would have flooded the other's seed,
// they are one cluster. Both pixels lie in the noted levels' first range. Labels at or below
// 0 (the ring, walls) are no clusters.
void PixelFlood::noteJoin(std::uint32_t u, std::uint32_t v)
{
    const std::int32_t a = labels_[u], b = labels_[v];
    if (a == b || a <= 0 || b <= 0)
        return;
    if (floodsTheOthersSeed(lowLevels_[u - lowBegin_], lowLevels_[v - lowBegin_],
                            std::max(value(u), value(v)) + tolerance_, seedValue_(a), seedValue_(b)))
        joins_->emplace_back(a, b);
}

void PixelFlood::report()
{
    if (reporting_ && labelled_ >= nextReport_) {
        nextReport_ = labelled_ + kReportEvery;
        flood_.progress(static_cast<float>(static_cast<double>(labelled_) / toLabel_), message_);
    }
}

} // namespace pixelflood

void floodPixelLabels(const PixelFloodGrid& grid, const SeedList<std::uint32_t>& seeds, LabelAllocator& allocator,
                      ProgressRange range)
{
    pixelflood::PixelFlood flood(grid, allocator);
    flood.run(seeds, range);
}

} // namespace sorvane::classification

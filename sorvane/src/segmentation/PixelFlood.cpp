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
constexpr std::size_t kLayerAhead = 16;     // a layer's pixel whose neighbourhood is fetched ahead
constexpr std::size_t kWaitingAhead = 16;   // a waiting edge whose pixel's label is fetched ahead
constexpr std::size_t kFilteredSeeds = 1 << 16;   // a level's seeds from this many on are filtered on the pool
constexpr int kLevels = 256;

} // namespace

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


PixelFlood::PixelFlood(const PixelFloodGrid& grid, LabelAllocator& allocator)
    : labels_(grid.labels), values_(grid.values), valueStep_(grid.valueStep), tolerance_(grid.tolerance),
      rowStride_(grid.rowStride), allocator_(allocator), nextReport_(kReportEvery)
{
    const std::ptrdiff_t r = grid.rowStride;
    const std::ptrdiff_t offsets[8] = {-1, 1, -r, r, r - 1, r + 1, -r - 1, -r + 1};
    std::copy(std::begin(offsets), std::end(offsets), neighbours_);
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
        takeWaitingList(level);
        floodLayers(level);
        // Every seed of a higher value was taken at its own level, so the next seeds
        // are this level's; the ones labelled by now are passed over.
        const std::size_t end = levelEnd(seeds, next, level);
        if (end - next >= kFilteredSeeds && processorCount() > 1) {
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
    label(seed, allocator_.allocate());
    layer_.clear();
    layer_.push_back(seed);
    floodLayers(level);
}

void PixelFlood::label(std::uint32_t n, std::int32_t l)
{
    labels_[n] = l;
    ++labelled_;
}

// The first edge of the level's list that reaches each still unlabelled pixel labels it, in
// the list's order: the first layer, whose pixels then push their edges in that order. Each
// pixel is labelled before any of them pushes, as the list would have labelled it before
// taking the edges they push.
void PixelFlood::takeWaitingList(int level)
{
    const std::vector<FloodStep> waiting = std::move(pending_[static_cast<std::size_t>(level)]);
    pending_[static_cast<std::size_t>(level)] = {};
    layer_.clear();
    const std::size_t n = waiting.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kWaitingAhead < n)   // the list's pixels lie scattered over the frame
            __builtin_prefetch(&labels_[waiting[i + kWaitingAhead].to]);
        const FloodStep& e = waiting[i];
        if (labels_[e.to] == -1) {
            label(e.to, e.label);
            layer_.push_back(e.to);
        }
    }
}

// Pushes labelled u's edges to unlabelled neighbours. One of `level` labels its pixel at once
// with u's label and puts it in sameLevel: in the list it would be taken before any later edge
// to that pixel, of this level (pushed after it) or of a lower one (taken after this level), so
// those would do nothing and are not pushed. An edge of a lower level joins its level's list.
void PixelFlood::pushFrom(std::uint32_t u, int level, std::vector<std::uint32_t>& sameLevel)
{
    const int vu = value(u);
    const std::int32_t lu = labels_[u];
    for (const std::ptrdiff_t d : neighbours_) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(u) + d);
        if (labels_[v] != -1)
            continue;
        const int l = std::min(level, std::max(vu, value(v)) + tolerance_);
        if (l == level) {
            label(v, lu);
            sameLevel.push_back(v);
        } else {
            pending_[static_cast<std::size_t>(l)].push_back(FloodStep{lu, v});
        }
    }
}

// A layer's pixels lie along a front, often rows apart: the label and value rows above and
// below one that pushes soon are fetched ahead.
void PixelFlood::prefetchAround(std::uint32_t u) const
{
    __builtin_prefetch(&labels_[u - rowStride_]);
    __builtin_prefetch(&labels_[u + rowStride_]);
    __builtin_prefetch(&values_[(static_cast<std::ptrdiff_t>(u) - rowStride_) * valueStep_]);
    __builtin_prefetch(&values_[(static_cast<std::ptrdiff_t>(u) + rowStride_) * valueStep_]);
}

// Breadth-first layers at `level` from layer_ (labelled pixels whose edges are not yet pushed)
// until a layer is empty.
void PixelFlood::floodLayers(int level)
{
    while (!layer_.empty()) {
        next_.clear();
        const std::size_t n = layer_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kLayerAhead < n)
                prefetchAround(layer_[i + kLayerAhead]);
            pushFrom(layer_[i], level, next_);
        }
        std::swap(layer_, next_);
        report();
    }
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

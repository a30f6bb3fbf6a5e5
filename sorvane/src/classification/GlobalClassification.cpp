#include "classification/GlobalClassification.h"

#include "classification/HistogramWatershed.h"
#include "classification/KeyFilter.h"
#include "classification/ShardedCount.h"
#include "core/FaultInjection.h"
#include "pool/BandRuns.h"
#include "pool/ProcessorCount.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>

namespace sorvane::classification {

namespace {

constexpr int kHistogramLine = 208;
constexpr int kSubsampleInternalLine = 232;
constexpr int kSubsampleLine = 234;
constexpr int kRowsPerReport = 256;
constexpr std::size_t kBinsPerReport = 65535;
// The tables outgrow the caches: a search's slot is fetched this many keys before it.
constexpr int kPrefetchAhead = 16;

} // namespace

template <class T, int N, class Label>
GlobalClassification<T, N, Label>::GlobalClassification()
{
    levelResults.fill(-1);
}

template <class T, int N, class Label>
void GlobalClassification<T, N, Label>::reset(const FeatureImage& image)
{
    featureImage.reference(image);
    for (FeatureHistogram& h : histograms)
        h.clear();
    for (LevelLabels& l : labels)
        l.clear();
    levelResults.fill(-1);
}

template <class T, int N, class Label>
void GlobalClassification<T, N, Label>::labelFloodedLevels()
{
    for (std::size_t level = 0; level < histograms.size(); ++level)
        if (levelResults[level] != -1 && !histograms[level].empty()) {
            labels[level].build(histograms[level]);
            histograms[level].clear();
        }
}

template <class T, int N, class Label>
bool GlobalClassification<T, N, Label>::levelsComplete() const
{
    for (Label r : levelResults)
        if (r == -1)
            return false;
    return true;
}

template <class T, int N, class Label>
Label GlobalClassification<T, N, Label>::clusterOf(int level, const FeaturePixel& pixel) const
{
    if (level < 0 || level >= kLevels)
        return -1;
    FeatureKey key;
    for (int i = 0; i < N; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pixel[i] >> level);
    const FeatureHistogram& h = histograms[static_cast<std::size_t>(level)];
    if (h.empty())
        return labels[static_cast<std::size_t>(level)].labelOf(FeatureHistogram::pack(key));
    const std::uint32_t bin = h.find(key);
    return bin == FeatureHistogram::kNoBin ? -1 : h.bin(bin).label;
}

namespace {

// The flood reads and writes bins and neighbour lists only: the search table is freed before
// it; once it has ended and its neighbour lists are freed, the keys are placed in the labels
// (which take more room than the bare keys, so not beside the flood), the labels take the
// bins' labels and the histogram goes.
void floodAndLabel(FeatureHistogram& h, LevelLabels& labels, BinNeighbours& neighbours, LabelAllocator& allocator,
                   StopRequest* stop)
{
    FeatureHistogram::KeyList keys = h.takeKeys();
    watershedHistogram(h, neighbours, allocator, ProgressRange(stop));
    neighbours = BinNeighbours();
    labels.placeKeys(std::move(keys));
    labels.takeLabels(h);
    h.clear();
}

} // namespace

template <class T, int N, class Label>
template <int Items>
void GlobalClassification<T, N, Label>::Watershedder<Items>::operator()()
{
    for (int a = nextWatershedItem(*g); a != -1; a = nextWatershedItem(*g)) {
        const auto i = static_cast<std::size_t>(a);
        faultPoint("watershedLevel");
        holdPoint("watershedLevel", stop);
        if (done != nullptr)
            floodAndLabel(g->histograms[i], g->labels[i], (*neighbours)[i], g->allocators[i], stop);
        else
            watershedHistogram(g->histograms[i], (*neighbours)[i], g->allocators[i], ProgressRange(stop));
        g->levelResults[i] = g->allocators[i].count;
        (*neighbours)[i] = BinNeighbours();
        if (done != nullptr)
            done->announce(a);
    }
}

template class GlobalClassification<unsigned char, 6, int>;
template struct FeatureClassification::Watershedder<FeatureClassification::kLevels>;

void runWatershedPhase(FeatureClassification& g, ProgressRange range)
{
    if (g.levelsComplete())
        return;
    buildWatershedHistograms(g, range.split(0.2f));
    runWatershedPool(g, range.split(1.0f));
}

void buildWatershedHistograms(FeatureClassification& g, ProgressRange range)
{
    for (FeatureHistogram& h : g.histograms)
        h.clear();
    for (LevelLabels& l : g.labels)
        l.clear();
    countHistogram(g, g.histograms[0], range.split(0.5f));
    histogramSubsample(g.histograms, range.split(1.0f));
}

namespace {

// Rows per band of the shard map's pool run.
constexpr int kShardMapRows = 64;
// Beyond this many shards each walk of the whole image costs more than its share saves.
constexpr int kMostShards = 64;
// From this many rows on, the shard map reports, in this share of the count's range.
constexpr int kShardMapReportRows = 1024;
constexpr float kShardMapShare = 0.25f;

// The shard of every pixel's key, found once on the pool, so that each shard's walk, which
// passes every pixel, reads a byte where it would mix the key of every pixel again. Empty for
// one shard.
std::vector<std::uint8_t> pixelShards(const FeatureClassification::FeatureImage& image, int shards, ProgressRange range)
{
    std::vector<std::uint8_t> shardOf;
    if (shards <= 1)
        return shardOf;
    const int columns = image.extent(1);
    shardOf.resize(static_cast<std::size_t>(image.extent(0)) * static_cast<std::size_t>(columns));
    const FeatureClassification::FeaturePixel* origin = image.data();
    const std::ptrdiff_t rowStride = image.stride(0);
    const std::ptrdiff_t columnStride = image.stride(1);
    runRowBands(IntBox(0, 0, image.extent(0) - 1, columns - 1), kShardMapRows, [&](int first, int last, int) {
        for (int r = first; r <= last; ++r) {
            const FeatureClassification::FeaturePixel* p = origin + r * rowStride;
            std::uint8_t* out = shardOf.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            for (int c = 0; c < columns; ++c, p += columnStride)
                out[c] = static_cast<std::uint8_t>(keyShard(FeatureHistogram::packBytes(p->data()), shards));
        }
    }, range);
    return shardOf;
}

// One shard's walk over one row: its own pixels' keys counted, the row's pixels numbered from
// index. Neighbouring pixels often share their feature vector, so the last key's bin is kept
// and the table is searched only when the key changes.
struct ShardRowWalk {
    ShardCounter& counter;
    const std::uint8_t* shardOf;   // null for one shard
    bool haveLast = false;
    FeatureHistogram::PackedKey lastKey = 0;
    std::uint32_t lastBin = FeatureHistogram::kNoBin;

    bool mine(std::uint64_t index) const { return shardOf == nullptr || shardOf[index] == counter.shard(); }

    void row(const FeatureClassification::FeaturePixel* p, std::ptrdiff_t columnStride, int columns, std::uint64_t index)
    {
        for (int c = 0; c < columns; ++c, p += columnStride, ++index) {
            if (c + kPrefetchAhead < columns && mine(index + kPrefetchAhead))
                counter.prefetchOwn(FeatureHistogram::packBytes(p[kPrefetchAhead * columnStride].data()));
            if (!mine(index))
                continue;
            const FeatureHistogram::PackedKey key = FeatureHistogram::packBytes(p->data());
            if (!haveLast || key != lastKey) {
                lastBin = counter.ownBinOf(index, key);
                lastKey = key;
                haveLast = true;
            }
            counter.add(lastBin, 1);
        }
    }
};

} // namespace

void countHistogram(FeatureClassification& g, FeatureHistogram& level0, ProgressRange range)
{
    const FeatureClassification::FeatureImage& image = g.featureImage;
    const int rows = image.extent(0);
    const int columns = image.extent(1);
    if (rows == 0 || columns == 0)
        return;
    const int firstRow = image.lbound(0);
    const std::ptrdiff_t rowStride = image.stride(0);
    const std::ptrdiff_t columnStride = image.stride(1);
    const std::string message =
        range.target() != nullptr ? checkpointMessage(kGlobalClassificationHeader, kHistogramLine, "histogram")
                                  : std::string();
    const FeatureClassification::FeaturePixel* origin = image.data();
    WorkerPool& pool = g.watershedPool;
    const int shards = std::min(processorCount(), kMostShards);
    // A camera photo's shard map takes a share of its own and reports as its bands are done
    // (a fifth of a second at 48 MP before the count's first row); a small image's reports
    // stay the count's alone.
    ProgressRange mapRange;
    if (shards > 1 && rows >= kShardMapReportRows)
        mapRange = range.split(kShardMapShare);
    ProgressRange countRange = mapRange.target() != nullptr ? range.split(1.0f) : range;
    const std::vector<std::uint8_t> shardOf = pixelShards(image, shards, mapRange);

    countOnShards(pool, shards, level0, [&](ShardCounter& counter) {
        ShardRowWalk walk{counter, shardOf.empty() ? nullptr : shardOf.data()};
        for (int r = 0; r < rows; ++r) {
            // One shard reports, under the pool's lock, as the one pass did.
            if (counter.shard() == 0 && (firstRow + r) % kRowsPerReport == 0)
                pool.locked([&] { countRange.progress(static_cast<float>(static_cast<double>(r) / rows), message); });
            walk.row(origin + r * rowStride, columnStride, columns,
                     static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(columns));
        }
    });
}

void histogramSubsample(std::array<FeatureHistogram, FeatureClassification::kLevels>& levels, ProgressRange range)
{
    float end = 1.0f;
    for (std::size_t k = 1; k < levels.size(); ++k) {
        end *= 0.5f;
        histogramSubsampleInternal(levels[k - 1], levels[k], range.split(1.0f - end), 1);
    }
}

void histogramSubsampleInternal(const FeatureHistogram& source, FeatureHistogram& destination, ProgressRange range,
                                int shift)
{
    if (shift < 0 || shift > 7)
        throw std::invalid_argument("histogram subsample shift");
    const bool reporting = range.target() != nullptr;
    const std::string internalMessage =
        reporting ? checkpointMessage(kGlobalClassificationHeader, kSubsampleInternalLine, "histogram subsample internal")
                  : std::string();
    // Every byte shifted at once: the bits that cross into the byte below are masked off.
    const FeatureHistogram::PackedKey keep = 0x010101010101ull * (0xFFull >> shift);
    const auto shifted = [&](std::uint32_t i) { return (source.packedKey(i) >> shift) & keep; };
    const std::size_t n = source.size();
    WorkerPool pool;
    countOnShards(pool, processorCount(), destination, [&](ShardCounter& counter) {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i + kPrefetchAhead < n)
                counter.prefetch(shifted(i + kPrefetchAhead));
            if (counter.shard() == 0 && i % kBinsPerReport == 0)
                pool.locked([&] {
                    range.progress(static_cast<float>(static_cast<double>(i) / static_cast<double>(n)), internalMessage);
                });
            const std::uint32_t bin = counter.binOf(i, shifted(i));
            if (bin != FeatureHistogram::kNoBin)
                counter.add(bin, source.bin(i).count);
        }
    });
    range.progress(1.0f, reporting ? checkpointMessage(kGlobalClassificationHeader, kSubsampleLine, "histogram subsample")
                                   : std::string());
}

namespace {

using LevelNeighbours = std::array<BinNeighbours, FeatureClassification::kLevels>;

// One item of the neighbour search per band of a level's table: small enough that the big
// levels spread over every worker, large enough that the queue's mutex is rarely met.
struct NeighbourBand {
    std::size_t level;
    std::size_t band;
};

// The neighbour tables of every level, found band by band on the pool (the histograms are
// only read).
LevelNeighbours findLevelNeighbours(FeatureClassification& g, int workers, const StopRequest* stop)
{
    LevelNeighbours tables;
    std::vector<KeyFilter> filters;
    std::vector<NeighbourBand> items;
    filters.reserve(tables.size());
    for (std::size_t level = 0; level < tables.size(); ++level) {
        filters.emplace_back(g.histograms[level]);
        tables[level].reset(static_cast<std::uint32_t>(g.histograms[level].size()));
        for (std::size_t band = 0; band < tables[level].bands.size(); ++band)
            items.push_back(NeighbourBand{level, band});
    }
    WorkerPool& pool = g.watershedPool;
    pool.reset(static_cast<int>(items.size()) - 1);
    pool.run(workers, [&](int) {
        return [&] {
            for (int i = pool.nextItem(); i != -1; i = pool.nextItem()) {
                if (stop != nullptr)
                    stop->check();
                const NeighbourBand& b = items[static_cast<std::size_t>(i)];
                findNeighbourBand(g.histograms[b.level], tables[b.level], b.band, &filters[b.level]);
            }
        };
    });
    return tables;
}

} // namespace

void runWatershedPool(FeatureClassification& g, ProgressRange, StopRequest* stop, LevelLatch* done)
{
    // Whatever way the floods end, a reader waiting on the latch is let go.
    struct CloseLatch {
        LevelLatch* latch;
        ~CloseLatch()
        {
            if (latch != nullptr)
                latch->close();
        }
    } closeLatch{done};
    const int workers = processorCount();
    LevelNeighbours neighbours = findLevelNeighbours(g, workers, stop);
    g.watershedPool.reset(FeatureClassification::kLevels - 1);
    g.watershedPool.run(workers, [&g, &neighbours, stop, done](int) {
        return FeatureClassification::Watershedder<FeatureClassification::kLevels>{&g, &neighbours, stop, done};
    });
}

int nextWatershedItem(FeatureClassification& g) { return g.watershedPool.nextItem(); }

} // namespace sorvane::classification

#include "classification/ShardedCount.h"

#include "pool/BandRuns.h"
#include "pool/PoolFill.h"

#include <utility>

namespace sorvane::classification {

namespace {

// Elements per part of the merged block's fill.
constexpr std::size_t kFillPart = std::size_t{1} << 16;

// Writes shard s's bins to their merged numbers: bin i of the shard has its own i bins before
// it and, of every other shard, the bins first seen earlier (no index was seen by two
// shards). Each shard writes only its own numbers, so the shards are placed side by side.
void placeShard(const std::vector<ShardCounter>& shards, std::size_t s, FeatureHistogram::KeyList& keys,
                FeatureHistogram::BinList& bins)
{
    const ShardCounter::FirstSeenList& mine = shards[s].firstSeen();
    const FeatureHistogram& from = shards[s].bins();
    std::vector<std::size_t> earlier(shards.size(), 0);   // per shard, its bins seen before mine[i]
    for (std::size_t i = 0; i < mine.size(); ++i) {
        std::size_t number = i;
        for (std::size_t t = 0; t < shards.size(); ++t) {
            if (t == s)
                continue;
            const ShardCounter::FirstSeenList& other = shards[t].firstSeen();
            std::size_t& k = earlier[t];
            while (k < other.size() && other[k] < mine[i])
                ++k;
            number += k;
        }
        keys[number] = from.packedKey(static_cast<std::uint32_t>(i));
        bins[number] = from.bin(static_cast<std::uint32_t>(i));
    }
}

} // namespace

void mergeShardCounts(std::vector<ShardCounter>& shards, FeatureHistogram& histogram)
{
    if (shards.size() == 1) {
        histogram.assignBins({}, {});   // refuses a used histogram, as the merge below does
        histogram = std::move(shards.front().bins());
        shards.clear();
        return;
    }
    std::size_t total = 0;
    for (ShardCounter& s : shards)
        total += s.bins().size();
    // Filled in parts on the pool first: a zero fill on this thread was a pass over tens of
    // MB of fresh pages, and the shards, which write their numbers side by side through the
    // whole block, would all wait on the same fresh page at once.
    FeatureHistogram::KeyList keys;
    FeatureHistogram::BinList bins;
    refillOnPool(keys, total, FeatureHistogram::PackedKey{0}, kFillPart);
    refillOnPool(bins, total, HistogramBin{}, kFillPart);
    runPoolItems(static_cast<int>(shards.size()),
                 [&](int s) { placeShard(shards, static_cast<std::size_t>(s), keys, bins); });
    shards.clear();   // the shards' tables go before the merged one's is built
    histogram.assignBins(std::move(keys), std::move(bins), true);
}

} // namespace sorvane::classification

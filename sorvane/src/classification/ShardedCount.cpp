#include "classification/ShardedCount.h"

#include <limits>
#include <utility>

namespace sorvane::classification {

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
    std::vector<FeatureHistogram::PackedKey> keys;
    std::vector<HistogramBin> bins;
    keys.reserve(total);
    bins.reserve(total);
    // Every index was seen by one shard only, so the earliest head is unique.
    std::vector<std::uint32_t> next(shards.size(), 0);
    for (std::size_t n = 0; n < total; ++n) {
        std::size_t best = 0;
        std::uint64_t bestIndex = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t s = 0; s < shards.size(); ++s) {
            const std::vector<std::uint64_t>& first = shards[s].firstSeen();
            if (next[s] < first.size() && first[next[s]] < bestIndex) {
                best = s;
                bestIndex = first[next[s]];
            }
        }
        const FeatureHistogram& from = shards[best].bins();
        keys.push_back(from.packedKey(next[best]));
        bins.push_back(from.bin(next[best]));
        ++next[best];
    }
    shards.clear();   // the shards' tables go before the merged one's is built
    histogram.assignBins(std::move(keys), std::move(bins));
}

} // namespace sorvane::classification

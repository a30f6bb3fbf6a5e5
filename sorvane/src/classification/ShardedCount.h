#pragma once
// Counting keys into a FeatureHistogram on several workers with the bins numbered as one pass
// would number them. Each worker owns a shard of the key space, walks the whole sequence and
// counts only its own keys, noting where each was first seen; the shards are then merged in
// the order their keys were first seen. A key's count gets the same additions in the same
// order as in one pass, so counts, bin numbers and keys are those of one pass, whatever the
// number of shards.

#include "classification/FeatureHistogram.h"
#include "core/FaultInjection.h"
#include "core/HugePages.h"
#include "pool/WorkerPool.h"

#include <cstdint>
#include <vector>

namespace sorvane::classification {

/// The shard of a key among `shards`: a mix of all its bits, unrelated to the bits that pick
/// its table slot, so every shard's table fills evenly. The top 32 bits of the mix are scaled
/// to the shard count by a multiplication: every worker asks this of nearly every pixel, and
/// a division would cost more than the rest of its walk.
inline int keyShard(FeatureHistogram::PackedKey p, int shards)
{
    std::uint64_t k = p;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<int>(((k >> 32) * static_cast<std::uint64_t>(shards)) >> 32);
}

/// What a shard's walk adds to: its own keys' bins in first-seen order and the sequence
/// index where each was first seen. Each on cache lines of its own, since the workers write
/// their counters' vectors at every new key.
class alignas(64) ShardCounter {
public:
    using FirstSeenList = std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>>;

    ShardCounter(int shard, int shards) : shard_(shard), shards_(shards) {}

    /// The key's bin in this shard (added, first seen at index, when missing), or
    /// FeatureHistogram::kNoBin for a key of another shard.
    std::uint32_t binOf(std::uint64_t index, FeatureHistogram::PackedKey key)
    {
        if (shards_ > 1 && keyShard(key, shards_) != shard_)
            return FeatureHistogram::kNoBin;
        return ownBinOf(index, key);
    }
    /// binOf for a key known to be of this shard.
    std::uint32_t ownBinOf(std::uint64_t index, FeatureHistogram::PackedKey key)
    {
        const std::uint32_t bin = bins_.insert(key);
        if (bin == firstSeen_.size())
            firstSeen_.push_back(index);
        return bin;
    }
    void add(std::uint32_t bin, std::int64_t n) { bins_.addToBin(bin, n); }
    /// Fetches the table slot of a key of this shard ahead of its search.
    void prefetch(FeatureHistogram::PackedKey key) const
    {
        if (shards_ == 1 || keyShard(key, shards_) == shard_)
            prefetchOwn(key);
    }
    /// prefetch for a key known to be of this shard.
    void prefetchOwn(FeatureHistogram::PackedKey key) const { bins_.prefetchPacked(key); }
    int shard() const { return shard_; }

    FeatureHistogram& bins() { return bins_; }
    const FeatureHistogram& bins() const { return bins_; }
    const FirstSeenList& firstSeen() const { return firstSeen_; }

private:
    int shard_;
    int shards_;
    FeatureHistogram bins_;
    FirstSeenList firstSeen_;
};

/// Merges the shards into `histogram` (which must be empty), numbering the bins in the order
/// their keys were first seen; the shards are emptied on the way.
void mergeShardCounts(std::vector<ShardCounter>& shards, FeatureHistogram& histogram);

/// Counts a sequence into the empty `histogram` on `shards` workers of pool: walk(counter)
/// runs once per shard on its own worker and must walk the whole sequence in order, calling
/// counter.binOf for each key and counter.add for each key whose bin is not kNoBin. Raises
/// what the pool raises (a walk's SvExCancel, std::bad_alloc, kWorkerFailureText).
template <class Walk> void countOnShards(WorkerPool& pool, int shards, FeatureHistogram& histogram, Walk&& walk)
{
    std::vector<ShardCounter> counters;
    counters.reserve(static_cast<std::size_t>(shards));
    for (int s = 0; s < shards; ++s)
        counters.emplace_back(s, shards);
    pool.reset(shards - 1);
    pool.run(shards, [&](int) {
        return [&] {
            for (int s = pool.nextItem(); s != -1; s = pool.nextItem()) {
                faultPoint("countShard");
                walk(counters[static_cast<std::size_t>(s)]);
            }
        };
    });
    mergeShardCounts(counters, histogram);
}

} // namespace sorvane::classification

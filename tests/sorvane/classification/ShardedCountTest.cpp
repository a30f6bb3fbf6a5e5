#include "classification/ShardedCount.h"
#include "pool/ProcessorCount.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sorvane::classification {
namespace {

// A sequence of keys with repeats: `distinct` keys spread over the six bytes, each first seen
// in a shuffled order and met again at random.
std::vector<FeatureHistogram::PackedKey> keySequence(std::size_t length, std::size_t distinct, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::vector<FeatureHistogram::PackedKey> pool(distinct);
    for (std::size_t i = 0; i < distinct; ++i)
        pool[i] = (i * 0x9E3779B97F4Aull) & 0xFFFFFFFFFFFFull;   // distinct below 2^48
    std::vector<FeatureHistogram::PackedKey> sequence;
    sequence.reserve(length);
    std::size_t fresh = 0;
    while (sequence.size() < length) {
        if (fresh < distinct && (rng() % 3 == 0 || fresh == 0))
            sequence.push_back(pool[fresh++]);
        else
            sequence.push_back(pool[rng() % fresh]);
    }
    return sequence;
}

FeatureHistogram onePass(const std::vector<FeatureHistogram::PackedKey>& sequence)
{
    FeatureHistogram h;
    for (const auto key : sequence)
        h.addPacked(key, 1);
    return h;
}

// Bins numbered, counted and found as one pass numbers, counts and finds them, for shard
// counts of 1 to 8, with shards left empty, and with tables small enough to fill on one
// thread and large enough (beyond 65 536 keys) to fill on the pool.
TEST(ShardedCount, ShardsGiveTheOnePassBinsWhateverTheirNumber)
{
    struct Case {
        std::size_t length, distinct;
        int shards;
    } const cases[] = {{10, 3, 8}, {1000, 400, 2}, {1000, 400, 3}, {300000, 65536, 8}, {300000, 65537, 5},
                       {400000, 150000, 8}, {400000, 150000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " keys, " << c.distinct << " distinct, " << c.shards << " shards");
        setProcessorCountForTesting(c.shards);
        const std::vector<FeatureHistogram::PackedKey> sequence = keySequence(c.length, c.distinct, 17);
        const FeatureHistogram expected = onePass(sequence);
        FeatureHistogram counted;
        WorkerPool pool;
        countOnShards(pool, c.shards, counted, [&](ShardCounter& counter) {
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                const std::uint32_t bin = counter.binOf(i, sequence[i]);
                if (bin != FeatureHistogram::kNoBin)
                    counter.add(bin, 1);
            }
        });
        ASSERT_EQ(counted.size(), expected.size());
        for (std::uint32_t b = 0; b < expected.size(); ++b) {
            ASSERT_EQ(counted.packedKey(b), expected.packedKey(b)) << "bin " << b;
            ASSERT_EQ(counted.bin(b).count, expected.bin(b).count) << "bin " << b;
            ASSERT_EQ(counted.findPacked(expected.packedKey(b)), b);
        }
        EXPECT_EQ(counted.findPacked(0xFFFFFFFFFFFFull), FeatureHistogram::kNoBin);
        // The table takes further keys as one grown by inserts does.
        EXPECT_EQ(counted.insert(0xFFFFFFFFFFFFull), expected.size());
    }
    setProcessorCountForTesting(0);
}

} // namespace
} // namespace sorvane::classification

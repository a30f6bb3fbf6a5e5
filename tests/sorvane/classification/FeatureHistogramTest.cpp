/*
 * Checks the histogram that counts six-byte feature keys and numbers its bins in order of first
 * appearance. Adding a key finds or creates its bin and raises the count; the bins can then be
 * reached by key or by number. The tests cover the exact hash, colliding keys, growth against a
 * std::map, taking the keys out, and counts at the integer limit.
 */
#include "classification/FeatureHistogram.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <vector>

namespace sorvane::classification {
namespace {

TEST(FeatureHistogram, HashInUnsigned32Bits)
{
    EXPECT_EQ(featureKeyHash({0, 0, 0, 0, 0, 0}), 0u);
    // (((6 << 16) ^ 5) << 4) ^ (1 + 2 * 256 + 3 * 65536 + 4 * 16777216)
    EXPECT_EQ(featureKeyHash({1, 2, 3, 4, 5, 6}), 6291536u ^ 67305985u);
    // 255 * 16777216 leaves the signed range; the sum wraps to 0xFFFFFFFF.
    EXPECT_EQ(featureKeyHash({255, 255, 255, 255, 255, 255}), 0xF00FF00Fu);
    EXPECT_EQ(featureKeyHash({0, 0, 0, 0, 0, 1}), 1u << 20);
}

TEST(FeatureHistogram, KeysWithEqualHashesAreDistinctBins)
{
    FeatureHistogram h;
    const FeatureKey a{0, 1, 0, 0, 0, 0};
    const FeatureKey b{0, 0, 0, 0, 16, 0};
    // Both hash to 256, from 1 x 256 in a and 16 << 4 in b, so only comparing the keys themselves
    // can separate them.
    ASSERT_EQ(featureKeyHash(a), featureKeyHash(b));
    h.add(a, 3);
    h.add(b, 5);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.bin(h.find(a)).count, 3);
    EXPECT_EQ(h.bin(h.find(b)).count, 5);
    EXPECT_EQ(h[a].label, -1);
}

TEST(FeatureHistogram, MatchesAnOrderedMapThroughGrowth)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 3);   // collisions and repeats both common
    FeatureHistogram h;
    std::map<FeatureKey, int> reference;
    std::vector<FeatureKey> firstSeen;
    for (int i = 0; i < 20000; ++i) {
        FeatureKey k;
        for (auto& v : k)
            v = static_cast<std::uint8_t>(byte(rng) * 85);
        // This must come before the increment below, which inserts the key into the map.
        if (reference.find(k) == reference.end())
            firstSeen.push_back(k);
        ++reference[k];
        h.add(k, 1);
    }
    ASSERT_EQ(h.size(), reference.size());
    for (std::uint32_t i = 0; i < h.size(); ++i) {
        ASSERT_EQ(h.key(i), firstSeen[i]) << "bins are numbered in the order of their first key";
        EXPECT_EQ(h.bin(i).count, reference[h.key(i)]);
        EXPECT_EQ(h.find(h.key(i)), i);
    }
    // Generated bytes are multiples of 85, so this key cannot have been added.
    EXPECT_EQ(h.find({1, 2, 3, 4, 5, 6}), FeatureHistogram::kNoBin);

    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.find(firstSeen[0]), FeatureHistogram::kNoBin);
}

TEST(FeatureHistogram, TakenKeysComeByBinNumberAndTheBinsStay)
{
    FeatureHistogram h;
    FeatureHistogram::KeyList added;
    for (int i = 0; i < 3000; ++i) {
        // The first two bytes spell out i, so all 3000 keys differ and the list needs no check for
        // repeats.
        const FeatureKey k{std::uint8_t(i), std::uint8_t(i >> 8), 1, 2, std::uint8_t(i * 7), 3};
        h.add(k, i + 1);
        added.push_back(FeatureHistogram::pack(k));
    }
    EXPECT_EQ(h.takeKeys(), added);
    ASSERT_EQ(h.size(), added.size());
    // Once the keys are taken, the counts are read by bin number alone.
    for (std::uint32_t i = 0; i < h.size(); ++i)
        EXPECT_EQ(h.bin(i).count, int(i) + 1);
    h.clear();
    EXPECT_TRUE(h.empty());
}

TEST(FeatureHistogram, CountsSaturate)
{
    FeatureHistogram h;
    const FeatureKey k{9, 9, 9, 9, 9, 9};
    h.add(k, INT32_MAX - 1);
    // The true sum would be INT32_MAX + 4, so the count must stop at the limit instead of wrapping
    // negative.
    h.add(k, 5);
    EXPECT_EQ(h[k].count, INT32_MAX);
}

} // namespace
} // namespace sorvane::classification

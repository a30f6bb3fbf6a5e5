#include "classification/LevelLabels.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace sorvane::classification {
namespace {

// A flooded level stand-in: random keys over few values (equal hashes and keys that differ
// only in their top two bytes are common; twelve values a byte for more keys than six
// allow), each bin labelled.
FeatureHistogram labelledHistogram(int keys, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, keys > 20000 ? 11 : 5);
    FeatureHistogram h;
    while (h.size() < std::size_t(keys)) {
        FeatureKey k;
        for (auto& b : k)
            b = std::uint8_t(byte(rng) * (keys > 20000 ? 21 : 51));
        h.add(k, 1);
    }
    for (std::uint32_t i = 0; i < h.size(); ++i)
        h.bin(i).label = int(i % 7) - 1;   // -1 among them: bins a flood left unlabelled
    return h;
}

// The sizes include none, one, tables just below and above a multiple of four fifths, and
// levels placed in parts of 65 536 keys on the pool (one part, one more key, several parts).
TEST(LevelLabels, EveryKeyAnswersItsBinsLabelAndOtherKeysMinusOne)
{
    for (const int keys : {0, 1, 2, 399, 400, 401, 3000, 9999, 65536, 65537, 300000}) {
        SCOPED_TRACE(keys);
        const FeatureHistogram h = labelledHistogram(keys, unsigned(keys));
        LevelLabels labels;
        labels.build(h);
        ASSERT_EQ(labels.size(), h.size());
        for (std::uint32_t i = 0; i < h.size(); ++i)
            ASSERT_EQ(labels.labelOf(h.packedKey(i)), h.bin(i).label);
        // Keys outside the histogram's byte values: 0 included, whose high word is zero as a
        // free slot's is.
        for (const FeatureKey k : {FeatureKey{0, 0, 0, 0, 0, 1}, FeatureKey{1, 0, 0, 0, 0, 0},
                                   FeatureKey{255, 255, 255, 255, 255, 254}})
            EXPECT_EQ(labels.labelOf(FeatureHistogram::pack(k)), -1);
    }
}

TEST(LevelLabels, StepsAroundAFloodGiveTheBuiltTable)
{
    FeatureHistogram flooding = labelledHistogram(5000, 3);
    const FeatureHistogram whole = labelledHistogram(5000, 3);
    LevelLabels built;
    built.build(whole);
    LevelLabels stepped;
    stepped.placeKeys(flooding.takeKeys());
    for (std::uint32_t i = 0; i < flooding.size(); ++i)   // the flood labels the bins meanwhile
        flooding.bin(i).label = whole.bin(i).label;
    stepped.takeLabels(flooding);
    for (std::uint32_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(stepped.labelOf(whole.packedKey(i)), built.labelOf(whole.packedKey(i)));
    EXPECT_EQ(whole.size(), 5000u);   // build leaves the histogram whole

    FeatureHistogram other = labelledHistogram(4999, 3);
    EXPECT_THROW(stepped.takeLabels(other), std::logic_error);
    stepped.clear();
    EXPECT_TRUE(stepped.empty());
    EXPECT_EQ(stepped.labelOf(whole.packedKey(0)), -1);
}

} // namespace
} // namespace sorvane::classification

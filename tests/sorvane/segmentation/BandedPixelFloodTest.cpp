#include "PixelFloodFrame.h"
#include "segmentation/BandedPixelFlood.h"

#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::classification {
namespace banded_flood_test {
namespace {

using Frame = PixelFloodFrame;

IntBox boxOf(const Frame& f) { return IntBox(1, 1, f.rows, f.columns); }

int oneFlood(Frame& f, int tolerance)
{
    LabelAllocator allocator{2147483646, 1};   // label 0 is the ring's
    floodPixelLabels(f.grid(tolerance), f.seeds(), allocator, ProgressRange());
    return allocator.count;
}

int bandedFlood(Frame& f, int tolerance, FloodBands cut)
{
    LabelAllocator allocator{2147483646, 1};
    floodPixelLabelsInBands(f.grid(tolerance), boxOf(f), cut, allocator, ProgressRange());
    return allocator.count;
}

// The image's partition with its labels renamed a, b, c, ... in storage order, rows joined
// by '/': two floods that cut the image alike give the same text whatever their numbering.
std::string partition(const Frame& f)
{
    std::map<std::int32_t, char> names;
    std::string s;
    for (int i = 0; i < f.rows; ++i) {
        for (int j = 0; j < f.columns; ++j)
            s += names.try_emplace(f.labels[f.offset(i, j)], char('a' + names.size())).first->second;
        s += i + 1 < f.rows ? "/" : "";
    }
    return s;
}

struct ShapeCase {
    const char* what;
    std::vector<std::string> rows;   // one digit a pixel; a single string repeats for every row
    int rowCount;
};

// Two bands of 7 rows with a strip of 2 between them (rows 7 and 8). Each case needs what
// the strip does to give the one flood's cut: joins of seeds that one flood would have
// flooded, the take-over of a band's pixels that a strip's cluster reaches higher, and
// neither where the clusters stay apart.
TEST(BandedPixelFlood, CutsTheImageAsTheOneFloodWhereTheStripDecides)
{
    const std::string flat(5, '0'), nine(5, '9');
    const ShapeCase cases[] = {
        {"one peak over a flat image: the lower band's seed is flooded from the upper one",
         {"90000", flat, flat, flat, flat, flat, flat, flat, flat, flat, flat, flat, flat, flat, flat, flat}, 16},
        {"two ramps meeting in a valley column, joined down the bands", {"98765432100123456789"}, 16},
        {"the upper plateau's cluster takes the lower band's first rows, reached above their own level",
         {nine, nine, nine, nine, nine, nine, nine, nine, nine, "77777", "77777", "00000", "88888", "88888", "88888",
          "88888"},
         16},
        {"a valley across the strip keeps the two clusters apart",
         {"55555", "55555", "55555", "55555", "55555", "55555", "55555", "00000", "00000", "55555", "55555", "55555",
          "55555", "55555", "55555", "55555"},
         16},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns = static_cast<int>(c.rows[0].size());
        Frame one(c.rowCount, columns);
        for (int i = 0; i < c.rowCount; ++i)
            for (int j = 0; j < columns; ++j)
                one.values[one.offset(i, j)] =
                    std::uint8_t(c.rows[c.rows.size() == 1 ? 0 : std::size_t(i)][std::size_t(j)] - '0');
        Frame banded = one;
        const int count = oneFlood(one, 0);
        EXPECT_EQ(bandedFlood(banded, 0, FloodBands{2, 2}), count);
        EXPECT_EQ(partition(banded), partition(one));
    }
}

struct RandomCase {
    int rows, columns;
    int distinctValues;
    int tolerance;
    FloodBands cut;
};

// The labels never depend on the worker count; every pixel of the image gets a label from
// the allocator and the ring keeps its own.
TEST(BandedPixelFlood, LabelsEveryPixelAlikeOnAnyWorkerCount)
{
    const RandomCase cases[] = {{12, 9, 3, 0, {2, 2}},   {45, 61, 6, 2, {3, 5}},  {96, 40, 256, 9, {8, 4}},
                                {200, 150, 5, 0, {8, 8}}, {150, 150, 40, 25, {4, 1}}};
    std::mt19937 random(11);
    for (const RandomCase& c : cases) {
        // Blobs of one value with noise: plateaus, ridges and isolated peaks.
        const Frame source = Frame::blobs(c.rows, c.columns, c.distinctValues, random);
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << ", " << c.cut.bands << " bands, strips of "
                                        << c.cut.stripRows);
        Frame first = source;
        int firstCount = 0;
        {
            tessaro::testsupport::ForcedProcessors forced(1);
            firstCount = bandedFlood(first, c.tolerance, c.cut);
        }
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.columns; ++j) {
                const std::int32_t l = first.labels[first.offset(i, j)];
                ASSERT_TRUE(l >= 1 && l < firstCount) << "row " << i << ", column " << j << ": " << l;
            }
        EXPECT_EQ(first.labels[0], 0);
        for (const int workers : {2, 8}) {
            SCOPED_TRACE(workers);
            tessaro::testsupport::ForcedProcessors forced(workers);
            Frame f = source;
            EXPECT_EQ(bandedFlood(f, c.tolerance, c.cut), firstCount);
            EXPECT_EQ(f.labels, first.labels);
        }
    }
}

TEST(BandedPixelFlood, RefusesACutTheBoxCannotHold)
{
    Frame small(11, 4), tall(40, 4);
    EXPECT_THROW(bandedFlood(small, 0, FloodBands{2, 2}), std::invalid_argument);   // bands under two strips high
    EXPECT_THROW(bandedFlood(tall, 0, FloodBands{1, 2}), std::invalid_argument);
    EXPECT_THROW(bandedFlood(tall, 0, FloodBands{9, 1}), std::invalid_argument);   // more slots than the label bits
    EXPECT_THROW(bandedFlood(tall, 0, FloodBands{2, 0}), std::invalid_argument);
    EXPECT_EQ(floodBandsFor(1000, 1000).bands, 1);
    EXPECT_GT(floodBandsFor(2000, 2000).bands, 1);
}

} // namespace
} // namespace banded_flood_test
} // namespace sorvane::classification

#include "PixelFloodFrame.h"
#include "segmentation/PixelFlood.h"

#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace sorvane::classification {
namespace {

using Frame = PixelFloodFrame;

// The flood as first written: one first-in-first-out list per level, the highest non-empty
// list served first, a seed started when its value is above the highest waiting level.
int referenceFlood(Frame& f, int tolerance)
{
    const std::ptrdiff_t r = f.stride();
    const std::ptrdiff_t offsets[8] = {-1, 1, -r, r, r - 1, r + 1, -r - 1, -r + 1};
    struct Edge {
        std::uint32_t from, to;
    };
    std::vector<std::deque<Edge>> lists(256);
    const auto top = [&] {
        for (int l = 255; l >= 0; --l)
            if (!lists[std::size_t(l)].empty())
                return l;
        return -1;
    };
    const auto pushFrom = [&](std::uint32_t u, int p) {
        for (std::ptrdiff_t d : offsets) {
            const auto v = static_cast<std::uint32_t>(std::ptrdiff_t(u) + d);
            const int level = std::min(p, std::max<int>(f.values[u], f.values[v]) + tolerance);
            lists[std::size_t(level)].push_back(Edge{u, v});
        }
    };
    const SeedList<std::uint32_t> seeds = f.seeds();
    int count = 1;   // label 0 is the ring's
    std::size_t next = 0;
    for (;;) {
        while (next < seeds.size() && f.labels[seeds[next]] != -1)
            ++next;
        const int level = top();
        if (next < seeds.size() && (level < 0 || f.values[seeds[next]] > level)) {
            f.labels[seeds[next]] = count++;
            pushFrom(seeds[next], f.values[seeds[next]]);
            continue;
        }
        if (level < 0)
            return count;
        const Edge e = lists[std::size_t(level)].front();
        lists[std::size_t(level)].pop_front();
        if (f.labels[e.to] == -1) {
            f.labels[e.to] = f.labels[e.from];
            pushFrom(e.to, level);
        }
    }
}

int flood(Frame& f, int tolerance)
{
    LabelAllocator allocator{2147483646, 1};
    floodPixelLabels(f.grid(tolerance), f.seeds(), allocator, ProgressRange());
    return allocator.count;
}

std::string imageLabels(const Frame& f)
{
    std::string s;
    for (int i = 0; i < f.rows; ++i) {
        for (int j = 0; j < f.columns; ++j)
            s += std::to_string(f.labels[f.offset(i, j)]);
        s += i + 1 < f.rows ? "/" : "";
    }
    return s;
}

struct InlineCase {
    const char* what;
    std::vector<std::string> values;   // one digit a pixel
    int tolerance;
    const char* labels;                // rows joined by '/'
};

// Where two clusters meet on a plateau, the one whose edge was queued first takes the pixel;
// a seed starts only when nothing reaches it at its own value.
TEST(PixelFlood, PlateausSplitByQueueOrder)
{
    const InlineCase cases[] = {
        {"two peaks share the plateau, the left one first in the level-0 list", {"9000009"}, 0, "1111222"},
        {"a lower peak within the tolerance goes to the cluster that reaches it first", {"9005009"}, 5, "1111222"},
        {"a lower peak beyond the tolerance starts a label after both higher peaks", {"9005009"}, 4, "1133322"},
        {"rows: the second peak's edges wait in the level-0 list before the first's later ones",
         {"9000", "0000", "0009"}, 0, "1112/1122/1122"},
    };
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = static_cast<int>(c.values.size()), columns = static_cast<int>(c.values[0].size());
        Frame f(rows, columns), reference(rows, columns);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                f.values[f.offset(i, j)] = reference.values[f.offset(i, j)] = std::uint8_t(c.values[std::size_t(i)][std::size_t(j)] - '0');
        const int count = flood(f, c.tolerance);
        EXPECT_EQ(imageLabels(f), c.labels);
        EXPECT_EQ(count, referenceFlood(reference, c.tolerance));
        EXPECT_EQ(imageLabels(reference), c.labels);
    }
}

struct RandomCase {
    int rows, columns;
    int distinctValues;   // few values: wide plateaus, where only the queue order decides
    int tolerance;
};

// Labels and label count equal the one list's on any worker count, on sizes of one row or
// column and on images of wide plateaus (few values), of many levels and of large
// tolerances.
TEST(PixelFlood, EqualsTheOneListFloodOnAnyWorkerCount)
{
    const RandomCase cases[] = {{1, 1, 3, 0},    {1, 97, 4, 1},  {97, 1, 4, 0},    {37, 53, 2, 0},
                                {64, 130, 6, 2}, {130, 70, 256, 9}, {200, 300, 5, 0}, {150, 150, 40, 25}};
    std::mt19937 random(7);
    for (const RandomCase& c : cases) {
        // Blobs of one value with noise: plateaus, ridges and isolated peaks.
        const Frame source = Frame::blobs(c.rows, c.columns, c.distinctValues, random);
        Frame reference = source;
        const int count = referenceFlood(reference, c.tolerance);
        for (const int workers : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << ", " << c.distinctValues
                                            << " values, tolerance " << c.tolerance << ", " << workers << " workers");
            tessaro::testsupport::ForcedProcessors forced(workers);
            Frame f = source;
            EXPECT_EQ(flood(f, c.tolerance), count);
            EXPECT_EQ(f.labels, reference.labels);
        }
    }
}

// Peaks three pixels apart, valleys of 0 between: every peak starts a label of its own, so a
// level holds more waiting seeds than the workers take in one part of their filtering.
TEST(PixelFlood, ALevelOfManySeedsGivesTheOneListLabels)
{
    Frame source(800, 803);
    for (int i = 0; i < source.rows; i += 3)
        for (int j = 0; j < source.columns; j += 3)
            source.values[source.offset(i, j)] = 9;
    Frame reference = source;
    const int count = referenceFlood(reference, 0);
    ASSERT_GT(count, 70'000);
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        tessaro::testsupport::ForcedProcessors forced(workers);
        Frame f = source;
        EXPECT_EQ(flood(f, 0), count);
        EXPECT_EQ(f.labels, reference.labels);
    }
}

} // namespace
} // namespace sorvane::classification

#include "classification/HistogramWatershed.h"
#include "pool/ProcessorCount.h"
#include "watershed/Watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace sorvane {
namespace {

using classification::FeatureHistogram;
using classification::FeatureKey;

struct HistogramBin {
    FeatureKey key;
    int count;
};

// Builds a histogram from its bins, floods it and answers each bin's label in the order given.
std::vector<int> flood(const std::vector<HistogramBin>& bins, LabelAllocator& allocator)
{
    FeatureHistogram h;
    for (const HistogramBin& b : bins)
        h.add(b.key, b.count);
    watershedHistogram(h, allocator);
    std::vector<int> labels;
    for (const HistogramBin& b : bins)
        labels.push_back(h.bin(h.find(b.key)).label);
    return labels;
}

int clusters(const std::vector<int>& labels) { return static_cast<int>(std::set<int>(labels.begin(), labels.end()).size()); }

TEST(HistogramWatershed, OneBinIsOneSeedNumberedByTheAllocator)
{
    LabelAllocator a;
    a.count = 41;
    EXPECT_EQ(flood({{{3, 3, 3, 3, 3, 3}, 7}}, a), std::vector<int>{41});
    EXPECT_EQ(a.count, 42);
}

TEST(HistogramWatershed, SmallCases)
{
    struct Case {
        const char* name;
        std::vector<HistogramBin> bins;
        std::vector<int> labels;   // with a fresh allocator
    };
    const Case cases[] = {
        // 10 >> 1 = 5 reaches the 4 before the 4 could start its own cluster.
        {"10 and 4 join", {{{10, 0, 0, 0, 0, 0}, 10}, {{11, 0, 0, 0, 0, 0}, 4}}, {0, 0}},
        // The flood from 10 arrives at level 5, below 6: the 6 starts a cluster.
        {"10 and 6 split", {{{10, 0, 0, 0, 0, 0}, 10}, {{11, 0, 0, 0, 0, 0}, 6}}, {0, 1}},
        // Equal halved count and value: a seed must exceed the level to start.
        {"10 and 5 join", {{{0, 0, 0, 0, 0, 7}, 10}, {{0, 0, 0, 0, 0, 6}, 5}}, {0, 0}},
        {"two apart in one byte", {{{10, 0, 0, 0, 0, 0}, 10}, {{12, 0, 0, 0, 0, 0}, 4}}, {0, 1}},
        {"one apart in two bytes", {{{10, 5, 0, 0, 0, 0}, 10}, {{11, 6, 0, 0, 0, 0}, 4}}, {0, 1}},
        // Byte 255 has no +1 neighbour: the key must not carry into the next byte.
        {"no carry past 255", {{{255, 0, 0, 0, 0, 0}, 10}, {{0, 1, 0, 0, 0, 0}, 4}}, {0, 1}},
        {"no borrow below 0", {{{0, 1, 0, 0, 0, 0}, 10}, {{255, 0, 0, 0, 0, 0}, 4}}, {0, 1}},
        {"neighbour in the last byte", {{{9, 9, 9, 9, 9, 200}, 10}, {{9, 9, 9, 9, 9, 199}, 4}}, {0, 0}},
        // 10 - 4 - 9: the 4 is reached at level 5 from the 10 and at level 4 from the 9;
        // the higher level is served first.
        {"highest level wins",
         {{{1, 0, 0, 0, 0, 0}, 10}, {{2, 0, 0, 0, 0, 0}, 4}, {{3, 0, 0, 0, 0, 0}, 9}},
         {0, 0, 1}},
        // 20 - 8 - 8 - 3: the flood carries min(10, 4) = 4 past the first 8, so the second
        // 8 (above 4) starts its own cluster and takes the 3 (4 >= 3).
        {"level falls along the path",
         {{{1, 0, 0, 0, 0, 0}, 20}, {{2, 0, 0, 0, 0, 0}, 8}, {{3, 0, 0, 0, 0, 0}, 8}, {{4, 0, 0, 0, 0, 0}, 3}},
         {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelAllocator a;
        EXPECT_EQ(flood(c.bins, a), c.labels);
        EXPECT_EQ(a.count, clusters(c.labels));
    }
}

TEST(HistogramWatershed, TwelveNeighboursAllReached)
{
    // A peak with all twelve neighbours in key space, each small enough to join.
    std::vector<HistogramBin> bins{{{100, 100, 100, 100, 100, 100}, 1000}};
    for (int b = 0; b < 6; ++b)
        for (int d : {-1, 1}) {
            FeatureKey k{100, 100, 100, 100, 100, 100};
            k[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(100 + d);
            bins.push_back({k, 400 + b});
        }
    LabelAllocator a;
    EXPECT_EQ(flood(bins, a), std::vector<int>(13, 0));
    EXPECT_EQ(a.count, 1);
}

// The key filter lets the neighbour search skip keys the histogram lacks: it must never rule
// out a key the histogram holds, so the search finds the same bins with it as without it.
// Clustered keys, as a photograph's are, with most neighbours present and many absent.
TEST(HistogramWatershed, AKeyFilterHoldsEveryKeyAndTheNeighboursStayTheSame)
{
    std::mt19937 rng(5);
    for (const int n : {1, 40, 3000, 200000}) {
        SCOPED_TRACE(n);
        FeatureHistogram h;
        for (int i = 0; i < n; ++i) {
            FeatureKey k;
            for (auto& byte : k)
                byte = static_cast<std::uint8_t>(96 + rng() % 24);
            h.add(k, 1 + static_cast<int>(rng() % 50));
        }
        const classification::KeyFilter filter(h);
        int ruledOut = 0;
        for (std::uint32_t b = 0; b < h.size(); ++b) {
            ASSERT_TRUE(filter.mayHold(h.packedKey(b)));
            ruledOut += filter.mayHold(h.packedKey(b) + (FeatureHistogram::PackedKey{1} << 47)) ? 0 : 1;
        }
        EXPECT_GT(ruledOut, static_cast<int>(h.size()) / 2);   // keys far outside the cluster
        std::vector<std::uint32_t> counts(h.size()), countsFiltered(h.size()), bins, binsFiltered;
        findNeighbourBins(h, 0, static_cast<std::uint32_t>(h.size()), counts.data(), bins);
        findNeighbourBins(h, 0, static_cast<std::uint32_t>(h.size()), countsFiltered.data(), binsFiltered, &filter);
        EXPECT_EQ(countsFiltered, counts);
        EXPECT_EQ(binsFiltered, bins);
    }
}

TEST(HistogramWatershed, EveryBinLabelledBelowTheCount)
{
    // A dense random block of key space: many clusters, each label handed out once.
    FeatureHistogram h;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        const std::uint32_t r = next();
        h.add(FeatureKey{static_cast<std::uint8_t>(r & 7), static_cast<std::uint8_t>((r >> 3) & 7),
                         static_cast<std::uint8_t>((r >> 6) & 7), static_cast<std::uint8_t>((r >> 9) & 3), 0, 0},
              1 + (next() >> 24));
    }
    LabelAllocator a;
    a.count = 5;
    watershedHistogram(h, a);
    std::set<int> seen;
    for (std::uint32_t i = 0; i < h.size(); ++i) {
        ASSERT_GE(h.bin(i).label, 5);
        ASSERT_LT(h.bin(i).label, a.count);
        seen.insert(h.bin(i).label);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), a.count - 5);
    EXPECT_GT(seen.size(), 1u);
}

TEST(HistogramWatershed, SeedOrderIsTheStableSortsAcrossSmallAndLargeCounts)
{
    // Counts on both sides of the counting sort's limit, with many ties on each side.
    FeatureHistogram h;
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::int64_t counts[] = {0, 1, 2, 4095, 4096, 4097, 70000, 1 << 30};
    for (int i = 0; i < 2000; ++i)
        h.add(FeatureKey{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0, 0, 0},
              counts[next() >> 29]);
    const BinNeighbours neighbours = neighbourTable(h);
    HistogramGraph graph(h, neighbours);
    std::vector<std::uint32_t> sorted(h.size());
    for (std::uint32_t i = 0; i < h.size(); ++i)
        sorted[i] = i;
    graph.sortSeeds(sorted);
    std::vector<std::uint32_t> stable = sorted;
    std::sort(stable.begin(), stable.end());
    std::stable_sort(stable.begin(), stable.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return h.bin(a).count > h.bin(b).count; });
    EXPECT_EQ(sorted, stable);
}

// The queue flood with full ties served by the lower label (the earlier seed), which no
// heap layout decides: the flood by bands of counts must give exactly its labels.
class TieByLabelGraph {
public:
    using Node = std::uint32_t;
    using Value = std::uint32_t;
    using Edge = FloodEdge;
    struct Before {
        bool operator()(const FloodEdge& a, const FloodEdge& b) const
        {
            const FloodEdgeBefore order;
            return order(a, b) || (!order(b, a) && a.label < b.label);
        }
    };
    using Queue = HeapQueue<FloodEdge, Before>;

    TieByLabelGraph(FeatureHistogram& h, const BinNeighbours& n) : h_(h), n_(n) {}
    template <class F> void forEachNode(F&& f)
    {
        for (Node i = 0; i < h_.size(); ++i)
            f(i);
    }
    Value value(Node n) const { return static_cast<Value>(h_.bin(n).count); }
    std::int32_t label(Node n) const { return h_.bin(n).label; }
    void setLabel(Node n, std::int32_t l) { h_.bin(n).label = l; }
    Value level(const Edge& e) const { return e.level; }
    std::int32_t carriedLabel(const Edge& e) const { return e.label; }
    Node to(const Edge& e) const { return e.to; }
    void pushInitialEdges(Queue&) {}
    void pushSeedEdges(Node seed, Queue& q) { push(seed, value(seed), 0, 0, q); }
    void pushEdgesFrom(const Edge& e, Queue& q) { push(e.to, e.level, e.plateauSteps, e.pathLength, q); }
    void reachedLabelled(const Edge&) {}

private:
    void push(Node u, Value p, std::int32_t q, std::int32_t d, Queue& queue) const
    {
        const Value carried = value(u) >> 1;
        for (const std::uint32_t* v = n_.begin(u); v != n_.end(u); ++v)
            if (label(*v) == -1)
                queue.push(FloodEdge{label(u), *v, std::min(p, carried), carried < p ? 0 : q + 1, d + 1});
    }

    FeatureHistogram& h_;
    const BinNeighbours& n_;
};

// A random histogram over a small block of key space: counts from a heavy tail, so that
// there are many peaks, plateaus of equal counts and full ties between clusters.
FeatureHistogram randomHistogram(std::uint32_t seed, int bins, int side, int largest)
{
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    FeatureHistogram h;
    for (int i = 0; i < bins; ++i) {
        FeatureKey k{};
        for (std::size_t b = 0; b < k.size(); ++b)
            k[b] = static_cast<std::uint8_t>(next() >> 8) % side;
        const std::uint32_t r = next() >> 8;
        const int count = 1 + static_cast<int>((r % 100 < 70) ? r % 3 : (r % 100 < 95) ? r % 40 : r % largest);
        h.add(k, count);
    }
    return h;
}

TEST(HistogramWatershed, BandsOfCountsGiveTheQueueFloodsLabels)
{
    struct Case {
        const char* name;
        std::uint32_t seed;
        int bins, side, largest;
    };
    const Case cases[] = {
        {"sparse, mostly single bins", 1, 3000, 12, 500},
        {"dense block, many ties", 2, 4000, 4, 50},
        {"dense, high counts", 3, 6000, 5, 100000},
        {"large enough for several parts a band", 4, 120000, 9, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureHistogram byCounts = randomHistogram(c.seed, c.bins, c.side, c.largest);
        FeatureHistogram byQueue = randomHistogram(c.seed, c.bins, c.side, c.largest);
        LabelAllocator a{2147483646, 7};
        LabelAllocator b{2147483646, 7};
        watershedHistogram(byCounts, a);
        const BinNeighbours neighbours = neighbourTable(byQueue);
        TieByLabelGraph graph(byQueue, neighbours);
        Watershed<TieByLabelGraph>::watershedInner(graph, b, ProgressRange());
        ASSERT_EQ(byCounts.size(), byQueue.size());
        std::size_t differ = 0;
        for (std::uint32_t i = 0; i < byCounts.size(); ++i)
            differ += byCounts.bin(i).label != byQueue.bin(i).label;
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(a.count, b.count);
        EXPECT_GT(a.count - 7, 10);
    }
}

TEST(HistogramWatershed, BandsOfCountsSameForAnyWorkerCount)
{
    std::vector<std::vector<int>> runs;
    for (const int workers : {1, 2, 8}) {
        setProcessorCountForTesting(workers);
        FeatureHistogram h = randomHistogram(5, 150000, 10, 3000);
        LabelAllocator a;
        watershedHistogram(h, a);
        std::vector<int> labels(h.size());
        for (std::uint32_t i = 0; i < h.size(); ++i)
            labels[i] = h.bin(i).label;
        runs.push_back(std::move(labels));
    }
    setProcessorCountForTesting(0);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST(LabelAllocator, SharesTheLargestLabelOnceExhausted)
{
    LabelAllocator a{3, 0};
    std::vector<int> got;
    for (int i = 0; i < 6; ++i)
        got.push_back(a.allocate());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(a.count, 4);

    LabelAllocator top{INT32_MAX, INT32_MAX};   // the count can not pass the int range
    EXPECT_EQ(top.allocate(), INT32_MAX);
    EXPECT_EQ(top.count, INT32_MAX);
}

TEST(FloodEdgeOrder, LevelThenPlateauThenPath)
{
    HeapQueue<FloodEdge, FloodEdgeBefore> q;
    const std::vector<FloodEdge> edges{
        {0, 1, 5, 2, 9}, {0, 2, 7, 9, 9}, {0, 3, 5, 1, 9}, {0, 4, 5, 1, 3}, {0, 5, 2, 0, 0}, {0, 6, 7, 0, 4},
    };
    for (const FloodEdge& e : edges)
        q.push(e);
    std::vector<std::uint32_t> order;
    while (!q.empty()) {
        order.push_back(q.top().to);
        q.pop();
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{6, 2, 4, 3, 1, 5}));
}

} // namespace
} // namespace sorvane

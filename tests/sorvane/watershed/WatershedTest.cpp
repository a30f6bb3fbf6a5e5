// The flooding template with a graph of its own: nodes on a line, the image-style push rule
// (level min(P, value of the target)), labels set before the flood and a contact list.

#include "progress/SvExCancel.h"
#include "watershed/HeapQueue.h"
#include "watershed/Watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sorvane {
namespace {

struct LineEdge {
    int from, to;
    unsigned level;
    long sequence;   // first in, first out within a level
};
struct LineEdgeBefore {
    bool operator()(const LineEdge& a, const LineEdge& b) const
    {
        return a.level != b.level ? a.level > b.level : a.sequence < b.sequence;
    }
};

struct LineGraph {
    using Node = int;
    using Value = unsigned;
    using Edge = LineEdge;
    using Queue = HeapQueue<LineEdge, LineEdgeBefore>;

    std::vector<unsigned> values;
    std::vector<int> labels;
    std::vector<std::pair<int, int>> contacts;
    long pushes = 0;

    template <class F> void forEachNode(F&& f)
    {
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            f(i);
    }
    Value value(Node n) const { return values[static_cast<std::size_t>(n)]; }
    int label(Node n) const { return labels[static_cast<std::size_t>(n)]; }
    void setLabel(Node n, int l) { labels[static_cast<std::size_t>(n)] = l; }
    Value level(const Edge& e) const { return e.level; }
    Node from(const Edge& e) const { return e.from; }
    Node to(const Edge& e) const { return e.to; }

    void push(Node u, unsigned P, Queue& q)
    {
        for (int v : {u - 1, u + 1}) {
            if (v < 0 || v >= static_cast<int>(values.size()) || label(v) == label(u))
                continue;
            q.push({u, v, std::min(P, value(v)), pushes++});
        }
    }
    void pushInitialEdges(Queue& q)
    {
        forEachNode([&](Node n) {
            if (label(n) != -1)
                push(n, value(n), q);
        });
    }
    void pushSeedEdges(Node seed, Queue& q) { push(seed, value(seed), q); }
    void pushEdgesFrom(const Edge& e, Queue& q) { push(e.to, e.level, q); }
    void reachedLabelled(const Edge& e)
    {
        if (label(e.from) != label(e.to))
            contacts.emplace_back(e.from, e.to);
    }
};

LineGraph line(std::vector<unsigned> values)
{
    LineGraph g;
    g.labels.assign(values.size(), -1);
    g.values = std::move(values);
    return g;
}

TEST(Watershed, BasinsSplitAtTheValley)
{
    // Two peaks with a valley between. The 4 starts a cluster because the 5 reaches no
    // further than level 3; the valley is then reached at level 2 from both sides and
    // goes to the right basin, whose push came first.
    LineGraph g = line({1, 5, 3, 2, 4, 1});
    LabelAllocator a;
    Watershed<LineGraph>::watershedInner(g, a, ProgressRange());
    EXPECT_EQ(g.labels, (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(a.count, 2);
    ASSERT_FALSE(g.contacts.empty());
    for (const auto& [from, to] : g.contacts)
        EXPECT_NE(g.labels[static_cast<std::size_t>(from)], g.labels[static_cast<std::size_t>(to)]);
}

TEST(Watershed, LabelledNodesAreNeverSeedsAndFloodFirst)
{
    // Both ends carry labels before the flood; the free middle is shared out between them
    // and the allocator hands out nothing.
    LineGraph g = line({5, 5, 5, 5, 5});
    g.labels[0] = 7;
    g.labels[4] = 8;
    LabelAllocator a;
    Watershed<LineGraph>::watershedInner(g, a, ProgressRange());
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(g.labels, (std::vector<int>{7, 7, 7, 8, 8}));
    EXPECT_EQ(g.contacts, (std::vector<std::pair<int, int>>{{3, 2}, {2, 3}}));
}

TEST(Watershed, StrongerFreeNodeStartsItsOwnCluster)
{
    // The labelled end reaches node 2 at level 3 at best, and 9 exceeds that.
    LineGraph g = line({3, 3, 9, 1});
    g.labels[0] = 4;
    LabelAllocator a{2147483646, 10};
    Watershed<LineGraph>::watershedInner(g, a, ProgressRange());
    EXPECT_EQ(g.labels, (std::vector<int>{4, 4, 10, 10}));
    EXPECT_EQ(a.count, 11);
}

struct WatershedRecorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    std::vector<std::string> messages;
    bool cancel = false;
    std::size_t passed = 0;   // checkpoint reports let through before the cancel
    void progress(float f, const std::string& m) override
    {
        fractions.push_back(f);
        messages.push_back(m);
        if (cancel && !m.empty() && passed-- == 0)
            throw SvExCancel{};
    }
};

TEST(Watershed, ReportsTheLabelledShareEvery32768RemovalsInsideItsShare)
{
    // Once the seeds are gathered the flood stands at 2 % of its range. One seed floods the
    // line: n - 1 removals, and after removal k the seed and k nodes carry a label. The
    // queue stays two edges long throughout, so it says nothing of how far the flood has come.
    const int n = 70000;
    LineGraph g = line(std::vector<unsigned>(n, 1));
    WatershedRecorder r;
    ProgressRange root(&r);
    root.progress(0.5f);
    r.fractions.clear();
    r.messages.clear();
    LabelAllocator a;
    Watershed<LineGraph>::watershedInner(g, a, root.split(1.0f));
    ASSERT_EQ(r.fractions.size(), static_cast<std::size_t>(1 + (n - 1) / 32768));
    EXPECT_NEAR(r.fractions[0], 0.5 + 0.5 * 0.02, 1e-6);
    for (std::size_t i = 1; i < r.fractions.size(); ++i) {
        const double labelled = (32768.0 * static_cast<double>(i) + 1.0) / n;
        EXPECT_NEAR(r.fractions[i], 0.5 + 0.5 * (0.02 + 0.93 * labelled), 1e-5) << "report " << i;
    }
    for (const std::string& m : r.messages)
        EXPECT_EQ(m, "sorvane/include/watershed/Watershed: 1229:\n(before [Watershed inner]): ");
}

TEST(Watershed, CancelFromAReportLeaves)
{
    LineGraph g = line(std::vector<unsigned>(40000, 1));
    WatershedRecorder r;
    ProgressRange root(&r);
    r.cancel = true;
    r.passed = 1;   // the seeds' report; the flood's first one cancels
    LabelAllocator a;
    EXPECT_THROW(Watershed<LineGraph>::watershedInner(g, a, root.split(1.0f)), SvExCancel);
    EXPECT_EQ(g.labels.front(), 0);
    EXPECT_EQ(g.labels.back(), -1);
}

// Byte values take the counting sort, other values a sort beside the nodes' places; both
// must give exactly the stable comparison order.
template <class V> struct ValueGraph {
    using Node = std::uint32_t;
    using Value = V;
    std::vector<V> values;
    std::vector<int> labels;
    template <class F> void forEachNode(F&& f)
    {
        for (Node i = 0; i < values.size(); ++i)
            f(i);
    }
    Value value(Node n) const { return values[n]; }
    int label(Node n) const { return labels[n]; }
};

template <class V> void expectStableDecreasingSeeds()
{
    ValueGraph<V> g;
    std::uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        // Few distinct values, so ties are common; 0 and 255 both occur.
        const V v = std::array<V, 5>{0, 255, 7, 128, 7}[(x >> 16) % 5];
        g.values.push_back(v);
        g.labels.push_back((x >> 8) % 7 == 0 ? 3 : -1);
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < g.values.size(); ++i)
        if (g.labels[i] == -1)
            expected.push_back(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return g.values[b] < g.values[a]; });
    EXPECT_EQ(Watershed<ValueGraph<V>>::seedsByValue(g), expected);

    ValueGraph<V> none;
    EXPECT_TRUE(Watershed<ValueGraph<V>>::seedsByValue(none).empty());
}

TEST(Watershed, SeedsComeInStableDecreasingOrderWithoutLabelledNodes)
{
    expectStableDecreasingSeeds<std::uint8_t>();
    expectStableDecreasingSeeds<std::uint32_t>();
    expectStableDecreasingSeeds<int>();
}

} // namespace
} // namespace sorvane

#pragma once
// Watershed flooding of a graph from its strongest nodes downward. Nodes are taken as
// seeds in order of decreasing value; each seed's cluster spreads over its neighbours
// through a priority queue that serves the highest flood level first, and a node starts
// a cluster of its own when its value exceeds the best level at which any labelled
// cluster can still reach it.
//
// The flooding is written once; a graph policy supplies everything that differs between
// the feature histograms, the pixel grid of the segment labels and the stroke flood:
//
//   using Node;     cheap handle of a node
//   using Value;    seed values and edge levels, compared with >
//   using Edge;     queue element
//   using Queue;    empty(), size(), top(), push(const Edge&), pop(); top() is the edge
//                   of highest level (the template compares seed values with it)
//   template <class F> void forEachNode(F&& f);   every node once, in a fixed order
//   Value value(Node) const;                       orders the seeds
//   std::int32_t label(Node) const;                -1 while unlabelled
//   void setLabel(Node, std::int32_t);
//   Value level(const Edge&) const;
//   Node from(const Edge&) const;  Node to(const Edge&) const;
//   std::int32_t carriedLabel(const Edge&) const;  optional instead of from(): the label of
//                                                  the node the edge came from, kept in it
//   void pushInitialEdges(Queue&);                 from nodes labelled before the flood
//   void pushSeedEdges(Node seed, Queue&);         a new seed was just labelled
//   void pushEdgesFrom(const Edge& e, Queue&);     to(e) was just labelled through e
//   void reachedLabelled(const Edge& e);           e was taken but to(e) already had a label
//   void sortSeeds(std::vector<Node>&);            optional: by decreasing value, equal values
//                                                  in their order (what the stable sort gives),
//                                                  e.g. a counting sort for byte values
//   seedsByValue() const;                          optional instead: the seeds so ordered, in
//                                                  any list with size() and [] (SeedList.h)
//
// Nodes that carry a label when the flood starts are never seeds.

#include "progress/ProgressRange.h"
#include "watershed/LabelAllocator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace sorvane {

template <class Graph>
class Watershed {
public:
    using Node = typename Graph::Node;

    static constexpr const char* kCheckpointHeader = "sorvane/include/watershed/Watershed";
    static constexpr int kCheckpointLine = 1229;
    static constexpr std::int64_t kReportEvery = 32768;
    static constexpr std::size_t kSeedsAhead = 16;
    static constexpr float kSeedsShare = 0.02f;

    /// Labels every node of the graph. New clusters take their labels from the allocator.
    /// With a progress target, the seeds once gathered report kSeedsShare of the range, then
    /// every kReportEvery removals from the queue report the share of the nodes unlabelled at
    /// the start that carry a label now, mapped into [kSeedsShare, 0.95] of the range, all
    /// with the "Watershed inner" checkpoint; SvExCancel from a report leaves the graph partly
    /// labelled. Runs on the calling thread; floods of distinct graphs may run at once.
    static void watershedInner(Graph& graph, LabelAllocator& allocator, ProgressRange range)
    {
        // A graph may gather and order its own seeds (in any list with size() and []), or
        // sort the ones gathered here (either must give the stable order seedsByValue gives).
        const auto seeds = [&] {
            if constexpr (requires { graph.seedsByValue(); }) {
                return graph.seedsByValue();
            } else if constexpr (requires(std::vector<Node>& s) { graph.sortSeeds(s); }) {
                std::vector<Node> gathered;
                graph.forEachNode([&](Node n) {
                    if (graph.label(n) == -1)
                        gathered.push_back(n);
                });
                graph.sortSeeds(gathered);
                return gathered;
            } else {
                return seedsByValue(graph);
            }
        }();

        typename Graph::Queue queue;
        graph.pushInitialEdges(queue);

        std::size_t next = 0;
        // The seeds lie scattered over the graph in value order, so passing the labelled
        // ones misses the caches at nearly every seed; a graph that can fetch a node's label
        // and value ahead gets the seeds kSeedsAhead places on fetched as the pointer moves.
        const auto skipLabelled = [&] {
            while (next < seeds.size() && graph.label(seeds[next]) != -1) {
                ++next;
                if constexpr (requires { graph.prefetch(seeds[next]); }) {
                    if (next + kSeedsAhead < seeds.size())
                        graph.prefetch(seeds[next + kSeedsAhead]);
                }
            }
        };
        skipLabelled();

        const bool reporting = range.target() != nullptr;
        const std::string message =
            reporting ? checkpointMessage(kCheckpointHeader, kCheckpointLine, "Watershed inner") : std::string();
        // Gathering the seeds of a large pixel graph walks every node twice.
        if (reporting)
            range.progress(kSeedsShare, message);
        ProgressRange flood = range.split(0.95f);
        std::int64_t pops = 0;
        // Every node unlabelled at the start is a seed and is labelled once, as a seed or
        // through an edge, so the labelled share grows steadily to 1; the queue's length
        // does not (a flood front stays short beside the work behind and ahead of it).
        std::size_t labelled = 0;
        const double toLabel = static_cast<double>(std::max<std::size_t>(seeds.size(), 1));

        for (;;) {
            while (!queue.empty()) {
                if (next < seeds.size() && graph.value(seeds[next]) > graph.level(queue.top()))
                    break;   // this seed is stronger than any cluster's reach: it starts its own
                const typename Graph::Edge e = queue.top();
                queue.pop();
                const Node target = graph.to(e);
                if (graph.label(target) == -1) {
                    if constexpr (requires { graph.carriedLabel(e); })
                        graph.setLabel(target, graph.carriedLabel(e));
                    else
                        graph.setLabel(target, graph.label(graph.from(e)));
                    ++labelled;
                    graph.pushEdgesFrom(e, queue);
                } else {
                    graph.reachedLabelled(e);
                }
                skipLabelled();
                ++pops;
                if (reporting && pops % kReportEvery == 0)
                    flood.progress(static_cast<float>(static_cast<double>(labelled) / toLabel), message);
            }
            if (next == seeds.size())
                break;   // the inner loop ran the queue empty
            const Node seed = seeds[next];
            graph.setLabel(seed, allocator.allocate());
            ++labelled;
            graph.pushSeedEdges(seed, queue);
            skipLabelled();
        }
    }

    /// The unlabelled nodes by decreasing value; equal values keep the graph's own order,
    /// so a flood is repeatable.
    static std::vector<Node> seedsByValue(Graph& graph)
    {
        using Value = typename Graph::Value;
        std::vector<Node> seeds;
        if constexpr (std::is_same_v<Value, std::uint8_t>) {
            // Byte values (the pixel grid has millions of nodes): a counting sort, which is
            // stable like the comparison sort below and gives the same sequence.
            std::array<std::size_t, 257> start{};
            graph.forEachNode([&](Node n) {
                if (graph.label(n) == -1)
                    ++start[std::size_t(255 - graph.value(n)) + 1];
            });
            for (std::size_t v = 1; v < start.size(); ++v)
                start[v] += start[v - 1];
            seeds.resize(start.back());
            graph.forEachNode([&](Node n) {
                if (graph.label(n) == -1)
                    seeds[start[std::size_t(255 - graph.value(n))]++] = n;
            });
        } else {
            // Values sorted beside the nodes' places, with the place breaking ties: the
            // order is that of a stable sort, without reading values through the graph
            // (scattered over a large histogram) in every comparison.
            struct Seed {
                Value value;
                std::size_t place;
                Node node;
            };
            std::vector<Seed> order;
            graph.forEachNode([&](Node n) {
                if (graph.label(n) == -1)
                    order.push_back(Seed{graph.value(n), order.size(), n});
            });
            std::sort(order.begin(), order.end(), [](const Seed& a, const Seed& b) {
                return b.value < a.value || (!(a.value < b.value) && a.place < b.place);
            });
            seeds.reserve(order.size());
            for (const Seed& seed : order)
                seeds.push_back(seed.node);
        }
        return seeds;
    }
};

} // namespace sorvane

#pragma once

#include <cstddef>
#include <vector>

namespace sorvane {

/// A priority queue as a binary heap in a growable array: top() is an element that no
/// other precedes under Before (a strict weak order, Before(a, b) when a must come out
/// first). Push and pop are logarithmic; equal elements come out in an order fixed by
/// the sequence of pushes and pops, so a flood replays identically.
///
/// Push and pop move elements exactly as std::push_heap and std::pop_heap of the standard
/// library this engine is built with (a hole sifted to a leaf by the earlier child, then the
/// last element sifted up from there), so equal elements leave in the order those give; a
/// flood's labels hang on it. The sift-down asks for the grandchildren's memory one level
/// ahead, since a large flood's heap lies far beyond the caches.
template <class Edge, class Before>
class HeapQueue {
public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    const Edge& top() const { return heap_.front(); }
    void push(const Edge& e)
    {
        // Grown by half instead of doubled: a large flood's heap holds millions of edges,
        // and a doubled array would sit up to half empty through the whole flood.
        if (heap_.size() == heap_.capacity())
            heap_.reserve(heap_.capacity() + heap_.capacity() / 2 + 64);
        heap_.push_back(e);
        siftUp(heap_.size() - 1, e);
    }
    void pop()
    {
        const Edge last = heap_.back();
        heap_.pop_back();
        if (!heap_.empty())
            siftDown(last);
    }

private:
    // The hole at the top goes down to a leaf by the child that comes out first (the left one
    // when neither precedes the other), then value rises from there.
    void siftDown(const Edge& value)
    {
        Edge* h = heap_.data();
        const std::size_t len = heap_.size();
        std::size_t hole = 0, child = 0;
        while (child < (len - 1) / 2) {
            child = 2 * (child + 1);
            // The children of both children lie at 2 child - 1 .. 2 child + 2.
            if (2 * child + 2 < len) {
                __builtin_prefetch(h + 2 * child - 1);
                __builtin_prefetch(h + 2 * child + 1);
                __builtin_prefetch(h + 2 * child + 2);
            }
            if (before_(h[child - 1], h[child]))
                --child;
            h[hole] = h[child];
            hole = child;
        }
        if ((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            h[hole] = h[child - 1];
            hole = child - 1;
        }
        siftUp(hole, value);
    }

    void siftUp(std::size_t hole, const Edge& value)
    {
        Edge* h = heap_.data();
        std::size_t parent = (hole - 1) / 2;
        while (hole > 0 && before_(value, h[parent])) {
            h[hole] = h[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        h[hole] = value;
    }

    std::vector<Edge> heap_;
    Before before_;
};

} // namespace sorvane

#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sorvane {

/// A priority queue as a binary heap in a growable array: top() is an element that no
/// other precedes under Before (a strict weak order, Before(a, b) when a must come out
/// first). Push and pop are logarithmic; equal elements come out in an order fixed by
/// the sequence of pushes and pops, so a flood replays identically.
template <class Edge, class Before>
class HeapQueue {
public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    const Edge& top() const { return heap_.front(); }
    void push(const Edge& e)
    {
        heap_.push_back(e);
        std::push_heap(heap_.begin(), heap_.end(), later_);
    }
    void pop()
    {
        std::pop_heap(heap_.begin(), heap_.end(), later_);
        heap_.pop_back();
    }

private:
    // std heaps keep the element that is not less than any other on top.
    struct Later {
        bool operator()(const Edge& a, const Edge& b) const { return Before()(b, a); }
    };
    std::vector<Edge> heap_;
    Later later_;
};

} // namespace sorvane

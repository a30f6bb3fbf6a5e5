// The flood's queue must hand out equal elements exactly as the standard heap does: the
// floods' labels, and so every stored digest, hang on that order.

#include "watershed/HeapQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace sorvane {
namespace {

struct Item {
    int priority;
    int id;   // not compared: it shows the order of equal priorities
};
struct ItemBefore {
    bool operator()(const Item& a, const Item& b) const { return a.priority > b.priority; }
};
struct ItemLater {
    bool operator()(const Item& a, const Item& b) const { return ItemBefore()(b, a); }
};

TEST(HeapQueue, EqualElementsLeaveInTheStandardHeapsOrder)
{
    // Few distinct priorities, so most elements tie; runs of pushes and pops of every length
    // reach both the odd and the even ends of the sift-down.
    for (const int priorities : {1, 3, 40}) {
        SCOPED_TRACE(priorities);
        std::mt19937 rng(static_cast<unsigned>(priorities));
        HeapQueue<Item, ItemBefore> queue;
        std::vector<Item> reference;
        std::vector<int> got, want;
        int id = 0;
        auto popBoth = [&] {
            got.push_back(queue.top().id);
            want.push_back(reference.front().id);
            queue.pop();
            std::pop_heap(reference.begin(), reference.end(), ItemLater());
            reference.pop_back();
        };
        for (int step = 0; step < 200000; ++step) {
            if (rng() % 5 < 3 || reference.empty()) {
                const Item item{static_cast<int>(rng() % static_cast<unsigned>(priorities)), id++};
                queue.push(item);
                reference.push_back(item);
                std::push_heap(reference.begin(), reference.end(), ItemLater());
            } else {
                popBoth();
            }
            ASSERT_EQ(queue.size(), reference.size());
        }
        while (!queue.empty())
            popBoth();
        EXPECT_EQ(got, want);
    }
}

} // namespace
} // namespace sorvane

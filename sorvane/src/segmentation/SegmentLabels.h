#pragma once
// Step 5 of the segmentation phase: the segment labels, a watershed flood of the edge
// image's valley strengths over the pixel grid.

#include "progress/ProgressRange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// Queue element of the pixel flood: frame offsets of the source and target pixels.
struct PixelFloodEdge {
    std::uint32_t from;
    std::uint32_t to;
    std::uint8_t level;
};

/// 256 first-in-first-out lists, one per level: top() is the earliest push of the highest
/// non-empty level, so the order of pushes within a level decides how plateaus split. A list
/// holds only the two offsets of its edges (its level is the list's), so the flood moves a
/// third less memory.
class LevelBucketQueue {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    PixelFloodEdge top() const
    {
        const Item& i = buckets_[top_].items[buckets_[top_].head];
        return PixelFloodEdge{i.from, i.to, static_cast<std::uint8_t>(top_)};
    }
    // In the header: the flood pushes and pops several times per pixel.
    void push(const PixelFloodEdge& e)
    {
        buckets_[e.level].items.push_back(Item{e.from, e.to});
        top_ = std::max(top_, static_cast<int>(e.level));
        ++size_;
    }
    void pop()
    {
        Bucket& b = buckets_[top_];
        if (++b.head == b.items.size()) {
            b.items.clear();   // keeps its storage for the next pushes at this level
            b.head = 0;
            while (top_ >= 0 && buckets_[top_].items.empty())
                --top_;
        }
        --size_;
    }

private:
    struct Item {
        std::uint32_t from;
        std::uint32_t to;
    };
    struct Bucket {
        std::vector<Item> items;
        std::size_t head = 0;
    };
    Bucket buckets_[256];
    int top_ = -1;
    std::size_t size_ = 0;
};

/// N = trunc(ln(imageTol) * edgeScale), saturated into 0..255 (NaN gives 0): how far above
/// the higher valley strength of two neighbours the flood may still join them.
int segmentTolerance(float imageTol, float edgeScale);

/// Step 5. Unless force is set, skips when "imageTol" and "inFocusEdgeWidth" equal the
/// segmentation snapshot's. With "imageTol" not above 1.0 (NaN included) releases the labels
/// and sets segmentCount -1. Otherwise labels every image-box pixel 1, 2, ... by flooding
/// channel 1 of edgeImage, the 1-pixel ring 0, and stores the count of labels handed out.
/// Needs step 3's edgeImage over the current image box. SvExCancel from the flood's reports
/// (labels then partly written). Engine thread.
bool buildSegmentLabels(AnalysisState& state, bool force, ProgressRange range);

} // namespace sorvane::classification

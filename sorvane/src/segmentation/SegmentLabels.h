#pragma once
// Step 5 of the segmentation phase: the segment labels, a watershed flood of the edge
// image's valley strengths over the pixel grid.

#include "progress/ProgressRange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
/// non-empty level, so the order of pushes within a level decides how plateaus split.
///
/// Each list is a chain of fixed-size chunks drawn from one shared stock: a chunk that a
/// list has read to its end goes back to the stock for any level. The queue so holds about
/// as many edges as are waiting, where one growable array per level would keep every
/// level's largest size at once (several times the image over a whole flood). A list holds
/// only the two offsets of its edges (its level is the list's), so the flood moves a third
/// less memory.
class LevelBucketQueue {
public:
    LevelBucketQueue() = default;
    LevelBucketQueue(const LevelBucketQueue&) = delete;
    LevelBucketQueue& operator=(const LevelBucketQueue&) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    PixelFloodEdge top() const
    {
        const Bucket& b = buckets_[top_];
        const Item& i = b.head->items[b.headIndex];
        return PixelFloodEdge{i.from, i.to, static_cast<std::uint8_t>(top_)};
    }
    // In the header: the flood pushes and pops several times per pixel.
    void push(const PixelFloodEdge& e)
    {
        Bucket& b = buckets_[e.level];
        if (b.tail == nullptr || b.tailIndex == kChunkEdges)
            appendChunk(b);
        b.tail->items[b.tailIndex++] = Item{e.from, e.to};
        top_ = std::max(top_, static_cast<int>(e.level));
        ++size_;
    }
    void pop()
    {
        Bucket& b = buckets_[top_];
        ++b.headIndex;
        if (b.head == b.tail && b.headIndex == b.tailIndex) {
            // The level ran empty: its last chunk goes back to the stock.
            releaseChunk(b.head);
            b = Bucket{};
            while (top_ >= 0 && buckets_[top_].head == nullptr)
                --top_;
        } else if (b.headIndex == kChunkEdges) {
            Chunk* done = b.head;
            b.head = done->next;
            b.headIndex = 0;
            releaseChunk(done);
        }
        --size_;
    }

private:
    static constexpr std::size_t kChunkEdges = 1024;
    struct Item {
        std::uint32_t from;
        std::uint32_t to;
    };
    struct Chunk {
        Item items[kChunkEdges];
        Chunk* next = nullptr;
    };
    struct Bucket {
        Chunk* head = nullptr;
        Chunk* tail = nullptr;
        std::size_t headIndex = 0;
        std::size_t tailIndex = 0;
    };

    void appendChunk(Bucket& b)
    {
        Chunk* chunk = takeChunk();
        if (b.tail == nullptr)
            b.head = chunk;
        else
            b.tail->next = chunk;
        b.tail = chunk;
        b.tailIndex = 0;
    }
    Chunk* takeChunk()
    {
        if (stock_.empty()) {
            chunks_.push_back(std::make_unique<Chunk>());
            return chunks_.back().get();
        }
        Chunk* chunk = stock_.back();
        stock_.pop_back();
        chunk->next = nullptr;
        return chunk;
    }
    void releaseChunk(Chunk* chunk) { stock_.push_back(chunk); }

    Bucket buckets_[256];
    int top_ = -1;
    std::size_t size_ = 0;
    std::vector<std::unique_ptr<Chunk>> chunks_;   // every chunk made, owned here
    std::vector<Chunk*> stock_;                    // the chunks no list holds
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

#pragma once
// The cluster label of every key of one flooded level, searched by key: all that the region
// partition and clusterOf read of a level once its flood has ended. A flooded histogram
// holds each key three times over (by bin number, in its search table, and its bin beside
// it); this table holds key and label in one twelve-byte slot, filled to four fifths.

#include "classification/FeatureHistogram.h"
#include "core/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane::classification {

class LevelLabels {
public:
    using PackedKey = FeatureHistogram::PackedKey;

    LevelLabels() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// Drops every key and releases the storage.
    void clear();

    /// Step one of labelling a level: places the keys, key i standing for bin i, and frees
    /// them. Reads no bin. A large level's keys are placed, and its labels taken, on a pool.
    void placeKeys(FeatureHistogram::KeyList keys);
    /// Step two, once the level is flooded: each key takes its bin's label.
    void takeLabels(const FeatureHistogram& flooded);
    /// Both steps for a histogram that still has its keys (which it keeps).
    void build(const FeatureHistogram& flooded);

    /// The key's label, -1 when the level has no such key (as for a key left unlabelled).
    std::int32_t labelOf(PackedKey p) const;
    /// Asks the processor to fetch the slot where a search for p begins. Changes nothing.
    void prefetch(PackedKey p) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[slotOf(p)]);
    }

private:
    // The key's low 32 bits, its high 16 with kUsed above them (0 marks a free slot), and
    // the bin number between the two steps, the label after them.
    struct Slot {
        std::uint32_t low;
        std::uint32_t high;
        std::int32_t value;
    };
    static_assert(sizeof(Slot) == 12, "a slot is three words");
    static constexpr std::uint32_t kUsed = 0x10000u;

    std::size_t slotOf(PackedKey p) const;
    void claimSlots(const FeatureHistogram::KeyList& keys, std::size_t first, std::size_t last);

    std::vector<Slot, HugePageAllocator<Slot>> slots_;
    std::size_t size_ = 0;
};

} // namespace sorvane::classification

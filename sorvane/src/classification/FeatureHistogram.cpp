#include "classification/FeatureHistogram.h"

#include "core/HugePages.h"
#include "pool/BandRuns.h"
#include "pool/PoolFill.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#include <utility>

namespace sorvane::classification {

namespace {

std::uint32_t packedHash(FeatureHistogram::PackedKey p)
{
    const auto byte = [p](int i) { return static_cast<std::uint32_t>((p >> (8 * i)) & 0xFFu); };
    return ((((byte(5) << 16) ^ byte(4)) << 4) ^ (byte(0) + 256u * byte(1) + 65536u * byte(2) + 16777216u * byte(3)));
}

// The largest table: bin numbers below kNoBin, slot numbers inside 32 bits.
constexpr int kMaxSlotBits = 31;
// Keys per item of a table filled on several threads.
constexpr std::size_t kKeysPerClaim = std::size_t{1} << 16;
// The tables outgrow the caches: a key's slot is fetched this many keys before it is written.
constexpr std::size_t kSlotsAhead = 16;

} // namespace

std::uint32_t featureKeyHash(const FeatureKey& k) { return packedHash(FeatureHistogram::pack(k)); }
std::uint32_t packedFeatureKeyHash(std::uint64_t packed) { return packedHash(packed); }

void FeatureHistogram::clear()
{
    KeyList().swap(keys_);
    BinList().swap(bins_);
    SlotTable().swap(slots_);
    slotBits_ = 0;
}

FeatureHistogram::KeyList FeatureHistogram::takeKeys()
{
    SlotTable().swap(slots_);
    slotBits_ = 0;
    return std::exchange(keys_, {});
}

// The hash mixes the low bytes only lightly (byte 0 alone decides its low bits, and a
// quantised plane leaves those bits constant), so the slot is taken from the top bits of
// its Fibonacci product, which every bit of the hash reaches.
std::size_t FeatureHistogram::slotOf(PackedKey p) const
{
    return static_cast<std::size_t>((packedHash(p) * 2654435769u) >> (32 - slotBits_));
}

std::uint32_t FeatureHistogram::findPacked(PackedKey p) const
{
    if (slots_.empty())
        return kNoBin;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slotOf(p);; s = (s + 1) & mask) {
        const Slot& slot = slots_[s];
        if (slot.bin == kNoBin || slot.key == p)
            return slot.bin;
    }
}

std::uint32_t FeatureHistogram::insert(PackedKey p)
{
    // Kept at most half full, so probe runs stay short and a free slot always exists.
    if ((bins_.size() + 1) * 2 > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = slotOf(p);
    for (;; s = (s + 1) & mask) {
        const Slot& slot = slots_[s];
        if (slot.bin == kNoBin)
            break;
        if (slot.key == p)
            return slot.bin;
    }
    const auto bin = static_cast<std::uint32_t>(bins_.size());
    keys_.push_back(p);
    bins_.push_back(HistogramBin{});
    slots_[s] = Slot{p, bin};
    return bin;
}

void FeatureHistogram::addToBin(std::uint32_t bin, std::int64_t n)
{
    std::int32_t& c = bins_[bin].count;
    c = static_cast<std::int32_t>(std::clamp<std::int64_t>(c + n, INT32_MIN, INT32_MAX));
}

void FeatureHistogram::grow()
{
    const int bits = std::max(slotBits_ + 1, 4);
    if (bits > kMaxSlotBits)
        throw std::length_error("feature histogram");
    rebuildSlots(bits);
}

void FeatureHistogram::assignBins(KeyList keys, BinList bins, bool onPool)
{
    if (!bins_.empty() || keys.size() != bins.size())
        throw std::invalid_argument("feature histogram: bins assigned to a used histogram or without their keys");
    if (keys.empty())
        return;
    // The grown table: the smallest of at least 16 slots that holds the bins at most half full.
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * keys.size()) {
        if (++bits > kMaxSlotBits)
            throw std::length_error("feature histogram");
    }
    keys_ = std::move(keys);
    bins_ = std::move(bins);
    if (onPool)
        rebuildSlotsOnPool(bits);
    else
        rebuildSlots(bits);
}

void FeatureHistogram::freeSlots(int bits)
{
    // The old table goes first: every key is placed again from keys_.
    slotBits_ = 0;
    refillOnHugePages(slots_, std::size_t{1} << bits, Slot{0, kNoBin});
    slotBits_ = bits;
}

void FeatureHistogram::rebuildSlots(int bits)
{
    freeSlots(bits);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i + kSlotsAhead < keys_.size())
            __builtin_prefetch(&slots_[slotOf(keys_[i + kSlotsAhead])]);
        std::size_t s = slotOf(keys_[i]);
        while (slots_[s].bin != kNoBin)
            s = (s + 1) & mask;
        slots_[s] = Slot{keys_[i], static_cast<std::uint32_t>(i)};
    }
}

void FeatureHistogram::rebuildSlotsOnPool(int bits)
{
    // The free marks are written in parts too: a level-0 table of millions of slots is fresh
    // storage, and its first touch on one thread was most of the rebuild.
    slotBits_ = 0;
    refillOnPool(slots_, std::size_t{1} << bits, Slot{0, kNoBin}, kKeysPerClaim);
    slotBits_ = bits;
    runPoolParts(keys_.size(), kKeysPerClaim, [this](std::size_t first, std::size_t last) { claimSlots(first, last); });
}

// Keys are distinct, so a thread only needs to know whether a slot is taken: it claims a free
// one by exchanging its bin number in and then writes the key, which nobody reads before the
// pool has joined.
void FeatureHistogram::claimSlots(std::size_t first, std::size_t last)
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = first; i < last; ++i) {
        if (i + kSlotsAhead < last)
            __builtin_prefetch(&slots_[slotOf(keys_[i + kSlotsAhead])]);
        for (std::size_t s = slotOf(keys_[i]);; s = (s + 1) & mask) {
            std::atomic_ref<std::uint32_t> bin(slots_[s].bin);
            std::uint32_t free = kNoBin;
            if (bin.load(std::memory_order_relaxed) == kNoBin &&
                bin.compare_exchange_strong(free, static_cast<std::uint32_t>(i), std::memory_order_relaxed)) {
                slots_[s].key = keys_[i];
                break;
            }
        }
    }
}

} // namespace sorvane::classification

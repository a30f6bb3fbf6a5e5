#pragma once
// A sparse histogram of six-byte feature vectors: one bin per distinct key, each with the
// number of pixels that carry it and the cluster label the watershed gives it.

#include "watershed/SeedList.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sorvane::classification {

struct HistogramBin {
    std::int32_t label = -1;   ///< cluster label; -1 while unlabelled
    std::int32_t count = 0;    ///< pixels with this key, saturating at INT32_MAX
};

/// The six key bytes, compared byte by byte.
using FeatureKey = std::array<std::uint8_t, 6>;

/// ((((k5 << 16) xor k4) << 4) xor (k0 + 256 k1 + 65536 k2 + 16777216 k3)) in unsigned 32-bit
/// arithmetic, so the high bytes wrap instead of overflowing a signed int.
std::uint32_t featureKeyHash(const FeatureKey& k);
/// featureKeyHash of a key packed as FeatureHistogram::pack packs it.
std::uint32_t packedFeatureKeyHash(std::uint64_t packed);

/// Open addressing over a dense array of bins: bins are numbered 0, 1, ... in the order
/// their keys were first added and never move, so a bin number stays valid (and can stand
/// for the bin in a flood queue) until the histogram is cleared. Iteration is by number.
class FeatureHistogram {
public:
    static constexpr std::uint32_t kNoBin = 0xFFFFFFFFu;
    // The key packed into the low 48 bits of a word, byte i at bits 8i .. 8i + 7; the
    // kernels that walk pixels or shift keys work on this form.
    using PackedKey = std::uint64_t;
    // Keys and bins by bin number. A merge sizes them and writes every element on the pool,
    // so sizing leaves them unset (millions of elements at level 0 of a camera photo).
    using KeyList = std::vector<PackedKey, UnsetOnResize<PackedKey>>;
    using BinList = std::vector<HistogramBin, UntouchedOnResize<HistogramBin>>;

    FeatureHistogram() = default;

    std::size_t size() const { return bins_.size(); }
    bool empty() const { return bins_.empty(); }
    /// Drops every bin and releases the storage.
    void clear();

    /// For a histogram about to be flooded (which reads bins only): hands over the keys by
    /// bin number and frees the search table. Only size(), empty(), bin() and clear() may be
    /// called afterwards.
    KeyList takeKeys();

    /// The bin of the key, added with label -1 and count 0 when missing.
    HistogramBin& operator[](const FeatureKey& key) { return bins_[insert(pack(key))]; }
    /// Adds n to the key's count (added as above when missing), saturating at INT32_MAX.
    void add(const FeatureKey& key, std::int64_t n) { addPacked(pack(key), n); }

    /// The number of the key's bin, kNoBin when there is none.
    std::uint32_t find(const FeatureKey& key) const { return findPacked(pack(key)); }

    FeatureKey key(std::uint32_t bin) const { return unpack(keys_[bin]); }
    HistogramBin& bin(std::uint32_t n) { return bins_[n]; }
    const HistogramBin& bin(std::uint32_t n) const { return bins_[n]; }

    static PackedKey pack(const FeatureKey& k) { return packBytes(k.data()); }
    /// Six key bytes packed as pack() packs a key: on this byte order two loads, where a
    /// shift per byte cost a quarter of the count's walk.
    static PackedKey packBytes(const std::uint8_t* b)
    {
        static_assert(std::endian::native == std::endian::little, "byte i of the key goes to bits 8i .. 8i + 7");
        // Two loads into registers: six bytes copied into a word in memory and read back
        // whole would wait for the copy's stores.
        std::uint32_t low = 0;
        std::uint16_t high = 0;
        std::memcpy(&low, b, 4);
        std::memcpy(&high, b + 4, 2);
        return low | (PackedKey{high} << 32);
    }
    static FeatureKey unpack(PackedKey p)
    {
        FeatureKey k;
        for (std::size_t i = 0; i < 6; ++i, p >>= 8)
            k[i] = static_cast<std::uint8_t>(p);
        return k;
    }
    PackedKey packedKey(std::uint32_t bin) const { return keys_[bin]; }
    std::uint32_t findPacked(PackedKey p) const;
    /// Asks the processor to fetch the table slot where a search for p begins, so several
    /// searches can wait on memory at once. Changes nothing.
    void prefetchPacked(PackedKey p) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[slotOf(p)]);
    }
    /// The bin number of p, inserting it when missing.
    std::uint32_t insert(PackedKey p);
    /// For an empty histogram: takes keys (no key twice) and their bins, numbered in the
    /// order given, with a search table of the size inserting them one by one would have
    /// grown. onPool fills a large table on the processors' threads: its slots may then lie
    /// otherwise, but every search finds what it would have found.
    void assignBins(KeyList keys, BinList bins, bool onPool = false);
    void addPacked(PackedKey p, std::int64_t n) { addToBin(insert(p), n); }
    void addToBin(std::uint32_t bin, std::int64_t n);

private:
    std::size_t slotOf(PackedKey p) const;
    void grow();
    // Replaces the table by one of 2^bits free slots.
    void freeSlots(int bits);
    // A table of 2^bits free slots, then every key placed in bin order.
    void rebuildSlots(int bits);
    // The same table filled on a pool, each slot claimed by an atomic exchange.
    void rebuildSlotsOnPool(int bits);
    void claimSlots(std::size_t first, std::size_t last);

    // A slot holds its key beside the bin number, so a probe reads one place; kNoBin marks
    // a free slot. The table's size is a power of two (or 0).
    struct Slot {
        PackedKey key;
        std::uint32_t bin;
    };

    KeyList keys_;
    BinList bins_;
    // Left unset when sized: the pool's rebuild fills a large table in parts, so that its
    // first touch is not one thread's.
    using SlotTable = std::vector<Slot, UnsetOnResize<Slot>>;
    SlotTable slots_;
    int slotBits_ = 0;
};

} // namespace sorvane::classification

#include "classification/LevelLabels.h"

#include "core/HugePages.h"
#include "pool/BandRuns.h"

#include <atomic>
#include <stdexcept>

namespace sorvane::classification {

namespace {

// Slots fetched ahead of the one being written or read, so the misses overlap.
constexpr std::size_t kAhead = 16;
// Keys or slots per item of a large level's table work on the pool; a small one stays on
// the calling thread.
constexpr std::size_t kPart = std::size_t{1} << 16;

} // namespace

void LevelLabels::clear()
{
    decltype(slots_)().swap(slots_);
    size_ = 0;
}

// The top bits of the hash's Fibonacci product (as the histogram takes them: every bit of
// the hash reaches them) scaled onto the table, which need not be a power of two.
std::size_t LevelLabels::slotOf(PackedKey p) const
{
    const std::uint32_t mixed = packedFeatureKeyHash(p) * 2654435769u;
    return static_cast<std::size_t>((std::uint64_t{mixed} * slots_.size()) >> 32);
}

void LevelLabels::placeKeys(FeatureHistogram::KeyList keys)
{
    if (keys.size() > std::size_t{INT32_MAX})
        throw std::length_error("level labels");
    clear();
    if (keys.empty())
        return;
    // At most four fifths full: probe runs stay short and a free slot always exists. The
    // votes search the table at random for every pixel: on huge pages those searches miss
    // the address translation cache far less (and the fill faults far less).
    refillOnHugePages(slots_, keys.size() + keys.size() / 4 + 1, Slot{0, 0, -1});
    runPoolParts(keys.size(), kPart, [&](std::size_t first, std::size_t last) { claimSlots(keys, first, last); });
    size_ = keys.size();
}

// Keys are distinct, so a writer only needs to know whether a slot is taken: it claims a free
// one by exchanging its high word in and then writes the rest, which nobody reads before
// every part is placed. The slots may lie otherwise from run to run; every search finds the
// same label.
void LevelLabels::claimSlots(const FeatureHistogram::KeyList& keys, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        if (i + kAhead < last)
            __builtin_prefetch(&slots_[slotOf(keys[i + kAhead])]);
        const std::uint32_t high = static_cast<std::uint32_t>(keys[i] >> 32) | kUsed;
        for (std::size_t s = slotOf(keys[i]);; s = s + 1 == slots_.size() ? 0 : s + 1) {
            std::atomic_ref<std::uint32_t> taken(slots_[s].high);
            std::uint32_t free = 0;
            if (taken.load(std::memory_order_relaxed) == 0 &&
                taken.compare_exchange_strong(free, high, std::memory_order_relaxed)) {
                slots_[s].low = static_cast<std::uint32_t>(keys[i]);
                slots_[s].value = static_cast<std::int32_t>(i);
                break;
            }
        }
    }
}

void LevelLabels::takeLabels(const FeatureHistogram& flooded)
{
    if (flooded.size() != size_)
        throw std::logic_error("level labels: the histogram has other bins than the keys placed");
    runPoolParts(slots_.size(), kPart, [&](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s) {
            if (s + kAhead < last && slots_[s + kAhead].high != 0)
                __builtin_prefetch(&flooded.bin(static_cast<std::uint32_t>(slots_[s + kAhead].value)));
            Slot& slot = slots_[s];
            if (slot.high != 0)
                slot.value = flooded.bin(static_cast<std::uint32_t>(slot.value)).label;
        }
    });
}

void LevelLabels::build(const FeatureHistogram& flooded)
{
    FeatureHistogram::KeyList keys(flooded.size());
    for (std::uint32_t bin = 0; bin < keys.size(); ++bin)
        keys[bin] = flooded.packedKey(bin);
    placeKeys(std::move(keys));
    takeLabels(flooded);
}

std::int32_t LevelLabels::labelOf(PackedKey p) const
{
    if (slots_.empty())
        return -1;
    const auto low = static_cast<std::uint32_t>(p);
    const auto high = static_cast<std::uint32_t>(p >> 32) | kUsed;
    for (std::size_t s = slotOf(p);; s = s + 1 == slots_.size() ? 0 : s + 1) {
        const Slot& slot = slots_[s];
        if (slot.high == 0)
            return -1;
        if (slot.low == low && slot.high == high)
            return slot.value;
    }
}

} // namespace sorvane::classification

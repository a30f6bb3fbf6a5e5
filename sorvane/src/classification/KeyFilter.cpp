#include "classification/KeyFilter.h"

#include "pool/BandRuns.h"

#include <algorithm>
#include <atomic>
#include <bit>

namespace sorvane::classification {

namespace {

// Keys per item of a filter set on the pool.
constexpr std::size_t kKeysPerPart = std::size_t{1} << 16;

} // namespace

KeyFilter::KeyFilter(const FeatureHistogram& h)
{
    // At least one word; eight bits or more per key.
    const std::size_t n = h.size();
    const int bits = std::max(6, static_cast<int>(std::bit_width(8 * n)));
    shift_ = static_cast<unsigned>(64 - bits);
    words_.assign(std::size_t{1} << (bits - 6), 0);
    runPoolParts(n, kKeysPerPart, [&](std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) {
            const std::uint64_t i = indexOf(h.packedKey(static_cast<std::uint32_t>(b)));
            // Parts share words, so the bits are set as atomic ors (their order is free).
            std::atomic_ref<std::uint64_t>(words_[static_cast<std::size_t>(i >> 6)])
                .fetch_or(std::uint64_t{1} << (i & 63u), std::memory_order_relaxed);
        }
    });
}

} // namespace sorvane::classification

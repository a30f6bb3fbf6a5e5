#pragma once
// The keys of a histogram as a set that answers only "perhaps" or "no": one bit per hashed
// key in a table of at least eight bits per key (about one "perhaps" in nine for a key it
// lacks). The neighbour search asks it before it searches the histogram's own table: two of
// every three searches there miss, and each waits on memory far beyond the caches, where
// the filter's bits stay within them.

#include "classification/FeatureHistogram.h"

#include <cstdint>
#include <vector>

namespace sorvane::classification {

class KeyFilter {
public:
    /// Holds every key of h (a histogram with its keys); set on the pool when h is large.
    explicit KeyFilter(const FeatureHistogram& h);

    /// False only for a key h does not hold.
    bool mayHold(FeatureHistogram::PackedKey p) const
    {
        const std::uint64_t i = indexOf(p);
        return ((words_[static_cast<std::size_t>(i >> 6)] >> (i & 63u)) & 1u) != 0;
    }

private:
    // The top bits of the key's Fibonacci product, which every key bit reaches.
    std::uint64_t indexOf(FeatureHistogram::PackedKey p) const { return (p * 0x9E3779B97F4A7C15ull) >> shift_; }

    std::vector<std::uint64_t> words_;
    unsigned shift_ = 58;
};

} // namespace sorvane::classification

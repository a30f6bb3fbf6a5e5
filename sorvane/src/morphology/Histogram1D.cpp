#include "morphology/Histogram1D.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <stdexcept>

namespace sorvane::classification {

namespace {

// floor(log2(x)) of a positive integer. The range width is below 2^32, so it is exact as a
// double and this equals the binary exponent logb returns, without the library call that
// would otherwise run once per merge.
int floorLog2(std::uint64_t x) { return static_cast<int>(std::bit_width(x)) - 1; }

void addSaturated(std::int32_t& target, std::int32_t value)
{
    const std::int64_t sum = static_cast<std::int64_t>(target) + value;
    target = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Adds every bin of source into the target bin that holds its values.
void addRebinned(Histogram1D& target, const Histogram1D& source)
{
    const int d = target.shift - source.shift;
    const int first = source.firstBin();
    const int tFirst = target.firstBin();
    const int tLast = target.lastBin();
    std::int32_t* t = target.counts.data();
    const std::int32_t* s = source.counts.data();
    const int n = source.binCount();
    if (d >= 0) {
        // Floor shifts compose, so a source bin inside the target's range lands inside it.
        for (int i = 0; i < n; ++i)
            addSaturated(t[((first + i) >> d) - tFirst], s[i]);
    } else {
        // A source built with finer bins than its merge target allows: each of its bins
        // goes to the target bin of its lowest value, kept inside the target's bins.
        for (int i = 0; i < n; ++i) {
            const std::int64_t b = std::clamp<std::int64_t>((std::int64_t{first} + i) * (std::int64_t{1} << -d), tFirst, tLast);
            addSaturated(t[b - tFirst], s[i]);
        }
    }
}

} // namespace

Histogram1D::Histogram1D()
{
    setRange(1, 0, 0, 0);
    counts[0] = 1;
}

void Histogram1D::setRange(int bits, int minShift, int newHi, int newLo)
{
    // Zero colour bits is a setting the variables allow ("#colourBits" clamps to 0..8): it
    // asks for the coarsest bins and must not fail the analysis.
    if (newHi < newLo || bits < 0 || minShift < 0 || minShift > 31)
        throw std::invalid_argument("histogram range");
    const std::int64_t width = std::max<std::int64_t>(static_cast<std::int64_t>(newHi) - newLo, 1);
    hi = newHi;
    lo = newLo;
    // Shifting a 32-bit value by 32 or more is undefined; 31 already puts any range in two bins.
    shift = std::min(31, std::max(minShift, floorLog2(static_cast<std::uint64_t>(width)) - bits + 1));
    counts.resize(static_cast<std::size_t>((hi >> shift) - (lo >> shift) + 1));
}

void copyHistogram(Histogram1D& target, const Histogram1D& source)
{
    if (&target == &source)
        return;
    target.shift = source.shift;
    target.lo = source.lo;
    target.hi = source.hi;
    target.counts.assign(source.counts.begin(), source.counts.end());
}

void mergeHistograms(Histogram1D& target, const Histogram1D& a, const Histogram1D& b, int bits, int minShift)
{
    if (&target == &a || &target == &b) {
        Histogram1D merged;
        mergeHistograms(merged, a, b, bits, minShift);
        copyHistogram(target, merged);
        return;
    }
    target.setRange(bits, minShift, std::max(a.hi, b.hi), std::min(a.lo, b.lo));
    std::fill(target.counts.begin(), target.counts.end(), 0);
    addRebinned(target, a);
    addRebinned(target, b);
}

} // namespace sorvane::classification

#pragma once
// The local value histogram of one feature plane over a window of cells: a run of bins of
// power-of-two width over the value range [lo, hi]. The segmentation class exposes it as
// Segmentation<6,0>::Histogram1D; the running-window filters sum it with mergeHistograms.

#include <cstdint>
#include <vector>

namespace sorvane::classification {

struct Histogram1D {
    /// One count per bin; counts[0] is bin lo >> shift, the last is bin hi >> shift.
    /// A vector rather than an array view so that a copy is a copy and a resize to a
    /// size it has held before reuses its storage (merges run once per cell and line).
    std::vector<std::int32_t> counts;
    std::int32_t shift = 0;
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t firstMode = 0;
    std::int32_t endMode = 0;
    std::int32_t bestSplit = -1;

    /// One bin over [0, 0] holding 1.
    Histogram1D();

    /// Stores the range and sizes counts for it: shift = max(minShift,
    /// floor(log2(max(hi - lo, 1))) - bits + 1), so there are never more than 2^bits bins.
    /// Bin contents are unspecified afterwards. Throws std::invalid_argument for hi < lo,
    /// bits < 1 or a minShift outside 0..31.
    void setRange(int bits, int minShift, int hi, int lo);

    int firstBin() const { return lo >> shift; }
    int lastBin() const { return hi >> shift; }
    int binCount() const { return static_cast<int>(counts.size()); }
    /// Bin b, firstBin() <= b <= lastBin().
    std::int32_t& bin(int b) { return counts[static_cast<std::size_t>(b - firstBin())]; }
    std::int32_t bin(int b) const { return counts[static_cast<std::size_t>(b - firstBin())]; }
};

/// The histogram copy: range, shift and counts; the target keeps its mode fields.
void copyHistogram(Histogram1D& target, const Histogram1D& source);

/// The target becomes a histogram over the union of the two ranges (setRange with bits and
/// minShift), holding the bins of a and of b re-binned to its width. Counts add with
/// saturation at the 32-bit limits: a window sum over a large coarse image exceeds them,
/// and for the non-negative counts of the engine a saturating sum in any order equals the
/// exact sum narrowed once. The target may be one of the operands.
void mergeHistograms(Histogram1D& target, const Histogram1D& a, const Histogram1D& b, int bits, int minShift);

/// copyHistogram as a functor, for extendBoxEdges over histogram planes.
struct HistogramCopy {
    void operator()(Histogram1D& target, const Histogram1D& source) const { copyHistogram(target, source); }
};

} // namespace sorvane::classification

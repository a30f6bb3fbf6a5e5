#pragma once
// The per-cell accumulators of the histogram updaters: every pixel of a cell adds a fixed
// weight (1024 in fixed point, 512 for each half of a median split) spread over the values
// of its 2x2 block. One accumulator per "interpolation" mode:
//   0 "range"        exact spreading over the block's [min, max]
//   1 "range fast"   the same per whole bin
//   2 "median"       exact spreading over the two halves around the block's median
//   3 "median fast"  the same per whole bin

#include "geometry/Boxes.h"
#include "morphology/Histogram1D.h"

#include <blitz/array.h>

#include <cstdint>
#include <vector>

namespace sorvane::classification {

using FeatureBytes = blitz::Array<blitz::TinyVector<std::uint8_t, 6>, 2>;

/// Byte k of every pixel of a feature image, walked through raw pointers.
struct FeaturePlane {
    const std::uint8_t* origin = nullptr;   ///< the byte of the box's lower corner
    std::ptrdiff_t rowStride = 0;           ///< in bytes
    std::ptrdiff_t columnStride = 0;        ///< in bytes
    IntBox box;                             ///< inclusive

    const std::uint8_t* row(int i) const { return origin + (i - box.lower[0]) * rowStride; }
    std::uint8_t at(int i, int j) const { return row(i)[(j - box.lower[1]) * columnStride]; }
};

/// Plane k (0..5) of image; the image must stay alive while the plane is used.
FeaturePlane featurePlane(const FeatureBytes& image, int k);

/// Per pixel (i, j) of a plane, the least and greatest of the four values at (i, j),
/// (i + 1, j), (i, j + 1), (i + 1, j + 1); only values inside the plane count, so the last
/// column and row hold pairs of fewer values.
struct BlockRanges {
    IntBox box;
    int columns = 0;
    std::vector<std::uint8_t> lo;
    std::vector<std::uint8_t> hi;

    std::size_t index(int i, int j) const
    {
        return static_cast<std::size_t>(i - box.lower[0]) * static_cast<std::size_t>(columns)
            + static_cast<std::size_t>(j - box.lower[1]);
    }
};

/// The ranges of rows firstRow .. lastRow (inside the plane) only, so a band of cells needs no
/// whole-plane copy: pairs along the second index first (the last column pairs its value
/// with itself), then each row combined with the next, every row but the plane's last.
/// Reuses out's storage.
void buildBlockRanges(const FeaturePlane& plane, int firstRow, int lastRow, BlockRanges& out);

/// The bins of one histogram while its pixels are added: 64-bit sums, narrowed with
/// saturation into the histogram's 32-bit counts at the end, so a large cell can not wrap.
/// Reused from cell to cell, so the pixel loops allocate nothing.
class CellBins {
public:
    /// Takes the histogram's shift and bins, all 0.
    void start(const Histogram1D& h);
    /// Writes the sums into h's counts, each clamped to the 32-bit range.
    void finish(Histogram1D& h) const;

    int shift() const { return shift_; }
    std::int64_t& bin(int b) { return bins_[static_cast<std::size_t>(b - firstBin_)]; }

    /// 2^(shift + w) / max(n, 1), the per-value weight of an interval of n + 1 values; from a
    /// table for the byte values of feature planes, so the pixel loops do not divide.
    std::int64_t perValue(int w, int n) const
    {
        if ((w == 9 || w == 10) && shift_ <= kTableShifts - 1 && n >= 0 && n < 256)
            return perValue_[static_cast<std::size_t>(((w - 9) * kTableShifts + shift_) * 256 + n)];
        return (std::int64_t{1} << (shift_ + w)) / (n > 1 ? n : 1);
    }

    CellBins();

private:
    static constexpr int kTableShifts = 9;   // a byte range never needs a wider bin than 2^8
    int shift_ = 0;
    int firstBin_ = 0;
    std::vector<std::int64_t> bins_;
    std::vector<std::int64_t> perValue_;
};

/// Spreads about 2^w over the values lo..hi (lo <= hi, inside the histogram's range):
/// d = 2^(shift + w) / max(hi - lo, 1) per value, partial bins at both ends in proportion to
/// the values they hold. All shifts arithmetic, divisions truncating.
inline void addInterval(CellBins& h, int lo, int hi, int w)
{
    const int s = h.shift();
    const std::int64_t d = h.perValue(w, hi - lo);
    const int blo = lo >> s;
    const int bhi = hi >> s;
    if (blo == bhi) {
        h.bin(blo) += (std::int64_t{hi - lo + 1} * d) >> s;
        return;
    }
    h.bin(blo) += ((std::int64_t{(blo + 1) << s} - lo) * d) >> s;
    for (int b = blo + 1; b < bhi; ++b)
        h.bin(b) += d;
    h.bin(bhi) += ((std::int64_t{hi} - (std::int64_t{bhi} << s) + 1) * d) >> s;
}

/// Adds W / max(bhi - blo, 1) to every bin blo..bhi; nothing when bhi < blo.
inline void addBinInterval(CellBins& h, int blo, int bhi, int W)
{
    if (bhi < blo)
        return;
    const int add = W / (bhi - blo > 1 ? bhi - blo : 1);
    for (int b = blo; b <= bhi; ++b)
        h.bin(b) += add;
}

/// The cell's pixels run from l up to but excluding u on both axes. Each accumulator sets
/// the histogram's range with the colour bits (minimum shift 0) and replaces its bins; a
/// cell empty on either axis gets 1024 / bins in every bin instead of pixels.
void accumulateRange(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& ranges, int colourBits, CellBins& work);
void accumulateRangeFast(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& ranges, int colourBits,
                         CellBins& work);
void accumulateMedian(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& plane, int colourBits, CellBins& work);
void accumulateMedianFast(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& plane, int colourBits,
                          CellBins& work);

} // namespace sorvane::classification

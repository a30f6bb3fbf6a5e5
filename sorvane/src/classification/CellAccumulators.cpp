#include "classification/CellAccumulators.h"

#include <algorithm>
#include <climits>

namespace sorvane::classification {

namespace {

constexpr int kUniformWeight = 1024;

// The last row or column of a range box is u - 1, but never before l, so that an empty
// cell still has a range (of its first block).
int lastBefore(int l, int u) { return std::max(l, u - 1); }

bool cellEmpty(IntPoint l, IntPoint u) { return u[0] <= l[0] || u[1] <= l[1]; }

void fillUniform(Histogram1D& h)
{
    std::fill(h.counts.begin(), h.counts.end(), kUniformWeight / h.binCount());
}

// A sorting network of min/max pairs: noisy blocks make compare-and-branch swaps mispredict.
inline void sortPair(int& a, int& b)
{
    const int lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

inline void sort4(int& a, int& b, int& c, int& d)
{
    sortPair(a, b);
    sortPair(c, d);
    sortPair(a, c);
    sortPair(b, d);
    sortPair(b, c);
}

// The range of the block pairs over [l, lastBefore(l, u)] on both axes.
void setRangeFromPairs(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& r, int bits)
{
    int lo = 255;
    int hi = 0;
    const int i1 = lastBefore(l[0], u[0]);
    const int j1 = lastBefore(l[1], u[1]);
    for (int i = l[0]; i <= i1; ++i) {
        const std::size_t base = r.index(i, l[1]);
        for (int j = 0; j <= j1 - l[1]; ++j) {
            lo = std::min<int>(lo, r.lo[base + static_cast<std::size_t>(j)]);
            hi = std::max<int>(hi, r.hi[base + static_cast<std::size_t>(j)]);
        }
    }
    h.setRange(bits, 0, hi, lo);
}

// The range of the plane values over [l, u] inclusive: the blocks of the cell's pixels
// reach one row and column past them.
void setRangeFromValues(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& p, int bits)
{
    int lo = 255;
    int hi = 0;
    const int i1 = std::max(l[0], u[0]);
    const int j1 = std::max(l[1], u[1]);
    for (int i = l[0]; i <= i1; ++i) {
        const std::uint8_t* v = p.row(i) + (l[1] - p.box.lower[1]) * p.columnStride;
        for (int j = l[1]; j <= j1; ++j, v += p.columnStride) {
            lo = std::min<int>(lo, *v);
            hi = std::max<int>(hi, *v);
        }
    }
    h.setRange(bits, 0, hi, lo);
}

template <class AddPixel>
void addRangePixels(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& r, CellBins& work, AddPixel add)
{
    work.start(h);
    for (int i = l[0]; i < u[0]; ++i) {
        const std::size_t base = r.index(i, l[1]);
        for (int j = 0; j < u[1] - l[1]; ++j)
            add(r.lo[base + static_cast<std::size_t>(j)], r.hi[base + static_cast<std::size_t>(j)]);
    }
    work.finish(h);
}

// Calls add(a, b, c, d) with the four values of every block of the cell, sorted.
template <class AddBlock>
void addMedianPixels(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& p, CellBins& work, AddBlock add)
{
    work.start(h);
    const std::ptrdiff_t cs = p.columnStride;
    for (int i = l[0]; i < u[0]; ++i) {
        const std::uint8_t* top = p.row(i) + (l[1] - p.box.lower[1]) * cs;
        const std::uint8_t* bottom = top + p.rowStride;
        for (int j = l[1]; j < u[1]; ++j, top += cs, bottom += cs) {
            int a = top[0], b = bottom[0], c = top[cs], d = bottom[cs];
            add(a, b, c, d);
        }
    }
    work.finish(h);
}

} // namespace

FeaturePlane featurePlane(const FeatureBytes& image, int k)
{
    FeaturePlane p;
    p.box = arrayDomain(image);
    if (image.numElements() == 0)
        return p;
    p.origin = image.data()->data() + k;
    p.rowStride = image.stride(0) * 6;
    p.columnStride = image.stride(1) * 6;
    return p;
}

namespace {

// Row i's values paired along the second index; the last column pairs its value with itself.
void pairRow(const FeaturePlane& plane, int i, int columns, std::uint8_t* lo, std::uint8_t* hi)
{
    const std::ptrdiff_t cs = plane.columnStride;
    const std::uint8_t* v = plane.row(i);
    for (int j = 0; j + 1 < columns; ++j, v += cs) {
        lo[j] = std::min(v[0], v[cs]);
        hi[j] = std::max(v[0], v[cs]);
    }
    lo[columns - 1] = hi[columns - 1] = *v;
}

} // namespace

void buildBlockRanges(const FeaturePlane& plane, int firstRow, int lastRow, BlockRanges& out)
{
    out.box = plane.box;
    out.box.lower[0] = firstRow;
    out.box.upper[0] = lastRow;
    const int rows = std::max(0, lastRow - firstRow + 1);
    out.columns = std::max(0, plane.box.upper[1] - plane.box.lower[1] + 1);
    // The row after the last one when the plane has it, which the last one is combined with.
    const int paired = rows > 0 && lastRow < plane.box.upper[0] ? rows + 1 : rows;
    const std::size_t n = static_cast<std::size_t>(paired) * static_cast<std::size_t>(out.columns);
    out.lo.resize(n);
    out.hi.resize(n);
    if (n == 0)
        return;
    for (int r = 0; r < paired; ++r)
        pairRow(plane, firstRow + r, out.columns, &out.lo[static_cast<std::size_t>(r) * out.columns],
                &out.hi[static_cast<std::size_t>(r) * out.columns]);
    // Increasing rows: row r + 1 still holds its own pairs when row r reads it.
    for (int r = 0; r < rows && r + 1 < paired; ++r) {
        std::uint8_t* lo = &out.lo[static_cast<std::size_t>(r) * out.columns];
        std::uint8_t* hi = &out.hi[static_cast<std::size_t>(r) * out.columns];
        for (int j = 0; j < out.columns; ++j) {
            lo[j] = std::min(lo[j], lo[j + out.columns]);
            hi[j] = std::max(hi[j], hi[j + out.columns]);
        }
    }
}

CellBins::CellBins() : perValue_(2 * kTableShifts * 256)
{
    for (int w = 9; w <= 10; ++w)
        for (int s = 0; s < kTableShifts; ++s)
            for (int n = 0; n < 256; ++n)
                perValue_[static_cast<std::size_t>(((w - 9) * kTableShifts + s) * 256 + n)] =
                    (std::int64_t{1} << (s + w)) / std::max(n, 1);
}

void CellBins::start(const Histogram1D& h)
{
    shift_ = h.shift;
    firstBin_ = h.firstBin();
    bins_.assign(static_cast<std::size_t>(h.binCount()), 0);
}

void CellBins::finish(Histogram1D& h) const
{
    for (std::size_t i = 0; i < bins_.size(); ++i)
        h.counts[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(bins_[i], INT32_MIN, INT32_MAX));
}

void accumulateRange(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& ranges, int colourBits, CellBins& work)
{
    setRangeFromPairs(h, l, u, ranges, colourBits);
    if (cellEmpty(l, u))
        return fillUniform(h);
    addRangePixels(h, l, u, ranges, work, [&](int lo, int hi) { addInterval(work, lo, hi, 10); });
}

void accumulateRangeFast(Histogram1D& h, IntPoint l, IntPoint u, const BlockRanges& ranges, int colourBits,
                         CellBins& work)
{
    setRangeFromPairs(h, l, u, ranges, colourBits);
    if (cellEmpty(l, u))
        return fillUniform(h);
    const int s = h.shift;
    addRangePixels(h, l, u, ranges, work, [&](int lo, int hi) { addBinInterval(work, lo >> s, hi >> s, 1024); });
}

void accumulateMedian(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& plane, int colourBits, CellBins& work)
{
    setRangeFromValues(h, l, u, plane, colourBits);
    if (cellEmpty(l, u))
        return fillUniform(h);
    addMedianPixels(h, l, u, plane, work, [&](int a, int b, int c, int d) {
        sort4(a, b, c, d);
        addInterval(work, a, (b + c) >> 1, 9);
        addInterval(work, (b + c + 1) >> 1, d, 9);
    });
}

void accumulateMedianFast(Histogram1D& h, IntPoint l, IntPoint u, const FeaturePlane& plane, int colourBits,
                          CellBins& work)
{
    setRangeFromValues(h, l, u, plane, colourBits);
    if (cellEmpty(l, u))
        return fillUniform(h);
    const int s = h.shift;
    addMedianPixels(h, l, u, plane, work, [&](int a, int b, int c, int d) {
        a >>= s;
        b >>= s;
        c >>= s;
        d >>= s;
        sort4(a, b, c, d);
        addBinInterval(work, a, (b + c) >> 1, 512);
        addBinInterval(work, (b + c + 1) >> 1, d, 512);
    });
}

} // namespace sorvane::classification

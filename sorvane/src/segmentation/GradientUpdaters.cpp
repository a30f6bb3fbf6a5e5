#include "segmentation/GradientUpdaters.h"

#include "classification/AnalysisState.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "pool/BandRuns.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"
#include "segmentation/Segmentation.h"
#include "variables/VariableBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace sorvane::classification {

namespace {

constexpr int kArrayCreationLine = 256;

IntBox emptyBand() { return IntBox(0, 0, -1, -1); }

// Every histogram must own a run of records of its plane's list, as step 2 leaves them;
// the lookups below walk those runs without bounds checks.
void checkModeLists(AnalysisState& state)
{
    for (int k = 0; k < kHistogramPlanes; ++k) {
        const auto size = static_cast<std::int32_t>(state.modeLists[static_cast<std::size_t>(k)].size());
        const HistogramPlane plane = cellPlane(state.cellHistograms, k);
        for (auto it = plane.begin(); it != plane.end(); ++it)
            if (it->firstMode < 1 || it->firstMode >= it->endMode || it->endMode > size)
                throw std::logic_error("mode lists do not match the cell histograms");
    }
}

std::vector<CellCoordinate> cellCoordinates(int first, int end, int s, int gridLower, int gridUpper)
{
    const float invS = 1.0f / static_cast<float>(s);
    std::vector<CellCoordinate> out;
    out.reserve(static_cast<std::size_t>(std::max(0, end - first)));
    for (int x = first; x < end; ++x)
        out.push_back(cellCoordinate(x, invS, gridLower, gridUpper));
    return out;
}

void fillEdgeImage(AnalysisState& state)
{
    state.edgeImage = EdgePixel(0, 0, 0);
}

} // namespace

CellCoordinate cellCoordinate(int x, float invS, int gridLower, int gridUpper)
{
    const float t = (static_cast<float>(x) + 0.5f) * invS;
    const int c = static_cast<int>(std::floor(t - 0.5f));
    CellCoordinate r;
    r.lower = std::clamp(c, gridLower, gridUpper);
    r.upper = std::clamp(c + 1, gridLower, gridUpper);
    r.weight = static_cast<float>(c + 1) + 0.5f - t;
    return r;
}

void lookupCellSplits(const CellHistogramSet& cell, const ModeList* modeLists, const BlockRange& block, double& a0,
                      double& a1)
{
    // Both sums in the two lanes of one vector: each lane's quotient and sum are the scalar
    // ones, rounded alike, and one packed division takes the time of one of the two.
    using Lanes = double __attribute__((vector_size(16)));
    Lanes sums = {0.0, 0.0};
    for (int k = 0; k < kHistogramPlanes; ++k) {
        const Histogram1D& h = cell[static_cast<std::size_t>(k)];
        const HistogramMode* m = modeLists[k].data();
        const int bmin = block.mn[k] >> h.shift;
        const int bmax = block.mx[k] >> h.shift;
        int i = h.firstMode;
        while (bmin > m[i].valleyBin)   // the last mode's valley bin 256 ends the walk
            ++i;
        double q0;
        double q1;
        if (m[i].valleyBin >= bmax) {
            q0 = q1 = m[i].peakCount;
        } else {
            // The best ratio so far is kept: the same quotients, one per mode.
            int best = i;
            double bestRatio = splitRatio(m[i]);
            for (int j = i + 1; m[j].valleyBin < bmax; ++j) {
                const double ratio = splitRatio(m[j]);
                if (bestRatio < ratio) {
                    best = j;
                    bestRatio = ratio;
                }
            }
            q0 = m[best].sideCount;
            q1 = m[best].valleyCount;
        }
        // Squared in floating point: counts reach the 32-bit limit.
        const Lanes q = {q0, q1};
        sums += Lanes{1.0, 1.0} / (q * q);
    }
    a0 = sums[0];
    a1 = sums[1];
}

IntBox nextGradientBand(AnalysisState& state)
{
    GradientPool& pool = state.gradientPool;
    IntBox band = emptyBand();
    pool.queue.takeIfRunning([&] {
        if (pool.next > pool.last)
            return;
        const float f = pool.last == pool.first
                            ? 0.0f
                            : static_cast<float>(pool.next - pool.first) / static_cast<float>(pool.last - pool.first);
        pool.range.progress(f);
        band = IntBox(pool.next, pool.columnFirst, std::min(pool.next + pool.bandHeight, pool.last), pool.columnLast);
        pool.next += pool.bandHeight;
    });
    return band;
}

namespace {

// The logarithms of the last pixel's cell splits, with the cell columns and block ranges
// they were found for (the cell rows are the row's).
struct CellSplitLogs {
    std::ptrdiff_t c0 = -1;
    std::ptrdiff_t c1 = -1;
    BlockRange block{};
    double values[4][2] = {};

    bool holds(std::ptrdiff_t column0, std::ptrdiff_t column1, const BlockRange& b) const
    {
        return column0 == c0 && column1 == c1 && std::memcmp(&b, &block, sizeof b) == 0;
    }
    void keep(std::ptrdiff_t column0, std::ptrdiff_t column1, const BlockRange& b, const double (&a)[4][2])
    {
        c0 = column0;
        c1 = column1;
        block = b;
        for (int k = 0; k < 4; ++k)
            for (int n = 0; n < 2; ++n)
                values[k][n] = std::log(a[k][n]);
    }
};

} // namespace

template <int Planes, int Variant>
void GradientUpdater<Planes, Variant>::operator()()
{
    const GradientInputs& in = *inputs;
    const IntPoint lower = in.imageBox.lower;
    while (!isBoxEmpty(band)) {
        faultPoint("gradientBand");
        for (int i = band.lower[0]; i < band.upper[0]; ++i) {
            const CellCoordinate& rc = in.rowCells[static_cast<std::size_t>(i - lower[0])];
            const double w0 = static_cast<double>(rc.weight - in.centreOffset);
            const auto* f0 = in.features + (i - lower[0]) * in.featureRowStride;
            const auto* f1 = f0 + in.featureRowStride;
            auto* out = in.blocks + (i - lower[0]) * in.blockRowStride;
            const CellHistogramSet* cellRow0 = in.cells + (rc.lower - in.gridLower[0]) * in.cellRowStride;
            const CellHistogramSet* cellRow1 = in.cells + (rc.upper - in.gridLower[0]) * in.cellRowStride;
            // The logarithms depend only on the four cells and the block's ranges, which
            // neighbouring pixels of smooth feature planes mostly share: a pixel that has
            // the previous one's cells and ranges takes its logarithms as they are.
            CellSplitLogs logs;
            for (int j = band.lower[1]; j < band.upper[1]; ++j) {
                const std::ptrdiff_t dj = j - lower[1];
                const auto& p00 = f0[dj * in.featureColumnStride];
                const auto& p01 = f0[(dj + 1) * in.featureColumnStride];
                const auto& p10 = f1[dj * in.featureColumnStride];
                const auto& p11 = f1[(dj + 1) * in.featureColumnStride];
                BlockRange block;
                for (int k = 0; k < kHistogramPlanes; ++k) {
                    block.mn[k] = std::min(std::min(p00[k], p01[k]), std::min(p10[k], p11[k]));
                    block.mx[k] = std::max(std::max(p00[k], p01[k]), std::max(p10[k], p11[k]));
                }
                const CellCoordinate& cc = in.columnCells[static_cast<std::size_t>(dj)];
                const double w1 = static_cast<double>(cc.weight - in.centreOffset);
                const std::ptrdiff_t c0 = (cc.lower - in.gridLower[1]) * in.cellColumnStride;
                const std::ptrdiff_t c1 = (cc.upper - in.gridLower[1]) * in.cellColumnStride;
                if (!logs.holds(c0, c1, block)) {
                    double a[4][2];
                    lookupCellSplits(cellRow0[c0], in.modeLists, block, a[0][0], a[0][1]);
                    lookupCellSplits(cellRow0[c1], in.modeLists, block, a[1][0], a[1][1]);
                    lookupCellSplits(cellRow1[c0], in.modeLists, block, a[2][0], a[2][1]);
                    lookupCellSplits(cellRow1[c1], in.modeLists, block, a[3][0], a[3][1]);
                    logs.keep(c0, c1, block, a);
                }
                const auto& l = logs.values;
                auto& value = out[dj * in.blockColumnStride];
                for (int n = 0; n < 2; ++n)
                    value[n] = static_cast<float>(-0.5 * bilinearBlend(w0, w1, l[0][n], l[1][n], l[2][n], l[3][n]));
            }
        }
        band = nextGradientBand(*state);
    }
}

template struct GradientUpdater<kHistogramPlanes, 0>;

namespace {

// What the gradient workers read: the feature image, the cell histograms with their mode
// lists and the cell coordinates of every row and column, and the block plane they write.
GradientInputs gradientInputs(const AnalysisState& state, const IntBox& grid, BlockValues& blocks)
{
    const IntBox& image = state.imageBox;
    const int s = state.params.resolution;
    GradientInputs in;
    in.imageBox = image;
    in.features = state.featureImage.data();
    in.featureRowStride = state.featureImage.stride(0);
    in.featureColumnStride = state.featureImage.stride(1);
    in.cells = state.cellHistograms.data();
    in.cellRowStride = state.cellHistograms.stride(0);
    in.cellColumnStride = state.cellHistograms.stride(1);
    in.gridLower = grid.lower;
    in.modeLists = state.modeLists.data();
    in.rowCells = cellCoordinates(image.lower[0], image.upper[0], s, grid.lower[0], grid.upper[0]);
    in.columnCells = cellCoordinates(image.lower[1], image.upper[1], s, grid.lower[1], grid.upper[1]);
    in.centreOffset = 0.5f / static_cast<float>(s);
    in.blocks = blocks.data();
    in.blockRowStride = blocks.stride(0);
    in.blockColumnStride = blocks.stride(1);
    return in;
}

// Rows per band of the passes after the gradient workers (scale, bytes, 2 x 2 extremes).
constexpr int kTailBandRows = 64;

struct ExtremeValues {
    float min1 = std::numeric_limits<float>::infinity();
    float max0 = -std::numeric_limits<float>::infinity();
};

// The least finite valley value and the greatest finite peak value of the blocks. The
// minimum and maximum of floats are exact, so the bands' extremes combine to the one-pass
// ones in any order.
ExtremeValues blockExtremes(const BlockValues& blocks, const IntBox& blockBox, ProgressRange range)
{
    const Rows<const blitz::TinyVector<float, 2>> rows = rowsOf(blocks);
    const RowBands bands(blockBox, kTailBandRows);
    std::vector<ExtremeValues> perBand(static_cast<std::size_t>(bands.count));
    runRowBands(blockBox, kTailBandRows, [&](int first, int last, int band) {
        ExtremeValues e;
        for (int i = first; i <= last; ++i) {
            const blitz::TinyVector<float, 2>* b = rows.row(i - blockBox.lower[0]);
            for (int j = 0; j < rows.width; ++j) {
                if (std::isfinite(b[j][1]))
                    e.min1 = std::min(e.min1, b[j][1]);
                if (std::isfinite(b[j][0]))
                    e.max0 = std::max(e.max0, b[j][0]);
            }
        }
        perBand[static_cast<std::size_t>(band)] = e;
    }, range);
    ExtremeValues all;
    for (const ExtremeValues& e : perBand) {
        all.min1 = std::min(all.min1, e.min1);
        all.max0 = std::max(all.max0, e.max0);
    }
    return all;
}

// Maps the block values to the edge bytes 0 and 1 over the block box, setting edgeScale.
// Non-finite values (a zero count made a reciprocal infinite) take no part in the scale;
// their bytes saturate.
void scaleBlocksToBytes(AnalysisState& state, const BlockValues& blocks, const IntBox& blockBox, ProgressRange range)
{
    ExtremeValues e = blockExtremes(blocks, blockBox, range.split(0.5f));
    float& min1 = e.min1;
    float& max0 = e.max0;
    if (!std::isfinite(min1) || !std::isfinite(max0))
        min1 = max0 = std::isfinite(min1) ? min1 : (std::isfinite(max0) ? max0 : 0.0f);
    state.edgeScale = max0 == min1 ? 1.0f : 255.99f / (max0 - min1);
    const float scale = state.edgeScale;
    const float low = min1;
    const Rows<const blitz::TinyVector<float, 2>> in = rowsOf(blocks);
    blitz::Array<EdgePixel, 2> blockEdges = viewOverBox(state.edgeView, blockBox);
    const Rows<EdgePixel> out = rowsOf(blockEdges);
    runRowBands(blockBox, kTailBandRows, [&](int first, int last, int) {
        for (int i = first; i <= last; ++i) {
            const blitz::TinyVector<float, 2>* b = in.row(i - blockBox.lower[0]);
            EdgePixel* o = out.row(i - blockBox.lower[0]);
            for (int j = 0; j < in.width; ++j) {
                o[j][0] = detail::saturatingTrunc<std::uint8_t>((b[j][0] - low) * scale + 0.005f);
                o[j][1] = detail::saturatingTrunc<std::uint8_t>((b[j][1] - low) * scale + 0.005f);
            }
        }
    }, range.split(1.0f));
}

// One band of the 2 x 2 extremes, in place: row i of the band takes rows i - 1 and i, from
// the last row up and, within a row, from the last column back, so every value read is
// still the block's own; the row above the band comes from `above`, saved before any band
// ran. Columns 1 .. width - 1 of the rows are written.
void spreadBand(const Rows<EdgePixel>& edges, const EdgePixel* above, int first, int last)
{
    for (int i = last; i >= first; --i) {
        EdgePixel* row = edges.row(i);
        const EdgePixel* up = i == first ? above : edges.row(i - 1);
        for (int j = edges.width - 1; j >= 1; --j) {
            const std::uint8_t peak = std::max(std::max(up[j - 1][0], up[j][0]), std::max(row[j - 1][0], row[j][0]));
            const std::uint8_t valley = std::min(std::min(up[j - 1][1], up[j][1]), std::min(row[j - 1][1], row[j][1]));
            row[j][0] = peak;
            row[j][1] = valley;
        }
    }
}

// Pixel (i, j) takes the extreme of the blocks (i - 1 .. i, j - 1 .. j): the maximum of the
// peaks, the minimum of the valleys; the frame repeats the edges.
void spreadBlocksToPixels(AnalysisState& state, const IntBox& blockBox, ProgressRange& range)
{
    // The box of pixels with all four blocks: what the two running filters of window 2
    // along each index leave valid.
    const IntBox valid(pointPlusScalar(blockBox.lower, 1), blockBox.upper);
    if (isBoxEmpty(valid)) {
        fillEdgeImage(state);
        return;
    }
    // Row 0 of `edges` is the block row above the valid box, column 0 the block column left of it.
    blitz::Array<EdgePixel, 2> blockEdges = viewOverBox(state.edgeView, blockBox);
    const Rows<EdgePixel> edges = rowsOf(blockEdges);
    const RowBands bands(valid, kTailBandRows);
    std::vector<EdgePixel> aboveRows(static_cast<std::size_t>(bands.count) * static_cast<std::size_t>(edges.width));
    for (int b = 0; b < bands.count; ++b) {
        const EdgePixel* source = edges.row(bands.first(b) - 1 - blockBox.lower[0]);
        std::copy(source, source + edges.width, aboveRows.begin() + std::ptrdiff_t(b) * edges.width);
    }
    runRowBands(valid, kTailBandRows, [&](int first, int last, int band) {
        spreadBand(edges, aboveRows.data() + std::ptrdiff_t(band) * edges.width, first - blockBox.lower[0],
                   last - blockBox.lower[0]);
    });
    range.progress(0.9f);
    blitz::Array<std::uint8_t, 2> peaks = state.edgeImage.extractComponent(std::uint8_t(), 0, 3);
    blitz::Array<std::uint8_t, 2> valleys = state.edgeImage.extractComponent(std::uint8_t(), 1, 3);
    extendBoxEdges(peaks, valid);
    extendBoxEdges(valleys, valid);
}

} // namespace

bool runGradientUpdaters(AnalysisState& state, bool force, ProgressRange range)
{
    const IntBox& image = state.imageBox;
    const IntBox frame(pointMinusScalar(image.lower, 2), pointPlusScalar(image.upper, 2));
    resizeArrayToBox(isBoxEmpty(image) ? IntBox() : frame, state.edgeImage);
    state.edgeView.reference(isBoxEmpty(image) ? state.edgeImage : viewOverBox(state.edgeImage, image));
    // A component view of an empty array would offset Blitz++'s null data pointer.
    if (isBoxEmpty(image))
        state.edgeWidthView.free();
    else
        state.edgeWidthView.reference(state.edgeView.extractComponent(std::uint8_t(), 2, 3));
    if (!force)
        return false;

    range.progress(0.1f, range.target() != nullptr
                             ? checkpointMessage(kSegmentationSource, kArrayCreationLine, "After array creation")
                             : std::string());
    const int rows = image.upper[0] - image.lower[0] + 1;
    const int columns = image.upper[1] - image.lower[1] + 1;
    if (isBoxEmpty(image) || rows < 2 || columns < 2) {
        state.edgeScale = 1.0f;
        fillEdgeImage(state);
        return true;
    }
    const int s = state.params.resolution;
    if (s < 1)
        throw std::invalid_argument("histogram cell size below 1");
    if (!boxEquals(arrayDomain(state.featureImage), image))
        throw std::invalid_argument("feature image does not cover the image box");
    const IntBox grid = arrayDomain(state.cellHistograms);
    if (!boxEquals(grid, boxDivide(image, s)))
        throw std::invalid_argument("cell histograms do not match the image box");
    checkModeLists(state);

    const IntBox blockBox(image.lower, pointMinusScalar(image.upper, 1));
    BlockValues blocks;
    resizeArrayToBox(blockBox, blocks);
    const GradientInputs in = gradientInputs(state, grid, blocks);

    GradientPool& pool = state.gradientPool;
    pool.first = pool.next = image.lower[0];
    pool.last = image.upper[0];
    pool.columnFirst = image.lower[1];
    pool.columnLast = image.upper[1];
    pool.range = range.split(0.4f);
    pool.queue.reset(-1);
    pool.queue.run(processorCount(), [&](int) {
        return GradientUpdater<kHistogramPlanes, 0>{&state, &in, nextGradientBand(state)};
    });

    scaleBlocksToBytes(state, blocks, blockBox, range.split(0.8f));
    spreadBlocksToPixels(state, blockBox, range);
    return true;
}

} // namespace sorvane::classification

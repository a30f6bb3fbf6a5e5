/*
 * Turns the best histogram splits of the cells into an edge-width byte per pixel. cellEdgeWidth
 * gives a cell its width within the bounds of edgeWidthLimits; estimateEdgeWidths blends these
 * widths between neighbouring cells, divides them into chamfer units, has the chamfer scans limit
 * their slope and writes the rounded result to channel 2 of the edge image. The order of the
 * passes matters, since each reads what the one before it wrote. The edge image and cell
 * histograms in AnalysisState must already fit the image box and its cell grid.
 */
#include "segmentation/EdgeWidths.h"

#include "classification/AnalysisState.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "pool/BandRuns.h"
#include "pool/RowBands.h"
#include "segmentation/ChamferBands.h"
#include "segmentation/GradientUpdaters.h"
#include "variables/VariableBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sorvane::classification {

namespace {

// Chamfer units per step of the stored byte: a width of 1449 gives 1449 / 145.54 + 0.5 = 10.46,
// stored as 10.
constexpr float kWidthUnit = 145.54f;
// Rows per band of the pool runs (cells: cell rows).
constexpr int kWidthBandRows = 128;
constexpr int kCellBandRows = 16;

std::int32_t saturate32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The lowest and highest width of a band.
struct WidthSpan {
    // The inverted start lets the first width replace both ends.
    std::int32_t lowest = INT32_MAX;
    std::int32_t highest = INT32_MIN;
};

// The bands of the slope limit: at least four times the rows a band rescans, so that the
// rescans cost at most a quarter more than one scan.
int chamferBandRows(int contextRows)
{
    // A context of 20 rows keeps bands of 128; one of 100 rows makes them 400.
    return static_cast<int>(std::max<std::int64_t>(kWidthBandRows, 4 * std::int64_t{contextRows}));
}

} // namespace

EdgeWidthLimits edgeWidthLimits(int resolution, int overlap, int inFocusEdgeWidth)
{
    EdgeWidthLimits l;
    // A window below one pixel (a negative overlap) would divide by zero further on.
    l.window = std::max<std::int64_t>(1, std::int64_t{resolution} * (2 * std::int64_t{overlap} + 1));
    // window is 64 bits wide, so the product is too. Resolution 10, overlap 1 and inFocusEdgeWidth
    // 10 give window 30, lower 307200 and upper 1228800.
    const std::int64_t lower = inFocusEdgeWidth * l.window * 1024;
    l.lower = saturate32(lower);
    // From inFocusEdgeWidth 64 on, the window term is the smaller one (4 * 64 * 1024 exceeds
    // 261120); above 255, lower passes upper.
    l.upper = saturate32(std::min(l.window * 261120, 4 * std::int64_t{l.lower}));
    return l;
}

std::int32_t cellEdgeWidth(const CellHistogramSet& cell, const ModeList* modeLists, const EdgeWidthLimits& limits)
{
    std::int64_t t = 0;
    double f = 0.0;
    for (int k = 0; k < kHistogramPlanes; ++k) {
        const Histogram1D& h = cell[static_cast<std::size_t>(k)];
        if (h.bestSplit == -1)
            continue;
        const HistogramMode& b = modeLists[k][static_cast<std::size_t>(h.bestSplit)];
        // The span is scaled by 2^shift before squaring: span 3 at shift 2 counts as 12 and adds 9
        // << 4 = 144.
        t += (std::int64_t{b.peakSpan} * b.peakSpan) << (2 * h.shift);
        // A zero count makes f infinite and the ratio 0, so the cell ends at the lower limit
        // unless upper is smaller.
        const double v = b.valleyCount;
        f += 1.0 / (v * v);
    }
    // Also covers a cell without any best split, where the division would be 0 / 0.
    if (t == 0)
        return limits.upper;
    const float ratio = static_cast<float>(static_cast<double>(t) / f);
    // With a single split plane this is the scaled span times valleyCount: 144 / (1 / 100^2) has
    // the root 1200 = 12 * 100.
    const std::int32_t w = detail::saturatingTrunc<std::int32_t>(std::sqrt(ratio));
    return std::min(std::max(w, limits.lower), limits.upper);
}

bool estimateEdgeWidths(AnalysisState& state, bool force, ProgressRange range)
{
    if (!force && state.params.inFocusEdgeWidth == state.segmentationSnapshot.inFocusEdgeWidth)
        return false;
    const IntBox& image = state.imageBox;
    // Nothing to estimate; a component view of the empty edge image would offset Blitz++'s
    // null data pointer.
    if (isBoxEmpty(image)) {
        state.edgeWidthView.free();
        return true;
    }
    blitz::Array<std::uint8_t, 2> widthChannel = state.edgeImage.extractComponent(std::uint8_t(), 2, 3);
    if (!boxEquals(arrayDomain(state.edgeView), image))
        throw std::invalid_argument("edge image does not cover the image box");
    const int s = state.params.resolution;
    const IntBox grid = arrayDomain(state.cellHistograms);
    // s is tested first, so boxDivide is not reached with a zero divisor.
    if (s < 1 || !boxEquals(grid, boxDivide(image, s)))
        throw std::invalid_argument("cell histograms do not match the image box");
    const EdgeWidthLimits limits = edgeWidthLimits(s, state.params.overlap, state.params.inFocusEdgeWidth);

    blitz::Array<std::int32_t, 2> cellWidths;
    resizeArrayToBox(grid, cellWidths);
    {
        const Rows<std::int32_t> out = rowsOf(cellWidths);
        runRowBands(grid, kCellBandRows, [&](int first, int last, int) {
            for (int f = first; f <= last; ++f) {
                std::int32_t* row = out.row(f - grid.lower[0]);
                for (int g = grid.lower[1]; g <= grid.upper[1]; ++g)
                    row[g - grid.lower[1]] = cellEdgeWidth(state.cellHistograms(f, g), state.modeLists.data(), limits);
            }
        }, range.split(0.1f));
    }

    blitz::Array<std::int32_t, 2> w;
    resizeArrayToBox(IntBox(pointMinusScalar(image.lower, 1), pointPlusScalar(image.upper, 1)), w);
    const float invS = 1.0f / static_cast<float>(s);
    // The column coordinates are the same for each row, so they are found once. At cell size 10,
    // pixel 12 lies between cells 0 and 1 with weight 0.25.
    std::vector<CellCoordinate> columns;
    columns.reserve(static_cast<std::size_t>(image.upper[1] - image.lower[1] + 1));
    for (int j = image.lower[1]; j <= image.upper[1]; ++j)
        columns.push_back(cellCoordinate(j, invS, grid.lower[1], grid.upper[1]));
    // The blended widths in the unit the chamfer costs use.
    const std::int32_t k = std::max<std::int32_t>(
        1, detail::saturatingTrunc<std::int32_t>(std::ceil(static_cast<float>(limits.window * 1024) * 0.0068709636f)));
    // A view into w, not a copy: the blend writes through it, and after the scans it shows the
    // limited widths.
    blitz::Array<std::int32_t, 2> widths = viewOverBox(w, image);
    const Rows<std::int32_t> blended = rowsOf(widths);
    const Rows<const std::int32_t> cells = rowsOf(std::as_const(cellWidths));
    // One slot per band, so the workers need no lock; box and band height must match those of the
    // run below.
    std::vector<WidthSpan> spans(static_cast<std::size_t>(RowBands(image, kWidthBandRows).count));
    runRowBands(image, kWidthBandRows, [&](int first, int last, int band) {
        WidthSpan& span = spans[static_cast<std::size_t>(band)];
        for (int i = first; i <= last; ++i) {
            const CellCoordinate rc = cellCoordinate(i, invS, grid.lower[0], grid.upper[0]);
            const std::int32_t* row0 = cells.row(rc.lower - grid.lower[0]);
            const std::int32_t* row1 = cells.row(rc.upper - grid.lower[0]);
            std::int32_t* out = blended.row(i - image.lower[0]);
            for (std::size_t n = 0; n < columns.size(); ++n) {
                const CellCoordinate& cc = columns[n];
                const int a = cc.lower - grid.lower[1];
                const int b = cc.upper - grid.lower[1];
                // For window 30, k is ceil(211.08) = 212, so a cell width of 307200 becomes 1449.
                out[n] = detail::saturatingTrunc<std::int32_t>(
                             bilinearBlend(rc.weight, cc.weight, row0[a], row0[b], row1[a], row1[b])) / k;
                span.lowest = std::min(span.lowest, out[n]);
                span.highest = std::max(span.highest, out[n]);
            }
        }
    }, range.split(0.5f));   // reported band by band: at 48 MP the pass takes a third of a second
    // The margin copies border widths, so the image box's span is the frame's.
    extendBoxEdges(w, image);
    WidthSpan all;
    for (const WidthSpan& span : spans) {
        all.lowest = std::min(all.lowest, span.lowest);
        all.highest = std::max(all.highest, span.highest);
    }
    // Needs the span of the widths before the scans change them. From 1449 to 5796 it is 4347, and
    // 4347 / 70 makes about 62 context rows.
    const int context = chamferContextRows(all.lowest, all.highest);
    chamferInBands(w, image, chamferBandRows(context), context, range.split(1.0f));

    state.edgeWidthView.reference(viewOverBox(widthChannel, image));
    const Rows<const std::int32_t> in = rowsOf(std::as_const(widths));
    const Rows<EdgePixel> edges = rowsOf(state.edgeView);
    // This run reports no progress, so a cancel can only come before channel 2 is touched. Bytes 0
    // and 1 of the pixels stay as they are.
    runRowBands(image, kWidthBandRows, [&](int first, int last, int) {
        for (int i = first; i <= last; ++i) {
            const std::int32_t* from = in.row(i - image.lower[0]);
            EdgePixel* to = edges.row(i - image.lower[0]);
            for (int j = 0; j < in.width; ++j)
                to[j][2] = detail::saturatingTrunc<std::uint8_t>(0.5f + static_cast<float>(from[j]) / kWidthUnit);
        }
    });
    // Must follow the run above, because the frame repeats the finished border bytes.
    extendBoxEdges(widthChannel, image);
    return true;
}

} // namespace sorvane::classification

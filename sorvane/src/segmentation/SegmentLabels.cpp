#include "segmentation/SegmentLabels.h"

#include "classification/AnalysisState.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "pool/BandRuns.h"
#include "pool/RowBands.h"
#include "segmentation/PixelFlood.h"
#include "variables/VariableBase.h"
#include "watershed/LabelAllocator.h"
#include "watershed/SeedList.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <cmath>
#include <stdexcept>

namespace sorvane::classification {

namespace {

constexpr int kFillBandRows = 128;
constexpr int kSeedBandRows = 128;

// Calls f(n) for the unlabelled pixels of rows first .. last of the image box, in storage order.
template <class F>
void forEachUnlabelled(const std::int32_t* labels, std::ptrdiff_t rowStride, const IntBox& inner, int first, int last,
                       F&& f)
{
    for (int i = first; i <= last; ++i)
        for (int j = inner.lower[1]; j <= inner.upper[1]; ++j) {
            const auto n = static_cast<std::uint32_t>(i * rowStride + j);
            if (labels[n] == -1)
                f(n);
        }
}

// The unlabelled pixels of the image box (in frame rows and columns from 0) by decreasing
// value, equal values in storage order: a counting sort, with the counting and the placing
// in bands of rows on the pool (each band's pixels of one value follow the bands above's).
// range gets the two passes' reports.
SeedList<std::uint32_t> seedsByValue(const std::int32_t* labels, const std::uint8_t* values, std::ptrdiff_t rowStride,
                                     const IntBox& inner, ProgressRange range)
{
    const RowBands bands(inner, kSeedBandRows);
    std::vector<std::array<std::size_t, 256>> place(static_cast<std::size_t>(bands.count));
    runRowBands(inner, kSeedBandRows, [&](int first, int last, int band) {
        std::array<std::size_t, 256>& counts = place[static_cast<std::size_t>(band)];
        counts.fill(0);
        forEachUnlabelled(labels, rowStride, inner, first, last, [&](std::uint32_t n) { ++counts[values[n]]; });
    }, range.split(0.5f));
    std::size_t next = 0;
    for (int v = 255; v >= 0; --v)
        for (std::array<std::size_t, 256>& counts : place)
            next += std::exchange(counts[static_cast<std::size_t>(v)], next);
    SeedList<std::uint32_t> seeds(next);   // every element is written by the placing below
    runRowBands(inner, kSeedBandRows, [&](int first, int last, int band) {
        std::array<std::size_t, 256>& at = place[static_cast<std::size_t>(band)];
        forEachUnlabelled(labels, rowStride, inner, first, last,
                          [&](std::uint32_t n) { seeds[at[values[n]]++] = n; });
    }, range.split(1.0f));
    return seeds;
}

} // namespace

int segmentTolerance(float imageTol, float edgeScale)
{
    const double n = std::log(static_cast<double>(imageTol)) * static_cast<double>(edgeScale);
    return std::clamp(detail::saturatingTrunc<int>(n), 0, 255);
}

bool buildSegmentLabels(AnalysisState& state, bool force, ProgressRange range)
{
    const ClassificationParameters& p = state.params;
    const ParameterSnapshot& snap = state.segmentationSnapshot;
    if (!force && p.imageTol == snap.imageTol && p.inFocusEdgeWidth == snap.inFocusEdgeWidth)
        return false;
    if (!(p.imageTol > 1.0f)) {
        state.segmentLabelFrame.free();
        state.segmentLabels.free();
        state.segmentCount = -1;
        return true;
    }
    const IntBox& image = state.imageBox;
    if (isBoxEmpty(image)) {   // nothing to label, not even a margin
        state.segmentLabelFrame.free();
        state.segmentLabels.free();
        state.segmentCount = 0;
        return true;
    }
    const IntBox frame(pointMinusScalar(image.lower, 2), pointPlusScalar(image.upper, 2));
    if (!boxEquals(arrayDomain(state.edgeImage), frame))
        throw std::invalid_argument("edge image does not cover the image box");
    if (state.edgeImage.numElements() > std::int64_t{UINT32_MAX})
        throw std::invalid_argument("image too large for 32-bit pixel offsets");

    // Both frames are fresh contiguous arrays of the same extents (resizeArrayToBox), so one
    // row stride serves both; offsets count from the frame's first element.
    resizeArrayToBox(frame, state.segmentLabelFrame);
    state.segmentLabels.reference(viewOverBox(state.segmentLabelFrame, image));
    const std::ptrdiff_t rowStride = state.segmentLabelFrame.stride(0);
    if (state.edgeImage.stride(0) != rowStride || state.edgeImage.stride(1) != 1
        || state.segmentLabelFrame.stride(1) != 1)
        throw std::logic_error("edge image and label frame layouts differ");
    std::int32_t* labels = state.segmentLabelFrame.data();
    const EdgePixel* edges = state.edgeImage.data();
    // The flood reads the valley strengths of each pixel's 8 neighbours: one byte a pixel
    // packs three times as many of them into each cache line as the 3-byte edge pixels.
    std::vector<std::uint8_t, UnsetOnResize<std::uint8_t>> strengths(static_cast<std::size_t>(state.edgeImage.numElements()));
    // The outer ring too holds -1 rather than whatever fresh storage held, so nothing that
    // reads the frame before the clean-up meets indeterminate labels. In bands on the pool,
    // with reports: both arrays are fresh storage, and their first touch is most of the cost.
    runRowBands(frame, kFillBandRows, [&](int first, int last, int) {
        const auto begin = static_cast<std::size_t>(first - frame.lower[0]) * static_cast<std::size_t>(rowStride);
        const auto end = static_cast<std::size_t>(last + 1 - frame.lower[0]) * static_cast<std::size_t>(rowStride);
        std::fill(labels + begin, labels + end, -1);
        for (std::size_t n = begin; n < end; ++n)
            strengths[n] = edges[n][1];
    }, range.split(0.01f));
    const IntBox ring(pointMinusScalar(image.lower, 1), pointPlusScalar(image.upper, 1));
    blitz::Array<std::int32_t, 2> inside = viewOverBox(state.segmentLabelFrame, ring);
    LabelAllocator allocator{2147483646, 0};
    fillOutsideBox(inside, image, allocator.allocate());

    const IntBox local(image.lower[0] - frame.lower[0], image.lower[1] - frame.lower[1],
                       image.upper[0] - frame.lower[0], image.upper[1] - frame.lower[1]);
    const PixelFloodGrid grid{labels, strengths.data(), 1, rowStride, segmentTolerance(p.imageTol, state.edgeScale)};
    const SeedList<std::uint32_t> seeds = seedsByValue(labels, strengths.data(), rowStride, local, range.split(0.02f));
    floodPixelLabels(grid, seeds, allocator, range.split(1.0f));
    state.segmentCount = allocator.count;
    return true;
}

} // namespace sorvane::classification

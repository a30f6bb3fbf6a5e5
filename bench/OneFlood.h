#pragma once
// The one flood of the whole image box (what the analysis does below two million pixels),
// from the edge image a banded analysis left, for the benchmarks that compare the two floods.

#include "classification/ClassificationState.h"
#include "segmentation/PixelFlood.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"

#include <blitz/array.h>

#include <array>
#include <cstdint>
#include <vector>

namespace benchprep {

struct FloodedFrame {
    blitz::Array<std::int32_t, 2> frame;   // the layout of the state's segmentLabelFrame
    int count = 0;                         // labels after the clean-up
};

/// The one flood of the whole box on a copy of the state's segment label frame, whose ring
/// must be labelled 0 (as buildSegmentLabels leaves it), then the clean-up.
inline FloodedFrame oneFloodFrame(const sorvane::ClassificationState& st)
{
    using namespace sorvane;
    FloodedFrame out{st.segmentLabelFrame.copy(), 0};
    blitz::Array<std::int32_t, 2>& frame = out.frame;
    const IntBox& box = st.imageBox;
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j)
            frame(i, j) = -1;
    std::vector<std::uint8_t> strengths(static_cast<std::size_t>(frame.numElements()));
    for (std::size_t n = 0; n < strengths.size(); ++n)
        strengths[n] = st.edgeImage.data()[n][1];
    std::array<std::vector<std::uint32_t>, 256> byValue;
    const std::ptrdiff_t stride = frame.stride(0);
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j) {
            const auto n = static_cast<std::uint32_t>(&frame(i, j) - frame.data());
            byValue[strengths[n]].push_back(n);
        }
    SeedList<std::uint32_t> seeds;
    for (int v = 255; v >= 0; --v)
        seeds.insert(seeds.end(), byValue[std::size_t(v)].begin(), byValue[std::size_t(v)].end());
    LabelAllocator allocator{2147483646, 1};   // label 0 is the ring's
    const classification::PixelFloodGrid grid{frame.data(), strengths.data(), 1, stride,
                                              classification::segmentTolerance(st.params.imageTol, st.edgeScale)};
    classification::floodPixelLabels(grid, seeds, allocator, ProgressRange());
    out.count = allocator.count;
    cleanSegmentLabels(st.params.imageTol, box, frame, out.count);
    return out;
}

} // namespace benchprep

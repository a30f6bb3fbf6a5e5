#pragma once
// One mode of one cell histogram, as the mode lists of the segmentation phase hold it.

#include "core/HugePages.h"
#include "morphology/Histogram1D.h"

#include <cstdint>
#include <vector>

namespace sorvane::classification {

struct HistogramMode {
    std::int32_t peakBin = 0;      ///< bin of the mode's highest count
    std::int32_t peakCount = 0;    ///< the count at peakBin
    std::int32_t sideCount = 0;    ///< lower of the two dominant peaks around the valley ending this mode
    std::int32_t peakSpan = 0;     ///< right dominant peakBin minus left dominant peakBin
    std::int32_t valleyCount = 0;  ///< count at valleyBin; 0 when the mode has no valley
    std::int32_t valleyBin = -1;   ///< lowest bin before the next mode; 256 for a histogram's last mode
    const Histogram1D* histogram = nullptr;
};

/// The modes of every cell histogram of one feature plane; a histogram's own modes are
/// [firstMode, endMode). Record 0 is the sentinel over the state's empty histogram. A camera
/// photo's list is megabytes long, sized once from a count of its modes.
using ModeList = std::vector<HistogramMode, HugePageAllocator<HistogramMode>>;

} // namespace sorvane::classification

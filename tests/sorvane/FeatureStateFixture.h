#pragma once
// An analysis state whose feature image is given by a function, for the tests of the phases
// that read the feature image (histogram updaters, segmentation).

#include "classification/ClassificationState.h"
#include "geometry/Boxes.h"
#include "image/PixelViews.h"

#include <blitz/array.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace sorvane::fixtures {

/// A state over source (resized to rows x columns, based at base; its pixels are not read)
/// whose feature image holds value(k, i, j) in plane k at (i, j).
inline std::unique_ptr<ClassificationState> featureState(blitz::Array<Rgba8::Pixel, 2>& source, int rows, int columns,
                                                         IntPoint base,
                                                         const std::function<int(int, int, int)>& value)
{
    source.resize(rows, columns);
    source.reindexSelf(base);
    auto state = std::make_unique<ClassificationState>(nullptr, 1, source);
    FeatureImage image(rows, columns);
    image.reindexSelf(base);
    for (int i = base[0]; i < base[0] + rows; ++i)
        for (int j = base[1]; j < base[1] + columns; ++j)
            for (int k = 0; k < 6; ++k)
                image(i, j)[k] = static_cast<std::uint8_t>(value(k, i, j));
    resetParameterSnapshots(*state, image);
    return state;
}

} // namespace sorvane::fixtures

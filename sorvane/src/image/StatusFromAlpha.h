#pragma once
// The first status of every pixel: Unassigned (1) where the client's pixel is fully
// opaque, outside the work area (0) everywhere else, partly transparent pixels included.

#include "image/PixelViews.h"

#include <cstdint>

namespace sorvane {

template <class Px>
void statusFromAlpha(Rows<const typename Px::Pixel> in, Rows<std::uint8_t> out)
{
    for (int y = 0; y < out.height; ++y) {
        const auto* src = in.row(y);
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x)
            dst[x] = src[x][Px::alpha] == Px::opaque;
    }
}

/// For an image with no alpha to read: every pixel is in the work area.
inline void statusAllUnassigned(Rows<std::uint8_t> out)
{
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x)
            dst[x] = 1;
    }
}

} // namespace sorvane

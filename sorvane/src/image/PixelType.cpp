/*
 * Reads a pixel's byte size from a table indexed by the type value itself, so entry order matters.
 */
#include "image/PixelType.h"

#include <array>

namespace sorvane {
namespace {
constexpr std::array<int, 4> kBytesPerPixel{1, 4, 8, 8};
}

int pixelTypeBytes(int pixelType)
{
    if (pixelType < 0 || pixelType >= static_cast<int>(kBytesPerPixel.size()))
        return 0;
    return kBytesPerPixel[static_cast<std::size_t>(pixelType)];
}

} // namespace sorvane

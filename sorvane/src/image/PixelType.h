#pragma once
// The pixel types of the buffers the engine reads and writes.

#include <cstdint>

/// Values of SvImage::pixelType.
namespace SvPixelType {
enum : int {
    Status = 0,      ///< one status byte per pixel
    Rgba8 = 1,       ///< four 8-bit channels, alpha last
    Rgba16 = 2,      ///< four 16-bit channels, alpha last
    Rgba32768 = 3,   ///< four 16-bit channels in 0..32768, alpha last
};
}

namespace sorvane {

/// Bytes per pixel of a type; 0 for a type outside 0..3.
int pixelTypeBytes(int pixelType);

/// True for the three RGBA types.
inline bool isColourType(int pixelType) { return pixelType >= SvPixelType::Rgba8 && pixelType <= SvPixelType::Rgba32768; }

} // namespace sorvane

#pragma once
// The pixel types of the buffers the engine reads and writes.

#include <cstdint>

#include "Sorvane.h" // SvPixelType

namespace sorvane {

/// Bytes per pixel of a type; 0 for a type outside 0..3.
int pixelTypeBytes(int pixelType);

/// True for the three RGBA types.
inline bool isColourType(int pixelType) { return pixelType >= SvPixelType::Rgba8 && pixelType <= SvPixelType::Rgba32768; }

} // namespace sorvane

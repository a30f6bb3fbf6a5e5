#pragma once
// The largest image a file may bring in: headers may claim any size, and larger images are
// refused before their memory is taken.

#include <climits>
#include <cstdint>

inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

/// Whether an image of width x height pixels may be read.
inline bool acceptableImageSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= INT_MAX / 8 && height <= INT_MAX && width * height <= kMaxImagePixels;
}

#pragma once
// The 48 MP photograph of the benchmarks: the 12 MP mosaic set two by two (8480 x 5664), so
// its content is the 12 MP photograph's four times over and a phase whose cost follows the
// pixels takes four times as long on it.

#include "support/Photos.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

namespace benchphotos {

/// The 12 MP standard photograph set two by two; nullopt when it is not installed.
inline std::optional<tessaro::testsupport::Photo> photoTwoByTwo()
{
    using tessaro::testsupport::Photo;
    const std::optional<Photo> tile = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Large);
    if (!tile)
        return std::nullopt;
    Photo p;
    p.width = 2 * tile->width;
    p.height = 2 * tile->height;
    p.rgba.resize(std::size_t(p.width) * std::size_t(p.height) * 4);
    const std::size_t tileRow = std::size_t(tile->rowBytes());
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < tile->height; ++y)
            std::memcpy(p.rgba.data() + (std::size_t((k / 2) * tile->height + y) * p.width + (k % 2) * tile->width) * 4,
                        tile->rgba.data() + std::size_t(y) * tileRow, tileRow);
    return p;
}

/// The size number of the mosaic, after the standard photographs' sizes.
inline constexpr int kMosaicSize = 3;

/// The standard photograph of a size number, or the mosaic; nullopt when not installed.
inline std::optional<tessaro::testsupport::Photo> photoOfSize(int size)
{
    return size == kMosaicSize ? photoTwoByTwo()
                               : tessaro::testsupport::loadStandardPhoto(static_cast<tessaro::testsupport::PhotoSize>(size));
}

/// photoOfSize made once per program and kept: the benchmarks of one program share it.
inline const std::optional<tessaro::testsupport::Photo>& cachedPhotoOfSize(int size)
{
    static std::array<std::optional<std::optional<tessaro::testsupport::Photo>>, kMosaicSize + 1> cache;
    auto& slot = cache[static_cast<std::size_t>(size)];
    if (!slot)
        slot = photoOfSize(size);
    return *slot;
}

inline const char* sizeName(int size)
{
    return size == kMosaicSize ? "48 MP (12 MP two by two)"
                               : tessaro::testsupport::photoSizeName(static_cast<tessaro::testsupport::PhotoSize>(size));
}

} // namespace benchphotos

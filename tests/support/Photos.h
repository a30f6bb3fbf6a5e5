#pragma once
// Real photographs for tests and benchmarks, from Debian's plasma-workspace-wallpapers
// package (scripts/setup installs it). Synthetic images miss what breaks segmentation and
// matting in practice: noise, JPEG blocks, soft focus, textures at every scale.

#include "support/Sanitizers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::testsupport {

/// Interleaved 8-bit RGBA, alpha 255, rows packed (rowBytes = 4 * width).
struct Photo {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    int rowBytes() const { return 4 * width; }
    std::uint8_t* data() { return rgba.data(); }
    const std::uint8_t* data() const { return rgba.data(); }
};

/// True in the sanitizer and Debug builds, which run about ten times slower: real-photo
/// checks there take a centre cut and skip the larger photographs.
#if TESSARO_ADDRESS_SANITIZER || !defined(NDEBUG)
inline constexpr bool kSlowBuild = true;
#else
inline constexpr bool kSlowBuild = false;
#endif

/// The three sizes the benchmarks and real-photo checks use: about 0.75, 4 and 12 megapixels.
enum class PhotoSize { Small, Medium, Large };

/// Where the photograph called `name` (a wallpaper folder name, e.g. "Autumn") lies; empty
/// when it is not installed.
std::string photoPath(std::string_view name);

/// Photographs (wallpaper names) that are real photos rather than drawings, in a fixed order;
/// the matting composites take their backgrounds from these.
const std::vector<std::string>& photoNames();

/// Decodes a photograph and cuts its centre to width x height (0 keeps the whole axis; a
/// size larger than the photo keeps the whole axis too). nullopt when the file is missing or
/// does not decode.
std::optional<Photo> loadPhoto(std::string_view name, int width = 0, int height = 0);

/// Small: "ColorfulCups" cut to 1060 x 708; Medium: "EveningGlow", 2560 x 1600; Large:
/// 4240 x 2832, four photographs cut to 2120 x 1416 and set two by two (the package holds
/// no larger photograph).
std::optional<Photo> loadStandardPhoto(PhotoSize size);

/// Human-readable name of a standard size, e.g. "0.75 MP".
const char* photoSizeName(PhotoSize size);

/// What a test or benchmark says when it skips for want of the photographs.
inline constexpr const char* kPhotoNotInstalled =
    "photograph not installed (scripts/setup installs plasma-workspace-wallpapers)";

/// Writes 8-bit RGBA rows as a PNG file. False when the file cannot be written.
bool writePng(const std::string& path, const std::uint8_t* rgba, int width, int height, int rowBytes);

} // namespace tessaro::testsupport

/// In a GoogleTest body: skips the test when the photograph is not installed.
#define TESSARO_REQUIRE_PHOTO(photo)                                                              \
    do {                                                                                          \
        if (!(photo))                                                                             \
            GTEST_SKIP() << tessaro::testsupport::kPhotoNotInstalled;                            \
    } while (0)

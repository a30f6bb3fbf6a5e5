#pragma once
// PNG and TIFF files written and read by the tests themselves, straight through libpng and
// libtiff, so the application's readers and writers are checked against files whose bytes
// the test decides.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rawfiles {

/// Samples in file order (grey; red, green, blue; then alpha), rows packed.
struct RawImage {
    int width = 0;
    int height = 0;
    int depth = 8;    // bits per sample: 8 or 16
    int channels = 4; // 1 grey, 3 RGB, 4 RGBA
    std::vector<std::uint16_t> samples;

    std::uint16_t at(int x, int y, int c) const { return samples[(std::size_t(y) * width + x) * channels + c]; }
    std::uint16_t& at(int x, int y, int c) { return samples[(std::size_t(y) * width + x) * channels + c]; }
};

/// A width × height image whose samples differ from pixel to pixel and channel to channel,
/// using the whole range of the depth.
RawImage patterned(int width, int height, int depth, int channels);

bool writePngFile(const QString& path, const RawImage& image, bool interlaced = false);
std::optional<RawImage> readPngFile(const QString& path);
bool writeTiffFile(const QString& path, const RawImage& image);
std::optional<RawImage> readTiffFile(const QString& path);

} // namespace rawfiles

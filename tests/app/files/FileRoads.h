#pragma once
// What the two file roads on the real engine share: a photograph's samples as a PNG file
// would hold them, and the strokes they mark it with.

#include "imagefiles/RawImageFiles.h"

#include "model/Brushing.h"

#include "support/Photos.h"

namespace fileroads {

/// The roads' photograph: the centre of "ColorfulCups", 320 × 240.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
inline std::optional<tessaro::testsupport::Photo> roadPhoto()
{
    return tessaro::testsupport::loadPhoto("ColorfulCups", kWidth, kHeight);
}

/// The photograph's RGB samples at depth; at 16 bits each 8-bit value gets a low byte of its
/// own, so a write that dropped to 8 bits would show.
inline rawfiles::RawImage photoSamples(const tessaro::testsupport::Photo& photo, int depth)
{
    rawfiles::RawImage image{photo.width, photo.height, depth, 3, {}};
    image.samples.resize(std::size_t(photo.width) * photo.height * 3);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = photo.data()[y * photo.rowBytes() + 4 * x + c];
                image.at(x, y, c) = std::uint16_t(depth == 16 ? v * 256 + (x * 7 + y * 3 + c) % 256 : v);
            }
    return image;
}

/// A vertical stroke from (x, y0) to (x, y1) in image pixels.
inline Brushing* verticalStroke(double x, double y0, double y1)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x, y0});
    stroke->strokeTo({x, y1});
    return stroke;
}

} // namespace fileroads

#pragma once
// A real photograph as a QImage for the colour tests.

#include "support/Photos.h"

#include <QImage>

/// "ColorfulCups" at width x height, or a null image when the photograph is missing.
inline QImage photoCut(int width, int height)
{
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", width, height);
    if (!photo)
        return {};
    QImage image(photo->width, photo->height, QImage::Format_ARGB32);
    for (int y = 0; y < photo->height; ++y) {
        const std::uint8_t* p = photo->data() + y * photo->rowBytes();
        for (int x = 0; x < photo->width; ++x, p += 4)
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
    return image;
}

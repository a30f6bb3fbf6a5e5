#pragma once
// Per-pixel channel values shared by the colour distribution and the highlight threads, so
// both agree on every value.

#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>

namespace colourws {

inline bool isHslChannel(int c) { return c >= Dv::colour::hue && c <= Dv::colour::saturation; }
inline bool isRgbChannel(int c) { return c >= Dv::colour::red && c <= Dv::colour::blue; }

/// Two different channels of one group (hue/lightness/saturation or red/green/blue).
inline bool isChannelPair(int h, int v)
{
    return h != v && ((isHslChannel(h) && isHslChannel(v)) || (isRgbChannel(h) && isRgbChannel(v)));
}

/// The value of channel c (0..5) of an opaque colour; 0 for any other channel.
inline std::uint8_t channelValue(int c, QRgb rgb)
{
    switch (c) {
    case Dv::colour::hue: return Dv::colour::rgbToHue(rgb);
    case Dv::colour::lightness: return Dv::colour::rgbToLightness(rgb);
    case Dv::colour::saturation: return Dv::colour::rgbToSaturation(rgb);
    case Dv::colour::red: return static_cast<std::uint8_t>(qRed(rgb));
    case Dv::colour::green: return static_cast<std::uint8_t>(qGreen(rgb));
    case Dv::colour::blue: return static_cast<std::uint8_t>(qBlue(rgb));
    default: return 0;
    }
}

/// The image as straight 32-bit pixels: shared when already RGB32 or ARGB32, converted
/// (premultiplied, indexed, 16-bit ...) otherwise, so every reader sees its true colours.
inline QImage straightPixels(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace colourws

#pragma once
// The channel numbering shared by the colour workspace's histograms and highlights.

namespace Dv::colour {

enum channel : int {
    hue = 0,
    lightness = 1,
    saturation = 2,
    red = 3,
    green = 4,
    blue = 5,
    nonRgb = 1000,   // a channel that is not computed from RGB
};

/// The caption the application shows for a channel; "Non RGB" for any other number.
constexpr const char* caption(int c)
{
    switch (c) {
    case hue: return "Hue";
    case lightness: return "Lightness";
    case saturation: return "Saturation";
    case red: return "Red";
    case green: return "Green";
    case blue: return "Blue";
    default: return "Non RGB";
    }
}

} // namespace Dv::colour

#pragma once
// 8-bit RGB to hue, lightness and saturation bytes. Every step is single-precision float
// with the constants below, and divides where the formula divides (a multiplication by a
// reciprocal rounds differently: one byte in a few hundred would be one off), so histograms
// built from these bytes are the same on every build (the project compiles without
// contraction into fused multiply-add).

#include <cmath>
#include <cstdint>

namespace Dv::colour {

namespace detail {

inline constexpr float kEpsilon = 1.1920929e-7f;
inline constexpr float kSixth = 0.16666667f;

struct Fractions {
    float r, g, b, max, min, d;
};

inline Fractions fractions(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    Fractions f;
    f.r = static_cast<float>(red) / 255.0f;
    f.g = static_cast<float>(green) / 255.0f;
    f.b = static_cast<float>(blue) / 255.0f;
    f.max = f.r > f.g ? f.r : f.g;
    if (f.b > f.max)
        f.max = f.b;
    f.min = f.r < f.g ? f.r : f.g;
    if (f.b < f.min)
        f.min = f.b;
    f.d = f.max - f.min;
    return f;
}

// Truncation toward zero keeping the low eight bits; x is in 0..1 up to float rounding.
inline std::uint8_t toByte(float x)
{
    return static_cast<std::uint8_t>(static_cast<int>(x * 255.0f));
}

inline float lightnessOf(const Fractions& f) { return (f.max + f.min) * 0.5f; }

inline float saturationOf(const Fractions& f)
{
    if (std::fabs(f.d) <= kEpsilon)
        return 0.0f;
    if (lightnessOf(f) < 0.5f)
        return f.d / (f.max + f.min);
    return f.d / (2.0f - f.max - f.min);
}

inline float hueOf(const Fractions& f)
{
    if (std::fabs(f.d) <= kEpsilon)
        return 0.0f;
    const float rc = (f.max - f.r) / f.d;
    const float gc = (f.max - f.g) / f.d;
    const float bc = (f.max - f.b) / f.d;
    // Channels are multiples of 1/255, so "within 0.001" means "equal": a tie with red
    // takes the red formula, a tie between green and blue the green one.
    float h;
    if (std::fabs(f.r - f.max) < 0.001f)
        h = bc - gc;
    else if (std::fabs(f.g - f.max) < 0.001f)
        h = 2.0f + rc - bc;
    else
        h = 4.0f + gc - rc;
    if (h < 0.0f)
        h = h + 6.0f;
    return h * kSixth;
}

inline Fractions fractions(std::uint32_t packed)
{
    return fractions(static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
                     static_cast<std::uint8_t>(packed));
}

} // namespace detail

/// Hue byte of a colour packed as 0xAARRGGBB (alpha ignored): 0 red, 85 green, 170 blue.
inline std::uint8_t rgbToHue(std::uint32_t packed)
{
    return detail::toByte(detail::hueOf(detail::fractions(packed)));
}

/// Lightness byte, (max + min) / 2, of a colour packed as 0xAARRGGBB (alpha ignored).
inline std::uint8_t rgbToLightness(std::uint32_t packed)
{
    return detail::toByte(detail::lightnessOf(detail::fractions(packed)));
}

/// Saturation byte of a colour packed as 0xAARRGGBB (alpha ignored); 0 for greys.
inline std::uint8_t rgbToSaturation(std::uint32_t packed)
{
    return detail::toByte(detail::saturationOf(detail::fractions(packed)));
}

/// Replaces the red, green and blue bytes at pixel[0..2] by hue, lightness and saturation.
inline void rgbToHsl(std::uint8_t* pixel)
{
    const detail::Fractions f = detail::fractions(pixel[0], pixel[1], pixel[2]);
    pixel[0] = detail::toByte(detail::hueOf(f));
    pixel[1] = detail::toByte(detail::lightnessOf(f));
    pixel[2] = detail::toByte(detail::saturationOf(f));
}

} // namespace Dv::colour

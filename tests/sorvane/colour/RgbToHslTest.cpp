#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

namespace rgb_to_hsl_test {

using namespace Dv::colour;

struct Case {
    std::uint8_t r, g, b;
    int hue, lightness, saturation;
};

constexpr std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0)
{
    return std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

TEST(RgbToHsl, KnownColours)
{
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},           // black
        {1, 1, 1, 0, 1, 0},           // greys keep their level
        {128, 128, 128, 0, 128, 0},
        {255, 255, 255, 0, 255, 0},
        {255, 0, 0, 0, 127, 255},     // primaries
        {0, 255, 0, 85, 127, 255},
        {0, 0, 255, 170, 127, 255},
        {255, 255, 0, 42, 127, 255},  // red ties take the red formula
        {0, 255, 255, 127, 127, 255}, // a green-blue tie takes the green formula
        {255, 0, 255, 212, 127, 255}, // red formula, h = -1 wraps to 5
        {200, 100, 50, 14, 125, 153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        // Alpha must be ignored by the packed forms.
        const std::uint32_t packed = pack(c.r, c.g, c.b, 0xA5);
        EXPECT_EQ(rgbToHue(packed), c.hue);
        EXPECT_EQ(rgbToLightness(packed), c.lightness);
        EXPECT_EQ(rgbToSaturation(packed), c.saturation);
        std::uint8_t pixel[4] = {c.r, c.g, c.b, 77};
        rgbToHsl(pixel);
        EXPECT_EQ(pixel[0], c.hue);
        EXPECT_EQ(pixel[1], c.lightness);
        EXPECT_EQ(pixel[2], c.saturation);
        EXPECT_EQ(pixel[3], 77);   // the fourth byte is not touched
    }
}

// The conversion written out as the formula reads: fractions byte / 255, the class
// offsets divided by max - min, every step in single precision.
struct Formula {
    float r, g, b, max, min, d;

    explicit Formula(std::uint32_t packed)
        : r(float((packed >> 16) & 255) / 255.0f), g(float((packed >> 8) & 255) / 255.0f),
          b(float(packed & 255) / 255.0f), max(std::fmax(r, std::fmax(g, b))),
          min(std::fmin(r, std::fmin(g, b))), d(max - min)
    {
    }

    static int byteOf(float x) { return static_cast<std::uint8_t>(static_cast<int>(x * 255.0f)); }

    int hue() const
    {
        if (std::fabs(d) <= 1.1920929e-7f)
            return 0;
        const float rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
        float h = 0.0f;
        if (std::fabs(r - max) < 0.001f)
            h = bc - gc;
        else if (std::fabs(g - max) < 0.001f)
            h = 2.0f + rc - bc;
        else if (std::fabs(b - max) < 0.001f)
            h = 4.0f + gc - rc;
        if (h < 0.0f)
            h += 6.0f;
        return byteOf(h * 0.16666667f);
    }

    int lightness() const { return byteOf((max + min) * 0.5f); }

    int saturation() const
    {
        if (std::fabs(max - min) <= 1.1920929e-7f)
            return 0;
        if ((max + min) / 2.0f < 0.5f)
            return byteOf((max - min) / (max + min));
        return byteOf((max - min) / (2.0f - max - min));
    }
};

// Every colour, every function: the single-channel functions, the in-place one and the
// formula give the same bytes (the workspace builds histograms with one and highlights
// pixels with the other).
TEST(RgbToHsl, EveryColourFollowsTheFormula)
{
    long mismatches[3] = {0, 0, 0};
    std::uint32_t firstMismatch[3] = {0, 0, 0};
    const auto count = [&](int channel, bool differs, std::uint32_t packed) {
        if (differs && mismatches[channel]++ == 0)
            firstMismatch[channel] = packed;
    };
    for (std::uint32_t packed = 0; packed < (1u << 24); ++packed) {
        const Formula f(packed);
        std::uint8_t pixel[3] = {static_cast<std::uint8_t>(packed >> 16),
                                 static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)};
        rgbToHsl(pixel);
        count(0, rgbToHue(packed) != f.hue() || pixel[0] != f.hue(), packed);
        count(1, rgbToLightness(packed) != f.lightness() || pixel[1] != f.lightness(), packed);
        count(2, rgbToSaturation(packed) != f.saturation() || pixel[2] != f.saturation(), packed);
    }
    const char* names[3] = {"hue", "lightness", "saturation"};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(mismatches[c], 0) << names[c] << ", first at 0x" << std::hex << firstMismatch[c];
}

TEST(Channel, NumbersAndCaptions)
{
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(saturation, 2);
    EXPECT_EQ(blue, 5);
    EXPECT_EQ(nonRgb, 1000);
    EXPECT_STREQ(caption(lightness), "Lightness");
    EXPECT_STREQ(caption(red), "Red");
    EXPECT_STREQ(caption(nonRgb), "Non RGB");
    EXPECT_STREQ(caption(6), "Non RGB");
}

} // namespace rgb_to_hsl_test

} // namespace

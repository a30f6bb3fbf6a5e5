#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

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
        {1, 1, 1, 0, 1, 0},           // greys keep their level: 1/255 as a float is a bit high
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
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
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

// The single-channel functions and the in-place one must agree on every colour: the
// workspace builds histograms with one and highlights pixels with the other.
TEST(RgbToHsl, SingleChannelFunctionsAgreeWithCombinedOnEveryColour)
{
    long mismatches = 0;
    std::uint32_t firstMismatch = 0;
    for (std::uint32_t packed = 0; packed < (1u << 24); ++packed) {
        std::uint8_t pixel[3] = {static_cast<std::uint8_t>(packed >> 16),
                                 static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)};
        rgbToHsl(pixel);
        if (pixel[0] != rgbToHue(packed) || pixel[1] != rgbToLightness(packed)
            || pixel[2] != rgbToSaturation(packed)) {
            if (mismatches++ == 0)
                firstMismatch = packed;
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at 0x" << std::hex << firstMismatch;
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

} // namespace

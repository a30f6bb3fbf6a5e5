// The four image modes over the fake host: what is asked for, what the images hold, and what
// comes back into outData.
#include "ExchangeFixture.h"

#include "support/LogCapture.h"

#include <ostream>
#include <string>

namespace exchangetest {
namespace {

// The expected layout follows from the planes: columnBytes is the number of planes times
// planeBytes, and hiPlane is that number less one. 16-bit CMYK with transparency has 5 planes of 2
// bytes, hence 10 and 4. A depth of 0 stands for 8-bit images and 1 for 16-bit ones.
struct ModeCase {
    const char* name;
    std::int16_t mode;
    int columnBytes;
    int planeBytes;
    int hiPlane;
    int depth;
    int rowPadding;
    int misalign;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the
// struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

// 8-bit RGB has no padded or misaligned entry because the exchange makes no image of such a layer;
// ExchangeUnhandled covers that.
const ModeCase kModeCases[] = {
    {"Rgb8", kHostModeRGB, 4, 1, 3, 0, 0, 0},
    {"Cmyk8", kHostModeCMYK, 5, 1, 4, 0, 0, 0},
    {"Cmyk8PaddedMisaligned", kHostModeCMYK, 5, 1, 4, 0, 3, 1},
    {"Rgb16", kHostModeRGB48, 8, 2, 3, 1, 0, 0},
    {"Rgb16PaddedMisaligned", kHostModeRGB48, 8, 2, 3, 1, 6, 1},
    {"Cmyk16", kHostModeCMYK64, 10, 2, 4, 1, 0, 0},
    {"Cmyk16PaddedMisaligned", kHostModeCMYK64, 10, 2, 4, 1, 2, 3},
};

class ExchangeModes : public ::testing::TestWithParam<ModeCase> {
protected:
    // Width, height, top and left all differ, so swapped coordinates cannot pass unnoticed.
    LayerRecipe recipe() const
    {
        LayerRecipe s;
        s.mode = GetParam().mode;
        s.width = 7;
        s.height = 5;
        s.top = 11;
        s.left = 3;
        s.rowPadding = GetParam().rowPadding;
        s.misalign = GetParam().misalign;
        s.seed = 17;
        return s;
    }
};

TEST_P(ExchangeModes, AsksForEveryPlaneOfTheFilterRectAndReadsBgra)
{
    const ModeCase& c = GetParam();
    Exchange x(recipe());
    LogCapture log;
    ASSERT_EQ(x.exchange.createImages(), 0);

    const FilterRecord& r = x.host->record();
    EXPECT_TRUE(x.host->complaints.empty()) << x.host->complaints.front();
    EXPECT_EQ(x.host->advanceCalls, 1);
    EXPECT_EQ(r.inColumnBytes, c.columnBytes);
    EXPECT_EQ(r.inPlaneBytes, c.planeBytes);
    EXPECT_EQ(r.inLoPlane, 0);
    EXPECT_EQ(r.inHiPlane, c.hiPlane);
    EXPECT_EQ(r.outColumnBytes, c.columnBytes);
    EXPECT_EQ(r.outPlaneBytes, c.planeBytes);
    EXPECT_EQ(r.outHiPlane, c.hiPlane);
    // bottom = 11 + 5 = 16 and right = 3 + 7 = 10. Input and output must ask for the same
    // rectangle.
    for (const HostRect& rect : {r.inRect, r.outRect}) {
        EXPECT_EQ(rect.top, 11);
        EXPECT_EQ(rect.left, 3);
        EXPECT_EQ(rect.bottom, 16);
        EXPECT_EQ(rect.right, 10);
    }
    EXPECT_EQ(x.exchange.depth(), c.depth);
    EXPECT_EQ(x.exchange.noImageReason(), QString());
    EXPECT_EQ(x.inputMismatches(), 0);
    // The output image starts with the input's pixels but in memory of its own, so editing it
    // leaves the input as it was. The images of the other depth stay empty.
    if (c.depth == 0) {
        EXPECT_EQ(x.mismatches(x.exchange.output8()), 0);
        EXPECT_TRUE(x.exchange.input16().empty());
        EXPECT_NE(x.exchange.output8().data, x.exchange.input8().data);
    } else {
        EXPECT_EQ(x.mismatches(x.exchange.output16()), 0);
        EXPECT_TRUE(x.exchange.input8().empty());
        EXPECT_NE(x.exchange.output16().data, x.exchange.input16().data);
    }
    // These two lines are particular to one mode each: 8-bit CMYK logs the first and 8-bit RGB the
    // second, while the 16-bit modes log neither.
    EXPECT_EQ(log.linesWith("CMYK mode").size(), c.mode == kHostModeCMYK ? 1 : 0);
    EXPECT_EQ(log.linesWith("Created images").size(), c.mode == kHostModeRGB ? 1 : 0);
    // One colour-space suite held per converted row, every one given back.
    EXPECT_EQ(x.host->suites().acquires, isCmyk(c.mode) ? 5 : 0);
    EXPECT_EQ(x.host->suites().held(), 0);
}

TEST_P(ExchangeModes, UnchangedOutputComesBackExactly)
{
    Exchange x(recipe());
    ASSERT_EQ(x.exchange.createImages(), 0);
    // Started after createImages, so only lines from the write-back are counted.
    LogCapture log;
    EXPECT_EQ(x.exchange.returnImage(), 0);
    // outData (padding included) is again what the host put there; CMYK went there and back.
    EXPECT_TRUE(x.host->outputUntouched());
    EXPECT_EQ(x.exchange.error(), 0);
    // 16-bit RGB is the one mode that writes back without logging this line.
    EXPECT_EQ(log.linesWith("Returned image").size(), is16(GetParam().mode) && !isCmyk(GetParam().mode) ? 0 : 1);
    EXPECT_EQ(x.host->suites().nonZeroLeading, 0);
    EXPECT_EQ(x.host->suites().held(), 0);
}

TEST_P(ExchangeModes, ChangedOutputIsWrittenPixelForPixel)
{
    Exchange x(recipe());
    ASSERT_EQ(x.exchange.createImages(), 0);
    // The generated layer stays as it was and serves as the reference; what the exchange wrote is
    // read from output().
    const Layer& layer = x.host->layer();
    const std::uint32_t max = layer.maxValue();
    changeOutput(x);
    ASSERT_EQ(x.exchange.returnImage(), 0);

    // Inverted colours come back inverted in either space (CMYK: max - (max - c)).
    const Layer& out = *x.host->output();
    long long wrong = 0;
    for (int y = 0; y < layer.recipe().height; ++y)
        for (int px = 0; px < layer.recipe().width; ++px) {
            for (int k = 0; k < 3; ++k)
                wrong += out.component(px, y, k) != max - layer.component(px, y, k);
            // In CMYK, plane 3 is black and must come back as 0; transparency is plane 4 there,
            // which is why it is addressed as planes() - 1.
            if (isCmyk(GetParam().mode))
                wrong += out.component(px, y, 3) != 0;
            // The largest value in this 7 by 5 layer is 7 * 6 + 3 * 4 = 54, so the pattern does
            // not wrap at either depth.
            wrong += out.component(px, y, layer.planes() - 1) != (7u * px + 3u * y) % (max + 1);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExchangeModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace exchangetest

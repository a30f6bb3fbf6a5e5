#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An 8-bit RGBA buffer with rows of exactly width x 4 bytes.
struct Buffer {
    int width, height;
    std::vector<std::uint8_t> bytes;

    Buffer(int w, int h, std::uint8_t fill = 0) : width(w), height(h), bytes(std::size_t(w) * h * 4, fill) {}
    std::uint8_t* at(int y, int x) { return &bytes[(std::size_t(y) * width + x) * 4]; }
    SvImageDescriptor descriptor(int pixelType = 1)
    {
        return {width, height, width * 4, pixelType, bytes.data()};
    }
};

TEST(ScaleImage, MedianOfEachBlockPerChannel)
{
    // Every 2x2 block holds 10, 20, 30, 200 in channel 0 (in a different order each time),
    // the alpha of each block is 255, 255, 0, 0, and channel 1 is ranked on its own.
    Buffer src(4, 4);
    const std::uint8_t values[4][4] = {{10, 20, 30, 200}, {200, 30, 20, 10}, {30, 200, 10, 20}, {20, 10, 200, 30}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int n = 0; n < 4; ++n) {
                std::uint8_t* p = src.at(2 * by + n / 2, 2 * bx + n % 2);
                p[0] = values[by * 2 + bx][n];
                p[1] = static_cast<std::uint8_t>(n == 0 ? 250 : 1);   // 1, 1, 1, 250 -> 1
                p[2] = static_cast<std::uint8_t>(n * 3);              // 0, 3, 6, 9 -> 4 (rounded down)
                p[3] = n < 2 ? 255 : 0;
            }
    Buffer dst(2, 2, 99);
    ASSERT_EQ(SvScaleImage(dst.descriptor(), src.descriptor()), SvResult::Ok);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            SCOPED_TRACE(::testing::Message() << y << "," << x);
            EXPECT_EQ(dst.at(y, x)[0], 25);
            EXPECT_EQ(dst.at(y, x)[1], 1);
            EXPECT_EQ(dst.at(y, x)[2], 4);
            EXPECT_EQ(dst.at(y, x)[3], 127);
        }
}

TEST(ScaleImage, NineByNineUsesFactorFourAndTheLastRowsAndColumns)
{
    // Channel 0 holds the row, channel 1 the column: the median of a block's footprint is
    // the middle of the rows and of the columns it covers, which shows where it came from.
    Buffer src(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            std::uint8_t* p = src.at(y, x);
            p[0] = static_cast<std::uint8_t>(y * 10);
            p[1] = static_cast<std::uint8_t>(x * 10);
            p[2] = 0;
            p[3] = 255;
        }
    Buffer dst(3, 3);
    ASSERT_EQ(SvScaleImage(dst.descriptor(), src.descriptor()), SvResult::Ok);
    // A footprint over rows r..r+3 takes 2, 4, 4 and 2 samples of them: the 6th and 7th
    // smallest are rows r+1 and r+2, so channel 0 is (10(r+1) + 10(r+2)) / 2 = 10r + 15.
    const int origins[3] = {0, 4, 5};   // blocks at 0 and 4, then the last four rows 5..8
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(::testing::Message() << y << "," << x);
            EXPECT_EQ(dst.at(y, x)[0], origins[y] * 10 + 15);
            EXPECT_EQ(dst.at(y, x)[1], origins[x] * 10 + 15);
            EXPECT_EQ(dst.at(y, x)[3], 255);
        }
}

TEST(ScaleImage, FactorOneCopies)
{
    Buffer src(3, 2);
    for (std::size_t i = 0; i < src.bytes.size(); ++i)
        src.bytes[i] = static_cast<std::uint8_t>(i * 7);
    Buffer dst(3, 2);
    EXPECT_EQ(SvScaleImage(dst.descriptor(), src.descriptor()), SvResult::Ok);
    EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(ScaleImage, RefusalsLeaveTheDestinationUntouched)
{
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
        int dstType, srcType;
        int rowBytesCut;   // bytes taken off the destination's rows
        bool nullSource;
        int expected;
    };
    const Case cases[] = {
        {"destination of pixel type 2", 4, 4, 2, 2, 2, 1, 0, false, SvResult::NotDone},
        {"source of pixel type 0", 4, 4, 2, 2, 1, 0, 0, false, SvResult::NotDone},
        {"factor 5", 10, 10, 2, 2, 1, 1, 0, false, SvResult::NotDone},
        {"factor 6", 12, 12, 2, 2, 1, 1, 0, false, SvResult::NotDone},
        {"factor 16", 32, 32, 2, 2, 1, 1, 0, false, SvResult::NotDone},
        {"factor 1 with different sizes", 3, 3, 4, 4, 1, 1, 0, false, SvResult::NotDone},
        {"destination rows shorter than its width", 4, 4, 2, 2, 1, 1, 1, false, SvResult::NotDone},
        {"no source pixels", 4, 4, 2, 2, 1, 1, 0, true, SvResult::NotDone},
        {"one-pixel-high source", 4, 1, 2, 1, 1, 1, 0, false, SvResult::Failure},
        {"factor 7 on a 7-pixel source", 7, 7, 1, 1, 1, 1, 0, false, SvResult::Failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer src(c.sw, c.sh, 200);
        Buffer dst(c.dw, c.dh, 99);
        SvImageDescriptor d = dst.descriptor(c.dstType);
        d.rowBytes -= c.rowBytesCut;
        SvImageDescriptor s = src.descriptor(c.srcType);
        if (c.nullSource)
            s.data = nullptr;
        EXPECT_EQ(SvScaleImage(d, s), c.expected);
        for (std::uint8_t b : dst.bytes)
            ASSERT_EQ(b, 99);
    }

    Buffer src(4, 4, 200);
    std::vector<std::uint8_t> guard(16, 99);
    const SvImageDescriptor empty{0, 0, 0, 1, guard.data()};
    EXPECT_EQ(SvScaleImage(empty, src.descriptor()), SvResult::NotDone);
    const SvImageDescriptor negative{-2, 2, 8, 1, guard.data()};
    EXPECT_EQ(SvScaleImage(negative, src.descriptor()), SvResult::NotDone);
    for (std::uint8_t b : guard)
        EXPECT_EQ(b, 99);
}

TEST(ScaleImage, FactorSevenReducesByEight)
{
    Buffer src(14, 14, 60);
    Buffer dst(2, 2, 99);
    EXPECT_EQ(SvScaleImage(dst.descriptor(), src.descriptor()), SvResult::Ok);
    for (std::uint8_t b : dst.bytes)
        EXPECT_EQ(b, 60);
}

} // namespace

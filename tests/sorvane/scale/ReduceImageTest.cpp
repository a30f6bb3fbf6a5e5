#include "scale/ReduceImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace sorvane::scale {
namespace {

// The footprints drawn out, independent of the kernel's tables.
const char* const kFootprint2[] = {"xx", "xx"};
const char* const kFootprint4[] = {".xx.", "xxxx", "xxxx", ".xx."};
const char* const kFootprint8[] = {
    "..xxxx..", ".xxxxxx.", "xxxxxxxx", "xxxxxxxx",
    "xxxxxxxx", "xxxxxxxx", ".xxxxxx.", "..xxxx..",
};

const char* const* footprint(int f)
{
    return f == 2 ? kFootprint2 : f == 4 ? kFootprint4 : kFootprint8;
}

template <class Px>
struct Image {
    using Pixel = typename Px::Pixel;
    int width, height;
    std::ptrdiff_t stride;
    std::vector<Pixel> pixels;   // exactly stride x height: a stray access shows under ASan

    Image(int w, int h, int padding = 0) : width(w), height(h), stride(w + padding), pixels(stride * h) {}
    Pixel& at(int y, int x) { return pixels[y * stride + x]; }
    Rows<Pixel> rows() { return {pixels.data(), stride, width, height}; }
    Rows<const Pixel> constRows() { return {pixels.data(), stride, width, height}; }
};

// Plain reference: a destination row comes from block row i, except that the last one
// comes from the source's last f rows when the height is not a multiple of f (the same
// for columns); other rows and columns are not written.
template <class Px>
void reference(Image<Px>& dst, Image<Px>& src, int f)
{
    const auto origin = [f](int i, int dstExtent, int srcExtent) {
        if (srcExtent % f != 0 && i == dstExtent - 1)
            return srcExtent - f;
        return i < srcExtent / f ? f * i : -1;
    };
    const char* const* mask = footprint(f);
    for (int i = 0; i < dst.height; ++i) {
        const int y0 = origin(i, dst.height, src.height);
        for (int j = 0; j < dst.width; ++j) {
            const int x0 = origin(j, dst.width, src.width);
            if (y0 < 0 || x0 < 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                std::vector<int> v;
                for (int r = 0; r < f; ++r)
                    for (int c = 0; c < f; ++c)
                        if (mask[r][c] == 'x')
                            v.push_back(src.at(y0 + r, x0 + c)[k]);
                std::sort(v.begin(), v.end());
                const std::size_t m = v.size() / 2;
                dst.at(i, j)[k] = static_cast<typename Px::Channel>((v[m - 1] + v[m]) / 2);
            }
        }
    }
}

template <class Px>
void fillRandom(Image<Px>& img, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, Px::opaque);
    for (auto& p : img.pixels)
        for (int k = 0; k < 4; ++k)
            p[k] = static_cast<typename Px::Channel>(value(rng));
}

template <class Px>
void fillSentinel(Image<Px>& img)
{
    for (auto& p : img.pixels)
        p = typename Px::Pixel(7, 7, 7, 7);
}

template <class Px>
class ReduceImageTyped : public ::testing::Test {};
using PixelTypes = ::testing::Types<Rgba8, Rgba16, Rgba32768>;
TYPED_TEST_SUITE(ReduceImageTyped, PixelTypes);

TYPED_TEST(ReduceImageTyped, MatchesTheReferenceOnAwkwardSizes)
{
    using Px = TypeParam;
    for (int f : {2, 4, 8}) {
        struct Size {
            int h, w, extraRows, padding;
        };
        // Exact blocks, a single block row or column, ragged edges on one or both axes, a
        // destination one row larger than needed, and a strided source.
        const Size sizes[] = {
            {f, f, 0, 0}, {f, 5 * f + 3, 0, 0}, {3 * f + 1, f, 0, 0},
            {2 * f + 5, 3 * f + 7, 0, 0}, {4 * f, 4 * f, 1, 0}, {2 * f + 1, 2 * f + 1, 0, 5},
            {f + 1, f + 1, 0, 0},
        };
        for (const Size& s : sizes) {
            SCOPED_TRACE(::testing::Message() << "factor " << f << " source " << s.h << "x" << s.w
                                            << " padding " << s.padding);
            Image<Px> src(s.w, s.h, s.padding);
            fillRandom(src, static_cast<unsigned>(s.h * 131 + s.w * 7 + f));
            const int dh = (s.h + f - 1) / f + s.extraRows;
            const int dw = (s.w + f - 1) / f;
            Image<Px> got(dw, dh, 1), want(dw, dh, 1);
            fillSentinel(got);
            fillSentinel(want);
            if (f == 2)
                reduceImage<Px, 2>(got.rows(), src.constRows());
            else if (f == 4)
                reduceImage<Px, 4>(got.rows(), src.constRows());
            else
                reduceImage<Px, 8>(got.rows(), src.constRows());
            reference(want, src, f);
            for (int i = 0; i < dh; ++i)
                for (int j = 0; j < got.stride; ++j)   // the padding must stay untouched too
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(got.pixels[i * got.stride + j][k], want.pixels[i * want.stride + j][k])
                            << "at " << i << "," << j << " channel " << k;
        }
    }
}

TYPED_TEST(ReduceImageTyped, TooSmallThrowsBeforeWriting)
{
    using Px = TypeParam;
    Image<Px> src(16, 7);   // 7 rows: enough for 2 and 4, not for 8
    fillRandom(src, 1);
    Image<Px> dst(2, 1);
    fillSentinel(dst);
    EXPECT_THROW((reduceImage<Px, 8>(dst.rows(), src.constRows())), InvalidArrayError);
    for (auto& p : dst.pixels)
        EXPECT_EQ(p[0], 7);
}

TEST(ReductionFactor, RoundsUpAndRefusesWhatItCannotDo)
{
    struct Case {
        int dw, dh, sw, sh, factor;
    };
    const Case cases[] = {
        {3, 3, 9, 9, 4},          // 3 takes the factor-4 kernel
        {2, 2, 14, 14, 8},        // 7 takes the factor-8 kernel
        {500, 300, 1000, 600, 2},
        {5, 5, 17, 17, 4},        // 3.4 rounds up
        {4, 3, 13, 10, 4},        // the larger axis decides
        {8, 8, 8, 8, 1},
        {2, 2, 10, 10, 0},        // 5
        {2, 2, 12, 12, 0},        // 6
        {2, 2, 20, 20, 0},        // above 8
        {4, 4, 3, 3, 0},          // factor 1 for two different sizes
        {4, 4, 4, 3, 0},
        {0, 4, 8, 8, 0},          // empty destination
        {4, 0, 8, 8, 0},
        {4, 4, 0, 8, 0},
        {1, 1, 2147483647, 1, 0}, // a quotient far beyond any kernel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh);
        EXPECT_EQ(reductionFactor(c.dw, c.dh, c.sw, c.sh), c.factor);
    }
}

} // namespace
} // namespace sorvane::scale

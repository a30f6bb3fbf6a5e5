#pragma once
// Reduction by 2, 4 or 8: every destination channel is the median of a round footprint of
// the source block, so thin lines and noise do not smear and each result is a real
// channel value (or the mean of the two middle ones). Channels are ranked independently.

#include "core/EngineErrors.h"
#include "image/PixelViews.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane::scale {

/// Columns first..last of each row of an f x f block that the footprint takes.
template <int F>
struct Footprint;

template <>
struct Footprint<2> {
    static constexpr int samples = 4;
    static constexpr std::array<int, 2> first{0, 0};
    static constexpr std::array<int, 2> last{1, 1};
};

template <>
struct Footprint<4> {   // the block without its corners
    static constexpr int samples = 12;
    static constexpr std::array<int, 4> first{1, 0, 0, 1};
    static constexpr std::array<int, 4> last{2, 3, 3, 2};
};

template <>
struct Footprint<8> {
    static constexpr int samples = 52;
    static constexpr std::array<int, 8> first{2, 1, 0, 0, 0, 0, 1, 2};
    static constexpr std::array<int, 8> last{5, 6, 7, 7, 7, 7, 6, 5};
};

namespace detail {

/// (m-th smallest + (m+1)-th smallest) / 2 with m = n / 2, truncated; v is reordered.
template <class C, std::size_t N>
C middlePair(std::array<C, N>& v)
{
    constexpr std::size_t m = N / 2;
    std::nth_element(v.begin(), v.begin() + m, v.end());
    const C upper = v[m];
    const C lower = *std::max_element(v.begin(), v.begin() + m);
    return static_cast<C>((int{lower} + int{upper}) / 2);
}

/// The same for four values: the two middle ones are the sum less the extremes.
template <class C>
C middlePair(int a, int b, int c, int d)
{
    const int lo = std::min(std::min(a, b), std::min(c, d));
    const int hi = std::max(std::max(a, b), std::max(c, d));
    return static_cast<C>((a + b + c + d - lo - hi) / 2);
}

} // namespace detail

/// Reduces src by F into dst: blocks 0 .. (src >> log2 F) - 1 on each axis, then the
/// destination's last row and column again from the source's last F rows and columns, so
/// a source whose size is not a multiple of F still fills ceil(src / F). Throws "Image too
/// small" before writing anything when src has fewer than F rows or columns. The caller
/// guarantees that dst has at least src / F (rounded down) rows and columns.
template <class Px, int F>
void reduceImage(Rows<typename Px::Pixel> dst, Rows<const typename Px::Pixel> src)
{
    using C = typename Px::Channel;
    using Fp = Footprint<F>;
    const int a = src.height / F;
    const int b = src.width / F;
    if (a == 0 || b == 0)
        throw InvalidArrayError("Image too small");

    std::array<std::array<C, Fp::samples>, 4> channel;   // one fixed buffer for the whole pass
    for (int i = 0; i < a; ++i) {
        C* out = dst.row(i)->data();
        const C* block = src.row(F * i)->data();
        for (int j = 0; j < b; ++j, out += 4, block += 4 * F) {
            if constexpr (F == 2) {   // the whole block: no gathering needed
                const C* r0 = block;
                const C* r1 = block + 4 * src.stride;
                for (int k = 0; k < 4; ++k)
                    out[k] = detail::middlePair<C>(r0[k], r0[4 + k], r1[k], r1[4 + k]);
                continue;
            }
            int n = 0;
            for (int r = 0; r < F; ++r) {
                const C* in = block + 4 * r * src.stride;
                for (int c = Fp::first[r]; c <= Fp::last[r]; ++c, ++n)
                    for (int k = 0; k < 4; ++k)
                        channel[k][n] = in[4 * c + k];
            }
            for (int k = 0; k < 4; ++k)
                out[k] = detail::middlePair(channel[k]);
        }
    }
    // The last row and column overlap the blocks before them; the corner is done twice,
    // with the same result.
    if (F * a != src.height)
        reduceImage<Px, F>(dst.lastRows(1), src.lastRows(F));
    if (F * b != src.width)
        reduceImage<Px, F>(dst.lastColumns(1), src.lastColumns(F));
}

/// The factor by which src reduces into dst, or 0 when the pair is not one this function
/// handles: each axis' quotient in single precision rounded up, the larger taken, 3 and 7
/// raised to 4 and 8; only 1 (same sizes), 2, 4 and 8 are accepted, and dst must hold every whole block.
inline int reductionFactor(int dstWidth, int dstHeight, int srcWidth, int srcHeight)
{
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    const auto axis = [](int src, int dst) {
        const float q = static_cast<float>(static_cast<double>(src) / dst);
        return q <= 8.0f ? static_cast<int>(std::ceil(q)) : 9;
    };
    int f = std::max(axis(srcHeight, dstHeight), axis(srcWidth, dstWidth));
    // 3 and 7 take the next kernel up; 5 and 6 have none.
    if (f == 3 || f == 7)
        f += 1;
    else if (f == 1 && (srcWidth != dstWidth || srcHeight != dstHeight))
        return 0;
    if (f != 1 && f != 2 && f != 4 && f != 8)
        return 0;
    // Rounding the quotient to single precision can make f a hair small for sides beyond
    // 2^24: then the whole blocks would not fit the destination.
    if (srcHeight / f > dstHeight || srcWidth / f > dstWidth)
        return 0;
    return f;
}

} // namespace sorvane::scale

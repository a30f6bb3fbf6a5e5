#pragma once
// Small sources and status planes for palette tests: every pixel of a pyramid's source is
// given a colour and whether it belongs to the class.

#include "matting/PalettePyramid.h"

#include <blitz/array.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace matting_test {

using namespace dravik::matting;

template <class C> using Source = blitz::Array<blitz::TinyVector<C, 4>, 2>;

template <class C> Source<C> uniformSource(int rows, int columns, Rgb<C> colour)
{
    Source<C> s(rows, columns);
    s = blitz::TinyVector<C, 4>(colour[0], colour[1], colour[2], 0);
    return s;
}

/// A status plane of the source's shape where every pixel carries the stage mark and bit.
inline PaletteClassTest everyPixel(int rows, int columns, int classBit)
{
    PaletteClassTest t;
    t.status.resize(rows, columns);
    t.status = static_cast<std::uint8_t>(0x80 | classBit);
    t.classBit = classBit;
    return t;
}

template <class C> PalettePyramid<C> build(const Source<C>& source, const PaletteClassTest& test, double threshold)
{
    PalettePyramid<C> p;
    buildPalettePyramid(test, p, source, threshold, sorvane::ProgressRange());
    return p;
}

/// Random colours from a few clusters, as an edge region's texture would give.
template <class C> Source<C> clusteredSource(int rows, int columns, int clusters, int spread, unsigned seed)
{
    std::mt19937 rng(seed);
    const int top = std::numeric_limits<C>::max();
    std::uniform_int_distribution<int> centre(0, top);
    std::uniform_int_distribution<int> offset(-spread, spread);
    std::vector<Rgb<int>> centres(static_cast<std::size_t>(clusters));
    for (auto& c : centres)
        c = {centre(rng), centre(rng), centre(rng)};
    std::uniform_int_distribution<int> pick(0, clusters - 1);
    Source<C> s(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const auto& k = centres[static_cast<std::size_t>(pick(rng))];
            blitz::TinyVector<C, 4> px;
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = static_cast<C>(std::clamp(k[static_cast<std::size_t>(ch)] + offset(rng), 0, top));
            px[3] = 0;
            s(r, c) = px;
        }
    return s;
}

} // namespace matting_test

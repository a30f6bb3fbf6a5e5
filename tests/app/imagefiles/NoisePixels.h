#pragma once
// Pixels of noise for the save tests: noise does not pack small, so its PNG is about as large
// as its pixels and is written in many pieces.

#include "io/RgbaView.h"

#include <cstdint>
#include <random>

inline RgbaBuffer8 noisePixels(int width, int height, unsigned seed)
{
    RgbaBuffer8 buffer;
    buffer.allocate(width, height);
    std::mt19937 random(seed);
    const RgbaView8 view = buffer.view();
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < 4 * view.width; ++x)
            view.row(y)[x] = static_cast<std::uint8_t>(random());
    return buffer;
}

#pragma once
// The cut-out composites of the benchmarks: a foreground cut from one photograph with a known
// soft alpha (a smooth-edged ellipse with hair-like strands growing from its top), laid over
// another photograph, at kWidth x kHeight pixels.

#include "support/Photos.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cutoutcomposite {

using tessaro::testsupport::Photo;

constexpr int kWidth = 800, kHeight = 600;

// The true alpha, 0..1: an ellipse whose rim falls off over 3 pixels, and 60 strands of
// 0.5 .. 1.3 pixels' half-width that wave outwards from its upper half, fading to the tips.
inline std::vector<float> foregroundAlpha()
{
    std::vector<float> alpha(std::size_t(kWidth) * kHeight, 0.0f);
    const double cy = kHeight * 0.58, cx = kWidth * 0.5, ay = kHeight * 0.3, ax = kWidth * 0.25, rim = 3.0;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) {
            const double rho = std::hypot((r + 0.5 - cy) / ay, (c + 0.5 - cx) / ax);
            const double d = (rho - 1.0) * std::min(ax, ay);   // about the distance to the rim
            alpha[std::size_t(r) * kWidth + c] = float(std::clamp(0.5 - d / rim, 0.0, 1.0));
        }
    unsigned seed = 12345;
    auto random = [&] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int s = 0; s < 60; ++s) {
        const double angle = M_PI * (1.05 + 0.9 * random());   // the upper half, pointing out
        const double length = 40 + 50 * random(), halfWidth = 0.5 + 0.8 * random();
        const double wave = 2 + 4 * random(), period = 15 + 20 * random(), phase = 6.28 * random();
        const double by = cy + ay * std::sin(angle) * 0.97, bx = cx + ax * std::cos(angle) * 0.97;
        const double dy = std::sin(angle), dx = std::cos(angle);
        for (double t = 0; t < length; t += 0.25) {
            const double side = wave * std::sin(t / period * 6.28 + phase) * (t / length);
            const double py = by + dy * t + dx * side, px = bx + dx * t - dy * side;
            const double strength = 0.9 * (1.0 - t / length);
            for (int r = int(py) - 3; r <= int(py) + 3; ++r)
                for (int c = int(px) - 3; c <= int(px) + 3; ++c) {
                    if (r < 0 || r >= kHeight || c < 0 || c >= kWidth)
                        continue;
                    const double dist = std::hypot(r + 0.5 - py, c + 0.5 - px);
                    const double a = strength * std::clamp(halfWidth + 0.5 - dist, 0.0, 1.0);
                    float& out = alpha[std::size_t(r) * kWidth + c];
                    out = std::max(out, float(a));
                }
        }
    }
    return alpha;
}

// composite = a x foreground + (1 - a) x background, rounded, opaque.
inline Photo composite(const Photo& foreground, const Photo& background, const std::vector<float>& alpha)
{
    Photo out = background;
    for (std::size_t i = 0; i < alpha.size(); ++i)
        for (int k = 0; k < 3; ++k)
            out.rgba[4 * i + k] = std::uint8_t(
                std::lround(alpha[i] * foreground.rgba[4 * i + k] + (1.0f - alpha[i]) * background.rgba[4 * i + k]));
    return out;
}

} // namespace cutoutcomposite

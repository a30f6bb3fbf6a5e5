#pragma once
// The trimap the whole-job benchmarks set before generating a cut-out.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace benchtrimap {

/// Keep inside an ellipse over the middle, Delete outside a ring 1.5 % of the shorter side
/// wide, Blend in the ring: every stage of the generation has work. w bytes a row.
inline std::vector<std::uint8_t> ellipseTrimap(int w, int h)
{
    std::vector<std::uint8_t> map(std::size_t(w) * h);
    const double cy = h / 2.0, cx = w / 2.0, ay = h * 0.3, ax = w * 0.25;
    const double band = 0.015 * std::min(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double d = (std::hypot((r - cy) / ay, (c - cx) / ax) - 1.0) * std::min(ax, ay);
            map[std::size_t(r) * w + c] = d < -band / 2 ? 2 : d > band / 2 ? 4 : 8;
        }
    return map;
}

} // namespace benchtrimap

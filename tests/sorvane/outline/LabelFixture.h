#pragma once
// Label images written as strings: one letter per pixel ('a' is label 0, 'b' label 1, ...),
// '.' for -1 (no object). The frame carries the segmentation's 2-pixel margin of -1.

#include "geometry/Boxes.h"

#include <blitz/array.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::testing {

inline std::int32_t labelOf(char ch) { return ch == '.' ? -1 : ch - 'a'; }

struct LabelImage {
    IntBox box;                               // (0, 0) .. (rows - 1, columns - 1)
    blitz::Array<std::int32_t, 2> frame;      // box grown by 2, -1 outside the box
};

/// An array over box (inclusive corners), indexed in the box's own coordinates.
template <class T>
blitz::Array<T, 2> arrayOver(const IntBox& box)
{
    return blitz::Array<T, 2>(blitz::Range(box.lower[0], box.upper[0]), blitz::Range(box.lower[1], box.upper[1]));
}

inline LabelImage labelImage(const std::vector<std::string>& rows, std::int32_t margin = -1)
{
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(rows.front().size());
    LabelImage img{IntBox(0, 0, h - 1, w - 1), arrayOver<std::int32_t>(IntBox(-2, -2, h + 1, w + 1))};
    img.frame = margin;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            img.frame(r, c) = labelOf(rows[r][c]);
    return img;
}

inline std::vector<IntPoint> pts(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<IntPoint> v;
    for (const auto& p : list)
        v.push_back(IntPoint(p.first, p.second));
    return v;
}

inline std::vector<FloatPoint> fpts(std::initializer_list<std::pair<float, float>> list)
{
    std::vector<FloatPoint> v;
    for (const auto& p : list)
        v.push_back(FloatPoint(p.first, p.second));
    return v;
}

template <class Point>
std::string text(const std::vector<Point>& v)
{
    std::string s;
    for (const Point& p : v)
        s += "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")";
    return s;
}

} // namespace sorvane::testing

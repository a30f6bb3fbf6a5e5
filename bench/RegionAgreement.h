#pragma once
// How far two labellings of one image agree, or one strays from the true regions: boundary
// recall within kNear pixels and the undersegmentation error, for the flood benchmarks.

#include "geometry/Boxes.h"

#include <blitz/array.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace regionagreement {

using sorvane::IntBox;

constexpr int kNear = 2;   // boundary pixels this close (in rows and columns) count as met

// The labels of the image box, row by row, every one in 0 .. count - 1.
struct Labels {
    int rows = 0, columns = 0, count = 0;
    std::vector<std::int32_t> at;
};

inline Labels labelsOf(const blitz::Array<std::int32_t, 2>& frame, const IntBox& box, int count)
{
    Labels l{box.upper[0] - box.lower[0] + 1, box.upper[1] - box.lower[1] + 1, count, {}};
    l.at.reserve(std::size_t(l.rows) * std::size_t(l.columns));
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j)
            l.at.push_back(frame(i, j));
    return l;
}

inline std::vector<std::uint8_t> boundaries(const Labels& l)
{
    std::vector<std::uint8_t> b(l.at.size(), 0);
    for (int i = 0; i < l.rows; ++i)
        for (int j = 0; j < l.columns; ++j) {
            const std::size_t n = std::size_t(i) * std::size_t(l.columns) + std::size_t(j);
            b[n] = (j + 1 < l.columns && l.at[n] != l.at[n + 1])
                   || (i + 1 < l.rows && l.at[n] != l.at[n + std::size_t(l.columns)]);
        }
    return b;
}

// The share of from's boundary pixels with one of to's within kNear.
inline double recall(const Labels& l, const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to)
{
    std::size_t all = 0, met = 0;
    for (int i = 0; i < l.rows; ++i)
        for (int j = 0; j < l.columns; ++j) {
            if (!from[std::size_t(i) * std::size_t(l.columns) + std::size_t(j)])
                continue;
            ++all;
            bool near = false;
            for (int y = std::max(0, i - kNear); y <= std::min(l.rows - 1, i + kNear) && !near; ++y)
                for (int x = std::max(0, j - kNear); x <= std::min(l.columns - 1, j + kNear) && !near; ++x)
                    near = to[std::size_t(y) * std::size_t(l.columns) + std::size_t(x)] != 0;
            met += near;
        }
    return all ? double(met) / double(all) : 1.0;
}

// The undersegmentation error of segments s over reference segments r: each (s, r) overlap
// counts the smaller of its parts inside and outside r, summed over the pixels. The overlaps
// are found by sorting the pixels' pairs, so that hundreds of thousands of labels on either
// side need no table of every pair.
inline double undersegmentation(const Labels& s, const Labels& r)
{
    std::vector<std::uint64_t> pairs(s.at.size());
    std::vector<std::int64_t> size(std::size_t(s.count) + 1, 0);
    for (std::size_t n = 0; n < s.at.size(); ++n) {
        const auto a = std::uint32_t(s.at[n]), b = std::uint32_t(r.at[n]);
        pairs[n] = (std::uint64_t(a) << 32) | b;
        ++size[a];
    }
    std::sort(pairs.begin(), pairs.end());
    std::int64_t error = 0;
    for (std::size_t n = 0; n < pairs.size();) {
        std::size_t m = n;
        while (m < pairs.size() && pairs[m] == pairs[n])
            ++m;
        const auto in = std::int64_t(m - n);
        error += std::min(in, size[pairs[n] >> 32] - in);
        n = m;
    }
    return double(error) / double(s.at.size());
}

} // namespace regionagreement

#pragma once
// Status maps written as rows of characters, so a failing case shows its picture:
// 'K' Keep, 'D' Delete, 'B' Blend, '.' Unassigned, '0' outside the work area,
// 'f' Unassigned with the forced-edge flag.

#include "geometry/Boxes.h"
#include "image/PixelStatus.h"

#include <blitz/array.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace sorvane::testing_fixtures {

inline std::uint8_t statusOfChar(char c)
{
    switch (c) {
    case 'K': return SvPixelStatus::Keep;
    case 'D': return SvPixelStatus::Delete;
    case 'B': return SvPixelStatus::Complex;
    case '.': return SvPixelStatus::Unassigned;
    case '0': return 0;
    case 'f': return SvPixelStatus::Unassigned | SvPixelStatus::ForcedEdge;
    default: throw std::invalid_argument("unknown status character");
    }
}

inline char charOfStatus(std::uint8_t s)
{
    for (char c : {'K', 'D', 'B', '.', '0', 'f'})
        if (statusOfChar(c) == s)
            return c;
    return '?';
}

/// The map with its first element at base.
inline blitz::Array<std::uint8_t, 2> statusFromRows(std::initializer_list<const char*> rows,
                                                     IntPoint base = IntPoint(0, 0))
{
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(std::strlen(*rows.begin()));
    blitz::Array<std::uint8_t, 2> a(height, width);
    int r = 0;
    for (const char* row : rows) {
        if (static_cast<int>(std::strlen(row)) != width)
            throw std::invalid_argument("ragged status rows");
        for (int c = 0; c < width; ++c)
            a(r, c) = statusOfChar(row[c]);
        ++r;
    }
    a.reindexSelf(base);
    return a;
}

inline std::string rowsOfStatus(const blitz::Array<std::uint8_t, 2>& a)
{
    std::string s;
    for (int r = a.lbound(0); r <= a.ubound(0); ++r) {
        for (int c = a.lbound(1); c <= a.ubound(1); ++c)
            s += charOfStatus(a(r, c));
        s += '\n';
    }
    return s;
}

} // namespace sorvane::testing_fixtures

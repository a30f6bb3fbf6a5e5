#pragma once
// Two small operations that tie a two-dimensional array to a box of its index space.

#include "core/EngineErrors.h"
#include "core/HugePages.h"
#include "geometry/Boxes.h"

#include <blitz/array.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace sorvane {

/// The elements of array over box b, sharing its memory and indexed as in array: element
/// b.lower of the view is element b.lower of array. (A plain Blitz++ sub-array keeps the
/// array's base, so its first element would be indexed array's lower bound.)
template <class T>
blitz::Array<T, 2> viewOverBox(const blitz::Array<T, 2>& array, const IntBox& b)
{
    blitz::Array<T, 2> view = array(b.domain());
    view.reindexSelf(b.lower);
    return view;
}

/// Copies from's elements over box into to's (both cover box and are indexed alike); an
/// empty box copies nothing.
template <class T>
void copyOverBox(blitz::Array<T, 2>& to, const blitz::Array<T, 2>& from, const IntBox& box)
{
    if (isBoxEmpty(box))
        return;
    blitz::Array<T, 2> target = viewOverBox(to, box);
    target = viewOverBox(from, box);
}

/// fillOutsideBox over rows first .. last of the plane only (held to its rows): the rows are
/// independent, so bands of them may be filled side by side.
template <class T>
void fillOutsideBoxRows(blitz::Array<T, 2>& plane, const IntBox& b, T value, int first, int last)
{
    const IntBox d = arrayDomain(plane);
    if (isBoxEmpty(d))
        return;
    const std::ptrdiff_t rs = plane.stride(0);
    const std::ptrdiff_t cs = plane.stride(1);
    T* const origin = plane.data();   // element d.lower
    // Columns c0 .. c1 of row r, held to the plane's.
    auto fill = [&](int r, int c0, int c1) {
        const int from = std::max(c0, d.lower[1]);
        const int to = std::min(c1, d.upper[1]);
        T* p = origin + (r - d.lower[0]) * rs + (from - d.lower[1]) * cs;
        for (int c = from; c <= to; ++c, p += cs)
            *p = value;
    };
    for (int r = std::max(first, d.lower[0]); r <= std::min(last, d.upper[0]); ++r) {
        if (r < b.lower[0] || r > b.upper[0]) {
            fill(r, d.lower[1], d.upper[1]);
        } else {
            fill(r, d.lower[1], b.lower[1] - 1);
            fill(r, b.upper[1] + 1, d.upper[1]);
        }
    }
}

/// Sets every element of plane outside b to value, row by row (a row outside b's rows
/// whole, any other on either side of b's columns). b may reach beyond the plane.
template <class T>
void fillOutsideBox(blitz::Array<T, 2>& plane, const IntBox& b, T value)
{
    const IntBox d = arrayDomain(plane);
    fillOutsideBoxRows(plane, b, value, d.lower[0], d.upper[0]);
}

/// Gives array the box's extents (new storage, contents not kept) when they differ, then
/// moves its index space so that its first element has the box's lower corner as index.
/// An empty box gives an array of no elements with base (0, 0). When the new storage can
/// not be had (std::bad_alloc, SizeLimitExceeded), array is left empty, never with extents over no storage.
template <class T>
void resizeArrayToBox(const IntBox& box, blitz::Array<T, 2>& array)
{
    blitz::TinyVector<int, 2> extent;
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t e = std::int64_t(box.upper[axis]) - box.lower[axis] + 1;
        if (e > INT32_MAX)
            throw SizeLimitExceeded("no array can have that many rows or columns");
        extent[axis] = e > 0 ? static_cast<int>(e) : 0;
    }
    if (array.extent(0) != extent[0] || array.extent(1) != extent[1]) {
        // Blitz++'s resize sets the new extents and drops the old block before it allocates,
        // so a failed resize would leave extents that the next call takes for a match. The
        // old block goes first here too (the peak stays one block), then a local array is
        // made and only a complete one is taken over.
        array.free();
        blitz::Array<T, 2> fresh(extent);
        // Blitz++ leaves the storage of plain values untouched, so the advice comes before
        // the first write.
        adviseHugePages(fresh.data(), static_cast<std::size_t>(fresh.numElements()) * sizeof(T));
        array.reference(fresh);
    }
    // An array of no elements has no first element to place; it keeps base (0, 0), since
    // the far-off corners of an empty union box would overflow the data offset.
    array.reindexSelf(isBoxEmpty(box) ? IntPoint(0, 0) : box.lower);
}

} // namespace sorvane

#pragma once
// Integer points and boxes of the engine's two-dimensional arrays.
//
// Points are (row, column): component 0 is y, component 1 is x, so a point indexes an
// array directly. Boxes have inclusive corners and are empty exactly when lower > upper on
// an axis; there is no canonical empty value, so every test goes through isBoxEmpty.

#include <blitz/array.h>

#include <climits>
#include <cstdint>
#include <ostream>

namespace sorvane {

using IntPoint = blitz::TinyVector<int, 2>;
using FloatPoint = blitz::TinyVector<float, 2>;

inline float dot(const FloatPoint& a, const FloatPoint& b) { return a[0] * b[0] + a[1] * b[1]; }

struct IntBox {
    IntPoint lower;
    IntPoint upper;

    IntBox() : lower(1, 0), upper(0, 0) {}   // empty by the lower.row > upper.row form
    IntBox(IntPoint lo, IntPoint up) : lower(lo), upper(up) {}
    IntBox(int lowerRow, int lowerColumn, int upperRow, int upperColumn)
        : lower(lowerRow, lowerColumn), upper(upperRow, upperColumn) {}

    /// The same box as a Blitz++ domain, for selecting a sub-array view.
    blitz::RectDomain<2> domain() const { return blitz::RectDomain<2>(lower, upper); }
};

/// A box about to be grown by union: every point included makes it that point.
inline IntBox emptyBoxForUnion() { return IntBox(INT_MAX, INT_MAX, INT_MIN, INT_MIN); }

// ---- points ----------------------------------------------------------------------

// Blitz's own element-wise arithmetic over the two coordinates.
inline IntPoint pointAdd(const IntPoint& a, const IntPoint& b) { return IntPoint(a + b); }
inline IntPoint pointPlusScalar(const IntPoint& p, int s) { return IntPoint(p + s); }
inline IntPoint pointMinusScalar(const IntPoint& p, int s) { return IntPoint(p - s); }
inline IntPoint pointDivide(const IntPoint& p, int d) { return IntPoint(p / d); }
inline IntPoint pointMin(const IntPoint& a, const IntPoint& b) { return IntPoint(blitz::min(a, b)); }
inline IntPoint pointMax(const IntPoint& a, const IntPoint& b) { return IntPoint(blitz::max(a, b)); }
inline bool pointEquals(const IntPoint& a, const IntPoint& b) { return blitz::all(a == b); }

// Float comparison, so a NaN component makes the points unequal even with equal bits.
inline bool pointEqualsF(const FloatPoint& a, const FloatPoint& b) { return blitz::all(a == b); }
inline FloatPoint pointDifferenceF(const FloatPoint& a, const FloatPoint& b) { return FloatPoint(a - b); }
inline float squaredDistanceF(const FloatPoint& a, const FloatPoint& b)
{
    const float dr = a[0] - b[0];
    const float dc = a[1] - b[1];
    return dr * dr + dc * dc;
}
/// With f = 0.5 this is the centre of pixel p.
inline FloatPoint pointPlusFloat(const IntPoint& p, float f)
{
    return FloatPoint(static_cast<float>(p[0]) + f, static_cast<float>(p[1]) + f);
}
inline IntPoint truncateToIntPoint(const FloatPoint& q)
{
    return IntPoint(static_cast<int>(q[0]), static_cast<int>(q[1]));
}

// ---- boxes -----------------------------------------------------------------------

inline bool isBoxEmpty(const IntBox& b) { return b.lower[0] > b.upper[0] || b.lower[1] > b.upper[1]; }

/// The box spanned by two corners in any order; never empty.
inline IntBox boxFromCorners(const IntPoint& c1, const IntPoint& c2)
{
    return IntBox(pointMin(c1, c2), pointMax(c1, c2));
}

/// Clips b to o; true when something is left. Both axes are always processed, so a
/// disjoint pair leaves the computed max/min values, not a reset box.
inline bool intersectBoxInPlace(IntBox& b, const IntBox& o)
{
    b.lower = pointMax(b.lower, o.lower);
    b.upper = pointMin(b.upper, o.upper);
    return !isBoxEmpty(b);
}

inline IntBox intersectBoxes(const IntBox& a, const IntBox& b)
{
    return IntBox(pointMax(a.lower, b.lower), pointMin(a.upper, b.upper));
}

/// Grows b to cover o. An empty b takes o's form even when o is empty too.
inline void unionBox(IntBox& b, const IntBox& o)
{
    if (isBoxEmpty(b)) {
        b = o;
    } else if (!isBoxEmpty(o)) {
        b.lower = pointMin(b.lower, o.lower);
        b.upper = pointMax(b.upper, o.upper);
    }
}

inline void includePointInBox(IntBox& b, const IntPoint& p)
{
    if (isBoxEmpty(b)) {
        b = IntBox(p, p);
    } else {
        b.lower = pointMin(b.lower, p);
        b.upper = pointMax(b.upper, p);
    }
}

inline bool boxEquals(const IntBox& a, const IntBox& b)
{
    return pointEquals(a.lower, b.lower) && pointEquals(a.upper, b.upper);
}

inline IntBox boxAdd(const IntBox& a, const IntBox& b)
{
    return IntBox(pointAdd(a.lower, b.lower), pointAdd(a.upper, b.upper));
}

/// The box mirrored through the origin; a non-empty box stays non-empty.
inline IntBox reflectBox(const IntBox& b)
{
    return IntBox(-b.upper[0], -b.upper[1], -b.lower[0], -b.lower[1]);
}

/// Every offset d for which p shifted by d meets q.
inline IntBox boxPlusNegated(const IntBox& p, const IntBox& q) { return boxAdd(q, reflectBox(p)); }

/// q grown on each side by the extent of the kernel box p minus one.
inline IntBox growBoxBySize(const IntBox& p, const IntBox& q) { return boxAdd(q, boxPlusNegated(p, p)); }

/// The offsets d for which c shifted by d lies inside b.
inline IntBox boxErodedBy(const IntBox& b, const IntBox& c)
{
    return IntBox(b.lower[0] - c.lower[0], b.lower[1] - c.lower[1], b.upper[0] - c.upper[0], b.upper[1] - c.upper[1]);
}

/// C division: negative coordinates move toward zero, not downward.
inline IntBox boxDivide(const IntBox& b, int d) { return IntBox(pointDivide(b.lower, d), pointDivide(b.upper, d)); }

/// The index space of a two-dimensional array: base .. base + extent - 1 per axis.
template <class T>
IntBox arrayDomain(const blitz::Array<T, 2>& a)
{
    return IntBox(a.lbound(0), a.lbound(1), a.ubound(0), a.ubound(1));
}

/// Plain assignment, the element copy of extendBoxEdges for value elements.
struct AssignElement {
    template <class T>
    void operator()(T& target, const T& source) const { target = source; }
};

/// Fills everything of the plane outside b with the nearest edge value of b, each element
/// through copy(target, source). The rows above and below are filled first, over b's
/// columns; the side columns then run over all rows, so the corner areas take b's corner
/// elements. b must lie inside the plane. The plane is a view, so a temporary (a component
/// or transposed view) may be passed.
template <class T, class Copy = AssignElement>
void extendBoxEdges(blitz::Array<T, 2> plane, const IntBox& b, Copy copy = Copy())
{
    const IntBox d = arrayDomain(plane);
    const std::ptrdiff_t cs = plane.stride(1);
    auto copyRow = [&](int from, int to) {
        const T* src = &plane(from, b.lower[1]);
        T* dst = &plane(to, b.lower[1]);
        for (int c = b.lower[1]; c <= b.upper[1]; ++c, src += cs, dst += cs)
            copy(*dst, *src);
    };
    for (int r = d.lower[0]; r < b.lower[0]; ++r)
        copyRow(b.lower[0], r);
    for (int r = d.upper[0]; r > b.upper[0]; --r)
        copyRow(b.upper[0], r);
    for (int r = d.lower[0]; r <= d.upper[0]; ++r) {
        T* first = &plane(r, d.lower[1]);
        auto at = [&](int c) -> T& { return first[(c - d.lower[1]) * cs]; };
        // The edge elements lie inside b and are never written by this row's fill.
        const T& left = at(b.lower[1]);
        const T& right = at(b.upper[1]);
        for (int c = d.lower[1]; c < b.lower[1]; ++c)
            copy(at(c), left);
        for (int c = d.upper[1]; c > b.upper[1]; --c)
            copy(at(c), right);
    }
}

// Text form used in diagnostics: "[row,column]" and "[lower, upper]".
inline std::ostream& writePoint(std::ostream& os, const IntPoint& p) { return os << '[' << p[0] << ',' << p[1] << ']'; }
inline std::ostream& operator<<(std::ostream& os, const IntBox& b)
{
    os << '[';
    writePoint(os, b.lower) << ", ";
    return writePoint(os, b.upper) << ']';
}

} // namespace sorvane

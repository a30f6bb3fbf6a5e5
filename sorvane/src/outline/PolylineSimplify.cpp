#include "outline/PolylineSimplify.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace sorvane {
namespace {

// Float points keep their own precision, so results are pinned to the float bits.
struct FloatMath {
    using Real = float;
    static Real component(const FloatPoint& p, int i) { return p[i]; }
};

// Lattice vertices: differences and products are exact in double for any int coordinate.
struct IntMath {
    using Real = double;
    static Real component(const IntPoint& p, int i) { return static_cast<double>(p[i]); }
};

template <class Point> struct MathOf;
template <> struct MathOf<FloatPoint> { using Type = FloatMath; };
template <> struct MathOf<IntPoint> { using Type = IntMath; };

template <class Point>
typename MathOf<Point>::Type::Real squaredDistance(const Point& a, const Point& b)
{
    using M = typename MathOf<Point>::Type;
    const auto dr = M::component(a, 0) - M::component(b, 0);
    const auto dc = M::component(a, 1) - M::component(b, 1);
    return dr * dr + dc * dc;
}

// The first of the farthest points strictly between s and e whose distance from the line
// through them exceeds the tolerance; -1 when there is none.
template <class Point>
std::ptrdiff_t splitPoint(const std::vector<Point>& pts, std::ptrdiff_t s, std::ptrdiff_t e, float tolerance)
{
    using M = typename MathOf<Point>::Type;
    using Real = typename M::Real;
    if (e <= s + 1)
        return -1;
    const Real sr = M::component(pts[s], 0);
    const Real sc = M::component(pts[s], 1);
    const Real er = M::component(pts[e], 0) - sr;
    const Real ec = M::component(pts[e], 1) - sc;
    // h is the distance from the line times |e - s|, so the limit carries the same factor.
    Real limit = std::sqrt(squaredDistance(pts[e], pts[s])) * static_cast<Real>(tolerance);
    std::ptrdiff_t split = -1;
    for (std::ptrdiff_t q = s + 1; q < e; ++q) {
        const Real h = std::abs((M::component(pts[q], 0) - sr) * ec - (M::component(pts[q], 1) - sc) * er);
        if (h > limit) {
            split = q;
            limit = h;
        }
    }
    return split;
}

// Writes the kept points of the run [s, e) to pts[w...]; e itself is left to the caller.
// The write position never passes the run's current start, so writing in place is safe.
template <class Point>
void simplifyRun(std::vector<Point>& pts, std::ptrdiff_t s, std::ptrdiff_t e, float tolerance,
                 std::vector<std::ptrdiff_t>& stack, std::ptrdiff_t& w)
{
    stack.clear();
    stack.push_back(e);
    std::ptrdiff_t start = s;
    while (!stack.empty()) {
        const std::ptrdiff_t end = stack.back();
        const std::ptrdiff_t split = splitPoint(pts, start, end, tolerance);
        if (split < 0) {
            pts[w++] = pts[start];
            start = end;
            stack.pop_back();
        } else {
            stack.push_back(split);
        }
    }
}

template <class Point>
bool samePoint(const Point& a, const Point& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

template <class Point>
void simplify(std::vector<Point>& pts, float tolerance)
{
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(pts.size());
    if (n < 2)
        return;
    const Point last = pts[n - 1];
    std::vector<std::ptrdiff_t> stack;
    std::ptrdiff_t w = 0;
    if (samePoint(pts[0], last)) {
        if (n < 3)
            return;
        std::ptrdiff_t farthest = 1;
        auto best = squaredDistance(pts[1], pts[0]);
        for (std::ptrdiff_t i = 2; i <= n - 2; ++i) {
            const auto dist = squaredDistance(pts[i], pts[0]);
            if (dist > best) {
                best = dist;
                farthest = i;
            }
        }
        simplifyRun(pts, 0, farthest, tolerance, stack, w);
        simplifyRun(pts, farthest, n - 1, tolerance, stack, w);
    } else {
        simplifyRun(pts, 0, n - 1, tolerance, stack, w);
    }
    pts[w++] = last;
    pts.resize(static_cast<std::size_t>(w));
}

} // namespace

void simplifyPolyline(std::vector<FloatPoint>& points, float tolerance) { simplify(points, tolerance); }
void simplifyPolyline(std::vector<IntPoint>& points, float tolerance) { simplify(points, tolerance); }

} // namespace sorvane

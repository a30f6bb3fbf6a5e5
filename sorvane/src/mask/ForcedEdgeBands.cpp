/*
 * Draws user-forced edges into a cut-out by giving the pixels near each polyline a smooth alpha
 * ramp from its Delete side to its Keep side. The status plane first decides which side of each
 * edge is Keep. Segments and then their joints write signed distances, in units of the edge's own
 * width, into one plane shared by all edges, where the value nearest zero survives. Only after the
 * plane is complete are the touched output pixels composed from the source. Open ends are blended
 * last, because they mix with what is already in the output.
 */
#include "mask/ForcedEdgeBands.h"

#include "image/PixelStatus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace sorvane {

namespace {

// A quarter turn from axis 0 towards axis 1: (1, 0) becomes (0, 1). The meaning of a side of +1 or
// -1, and of the turn sign in bandJoint, rests on this direction.
FloatPoint normalOf(const FloatPoint& u) { return FloatPoint(-u[1], u[0]); }
// In double, so that the length of a segment between far-apart finite vertices does not
// overflow to infinity and leave a zero direction.
float lengthOf(const FloatPoint& a)
{
    return static_cast<float>(std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1]));
}
FloatPoint pixelCentre(int i, int j) { return FloatPoint(float(i) + 0.5f, float(j) + 0.5f); }

bool isFinitePoint(const FloatPoint& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Coordinates far beyond any image are pinned before truncation, so a wild vertex or width
// gives an empty or clipped box instead of an undefined conversion.
constexpr double kCoordinateLimit = 1e9;
std::int64_t truncPinned(double v)
{
    return static_cast<std::int64_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// trunc of both points, normalised, grown by trunc(ceil(r)) and clipped; empty for a NaN radius.
IntBox grownBox(const FloatPoint& p, const FloatPoint& q, float r, const IntBox& clip)
{
    // A NaN width reaches this point as a NaN radius, so the edge draws nothing.
    if (std::isnan(r))
        return IntBox();
    const std::int64_t g = truncPinned(std::ceil(double(r)));
    IntBox box;
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t a = truncPinned(p[axis]);
        const std::int64_t b = truncPinned(q[axis]);
        const std::int64_t lo = std::max<std::int64_t>(std::min(a, b) - g, clip.lower[axis]);
        const std::int64_t hi = std::min<std::int64_t>(std::max(a, b) + g, clip.upper[axis]);
        // These pins keep the casts within int and make a box beyond the clip come out empty. With
        // clip 0..99, points at 150 and 160 and g = 2, lo is 148 and becomes 100 while hi is 99.
        box.lower[axis] = int(std::min<std::int64_t>(lo, std::int64_t(clip.upper[axis]) + 1));
        box.upper[axis] = int(std::max<std::int64_t>(hi, std::int64_t(clip.lower[axis]) - 1));
    }
    return box;
}

// The work cell of a probe position, truncated toward zero; false when it lies outside.
bool probeCell(const FloatPoint& p, const IntBox& domain, IntPoint& cell)
{
    for (int axis = 0; axis < 2; ++axis) {
        // Written as a negated range test so that NaN fails it too; the cast below would be
        // undefined for NaN or huge values.
        if (!(p[axis] > -kCoordinateLimit && p[axis] < kCoordinateLimit))
            return false;
        cell[axis] = static_cast<int>(p[axis]);
        if (cell[axis] < domain.lower[axis] || cell[axis] > domain.upper[axis])
            return false;
    }
    return true;
}

// Reach of the band in output pixels: at least two work cells along axis 0, but at most four
// widths so that the quantised value fits. At scale 1, width 5 gives 5, width 1 gives 2 and width
// 0.25 gives 1. A zero width gives 0, and the strict comparisons with r then accept no pixel.
float bandRadius(float w, const FloatPoint& scale) { return std::min(4.0f * w, std::max(w, 2.0f * scale[0])); }

// Rounds to the nearest step, where one width is 8192 steps: half a width gives 4096 and a full
// width on the other side gives -8192.
int quantiseBand(float delta, float w)
{
    const float v = std::clamp(delta / w, -4.0f, 4.0f);
    return static_cast<int>(std::floor(v * kBandFixedPoint + 0.5f));
}

// Magnitudes are compared as ints: a value of four widths (32768) is never stored, so it
// can never replace the empty marker nor overflow the 16-bit plane.
void updateBand(int q, int i, int j, std::vector<IntPoint>& touched, blitz::Array<std::int16_t, 2>& band)
{
    // The strict comparison lets the first writer win a tie. A pixel joins touched only when it
    // leaves the empty state, so it is listed once however many segments reach it.
    std::int16_t& current = band(i, j);
    const int magnitude = current == kBandEmpty ? 32768 : std::abs(int(current));
    if (std::abs(q) >= magnitude)
        return;
    if (current == kBandEmpty)
        touched.push_back(IntPoint(i, j));
    current = static_cast<std::int16_t>(q);
}

// Needs at least one point; callers reach it only for edges that were given a side, which have two
// or more.
bool isClosed(const ForcedEdgeRecord& e) { return pointEqualsF(e.points.front(), e.points.back()); }

// Writes the band of one straight piece. Multiplying the normal by side makes distances positive
// towards Keep, whichever way the polyline was drawn.
void segmentBand(float w, float r, int side, const FloatPoint& p, const FloatPoint& q, std::vector<IntPoint>& touched,
                 blitz::Array<std::int16_t, 2>& band)
{
    const IntBox box = grownBox(p, q, r, arrayDomain(band));
    if (isBoxEmpty(box))
        return;
    const FloatPoint d = pointDifferenceF(q, p);
    const float length = lengthOf(d);
    if (length == 0.0f || !std::isfinite(length))
        return;
    const FloatPoint u(d[0] / length, d[1] / length);
    const FloatPoint n0 = normalOf(u);
    const FloatPoint n(float(side) * n0[0], float(side) * n0[1]);
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j) {
            // Pixels beyond either end of the segment come back as FLT_MAX and fail the test
            // against r; the wedge this leaves at a bend is filled by bandJoint.
            const float delta = projectOntoSegment(u, n, pointDifferenceF(pixelCentre(i, j), p), length);
            if (std::abs(delta) < r)
                updateBand(quantiseBand(delta, w), i, j, touched, band);
        }
}

// S = s^2 (3 - 2s) of the band value's position across the transition.
float smoothStep(float s)
{
    // The clamp matters because the band can reach past one width: from there on the pixel is
    // fully opaque on the Keep side and fully transparent on the other.
    s = std::clamp(s, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

// The 8-bit alphas scale by just under 256 (band and cap differ in the last digit); the
// 16-bit ones by maximum + 1 and are capped, so S = 1 gives the maximum exactly.
template <class Px>
typename Px::Channel transitionAlpha(float smooth, float eightBitFactor)
{
    using C = typename Px::Channel;
    if constexpr (Px::eightBit) {
        return static_cast<C>(eightBitFactor * smooth);
    } else {
        const int a = static_cast<int>((float(Px::opaque) + 1.0f) * smooth);
        return static_cast<C>(std::min<int>(Px::opaque, a));
    }
}

template <class Px>
bool isOpaqueEnough(const typename Px::Pixel& p, float opaqueFraction)
{
    return float(p[Px::alpha]) >= opaqueFraction * float(Px::opaque);
}

} // namespace

// Signed distance of x from the segment's line, with x taken relative to the segment's start. u
// and n must be unit vectors; both ends count as inside.
float projectOntoSegment(const FloatPoint& u, const FloatPoint& n, const FloatPoint& x, float length)
{
    const float along = dot(x, u);
    if (along < 0.0f || along > length)
        return FLT_MAX;
    return dot(x, n);
}

// Returns 1 when Keep lies along normalOf the edge direction, -1 when it lies opposite, and 0 when
// that cannot be decided. It walks outwards on both sides from the middle of the longest segment
// until the status bits of the two probed cells differ in a telling way. The whole polyline takes
// the answer found there.
int forcedEdgeSide(const blitz::Array<std::uint8_t, 2>& status, const FloatPoint& scale,
                   const std::vector<FloatPoint>& points)
{
    if (points.size() < 2)
        return 0;
    std::size_t longest = 1;
    float longestSquared = squaredDistanceF(points[1], points[0]);
    for (std::size_t k = 2; k < points.size(); ++k) {
        const float s = squaredDistanceF(points[k], points[k - 1]);
        if (s > longestSquared) {
            longestSquared = s;
            longest = k;
        }
    }
    // Points are in output pixels but status is indexed by work cell, hence the division by scale.
    const FloatPoint a(points[longest - 1][0] / scale[0], points[longest - 1][1] / scale[1]);
    const FloatPoint b(points[longest][0] / scale[0], points[longest][1] / scale[1]);
    if (pointEqualsF(a, b))
        return 0;
    const FloatPoint d = pointDifferenceF(b, a);
    const float length = lengthOf(d);
    if (!std::isfinite(length))
        return 0;
    const FloatPoint n = normalOf(FloatPoint(d[0] / length, d[1] / length));
    const FloatPoint m((a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f);
    const IntBox domain = arrayDomain(status);
    auto has = [&](const IntPoint& p, std::uint8_t bit) { return (status(p) & bit) != 0; };
    // The probes move one cell length further out each round, and the loop ends at the latest when
    // both have left the finite status box.
    for (int step = 0;; ++step) {
        const float t = 1.5f + float(step);
        IntPoint plus, minus;
        const bool plusInside = probeCell(FloatPoint(m[0] + t * n[0], m[1] + t * n[1]), domain, plus);
        const bool minusInside = probeCell(FloatPoint(m[0] - t * n[0], m[1] - t * n[1]), domain, minus);
        int side = 0;
        if (plusInside && minusInside) {
            // A bit counts only when one probe has it and the other lacks it. Two Keep cells, or
            // two cells with neither bit, leave side at 0 and the walk goes on.
            const bool kp = has(plus, SvPixelStatus::Keep), km = has(minus, SvPixelStatus::Keep);
            const bool dp = has(plus, SvPixelStatus::Delete), dm = has(minus, SvPixelStatus::Delete);
            if (kp && !km)
                side = 1;
            else if (dp && !dm)
                side = -1;
            else if (!kp && km)
                side = -1;
            else if (!dp && dm)
                side = 1;
        } else if (plusInside) {
            // With the other probe outside the box there is nothing to compare, so this cell's own
            // bits decide, Keep before Delete.
            side = has(plus, SvPixelStatus::Keep) ? 1 : has(plus, SvPixelStatus::Delete) ? -1 : 0;
        } else if (minusInside) {
            side = has(minus, SvPixelStatus::Keep) ? -1 : has(minus, SvPixelStatus::Delete) ? 1 : 0;
        } else {
            return 0;
        }
        if (side != 0)
            return side;
    }
}

// Fills the gap that two segments leave on the outer side of their shared vertex v, using the
// plain distance to v as the band value.
void bandJoint(float w, float r, int side, const FloatPoint& a, const FloatPoint& v, const FloatPoint& c,
               std::vector<IntPoint>& touched, blitz::Array<std::int16_t, 2>& band)
{
    const FloatPoint in = pointDifferenceF(v, a);
    const FloatPoint out = pointDifferenceF(c, v);
    // Cross product of the two directions: positive when the path bends towards normalOf(in),
    // which puts the gap on the opposite side. It is zero for a straight run, which leaves no gap.
    const float turn = in[0] * out[1] - in[1] * out[0];
    if (turn == 0.0f || std::isnan(turn))
        return;
    const int sign = turn > 0.0f ? -side : side;   // the outer side of the turn
    const IntBox box = grownBox(v, v, r, arrayDomain(band));
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j) {
            const float d0 = lengthOf(pointDifferenceF(pixelCentre(i, j), v));
            // The whole disc is offered, inner side included. A pixel that projects onto an
            // adjoining segment is no farther from it than from v, so the segment's value, written
            // earlier, stays.
            if (d0 < r)
                updateBand(sign * quantiseBand(d0, w), i, j, touched, band);
        }
}

// Builds the shared distance plane and the side of each edge. Values are compared in widths, not
// pixels: one pixel from an edge of width 4 (2048) beats one pixel from an edge of width 2 (4096).
ForcedEdgeBand buildForcedEdgeBand(const IntBox& outputBox, const blitz::Array<std::uint8_t, 2>& status,
                                   const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges)
{
    ForcedEdgeBand result;
    result.band.resize(blitz::shape(std::max(0, outputBox.upper[0] - outputBox.lower[0] + 1),
                                    std::max(0, outputBox.upper[1] - outputBox.lower[1] + 1)));
    // Makes the plane addressable by output coordinates, so arrayDomain(band) is the output box
    // that the segment and joint boxes are clipped to.
    if (!isBoxEmpty(outputBox))
        result.band.reindexSelf(outputBox.lower);
    result.band = std::int16_t(kBandEmpty);
    result.edgeSide.assign(edges.size(), 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const ForcedEdgeRecord& edge = edges[e];
        const std::vector<FloatPoint>& v = edge.points;
        // A skipped edge keeps side 0, which also keeps forcedEdgeBands from drawing caps for it.
        // Finite points are needed because the coordinate pinning does not remove NaN.
        if (v.size() < 2 || !std::all_of(v.begin(), v.end(), isFinitePoint))
            continue;
        const float w = edge.width;
        const float r = bandRadius(w, scale);
        const int side = forcedEdgeSide(status, scale, v);
        result.edgeSide[e] = side;
        if (side == 0)
            continue;
        for (std::size_t k = 0; k + 1 < v.size(); ++k)
            segmentBand(w, r, side, v[k], v[k + 1], result.touched, result.band);
        // Runs after all segments of the edge so that a tie at a vertex goes to the segment's
        // value.
        for (std::size_t k = 1; k + 1 < v.size(); ++k)
            bandJoint(w, r, side, v[k - 1], v[k], v[k + 1], result.touched, result.band);
        const std::size_t n = v.size();
        // In a closed edge the last point repeats the first, so the loop above misses that corner;
        // its outgoing neighbour is v[1].
        if (isClosed(edge) && n >= 3)
            bandJoint(w, r, side, v[n - 2], v[n - 1], v[1], result.touched, result.band);
    }
    return result;
}

// Fades the band out over one width beyond the open end e, where n is the neighbouring vertex. The
// direction u points outwards from the polyline, so the caller chooses sign to suit.
template <class Px>
void bandEndCap(float w, float r, int sign, const FloatPoint& n, const FloatPoint& e,
                blitz::Array<typename Px::Pixel, 2>& output, const blitz::Array<typename Px::Pixel, 2>& source,
                float opaqueFraction)
{
    const FloatPoint d = pointDifferenceF(e, n);
    const float length = lengthOf(d);
    if (length == 0.0f || !std::isfinite(length))
        return;
    const FloatPoint u(d[0] / length, d[1] / length);
    const FloatPoint n0 = normalOf(u);
    const FloatPoint across(float(sign) * n0[0], float(sign) * n0[1]);
    const FloatPoint f(e[0] + w * u[0], e[1] + w * u[1]);
    const IntBox box = grownBox(f, e, r, arrayDomain(output));
    for (int i = box.lower[0]; i <= box.upper[0]; ++i)
        for (int j = box.lower[1]; j <= box.upper[1]; ++j) {
            const FloatPoint x = pointDifferenceF(pixelCentre(i, j), e);
            // t runs from 0 at the end point to 1 one width further on. The negated test also
            // drops the NaN that a zero width can give.
            const float t = dot(x, u) / w;
            if (!(t >= 0.0f && t < 1.0f))
                continue;
            const float delta = dot(x, across);
            if (!(std::abs(delta) < r))
                continue;
            const typename Px::Pixel& src = source(i, j);
            if (!isOpaqueEnough<Px>(src, opaqueFraction))
                continue;
            typename Px::Pixel pixel = src;
            pixel[Px::alpha] = transitionAlpha<Px>(smoothStep((delta / w + 1.0f) / 2.0f), 255.9999f);
            typename Px::Pixel& out = output(i, j);
            // Mixes with the pixel already in the output, so the result depends on earlier writes:
            // at t = 0.25, a new 200 over an existing 100 gives 175.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<typename Px::Channel>((1.0f - t) * float(pixel[c]) + t * float(out[c]));
        }
}

// Composes all edges into output and returns 0 if at least one edge was given a side, else 1 with
// output unchanged. source must cover output's coordinates, since both are read at the same index.
template <class Px>
int forcedEdgeBands(float opaqueFraction, blitz::Array<typename Px::Pixel, 2>& output,
                    const blitz::Array<typename Px::Pixel, 2>& source, const blitz::Array<std::uint8_t, 2>& status,
                    const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges, ProgressRange)
{
    if (edges.empty())
        return 1;
    const ForcedEdgeBand b = buildForcedEdgeBand(arrayDomain(output), status, scale, edges);
    for (const IntPoint& p : b.touched) {
        const typename Px::Pixel& src = source(p);
        if (!isOpaqueEnough<Px>(src, opaqueFraction))
            continue;
        // Colour and alpha already in the output are replaced, and the source's own alpha gives
        // way to the ramp. A band value of 4096 gives s = 0.75, a smooth value of 0.84375 and an
        // 8-bit alpha of 215; on the edge itself it is 127.
        typename Px::Pixel& out = output(p);
        out = src;
        const float s = (1.0f + float(b.band(p)) / kBandFixedPoint) / 2.0f;
        out[Px::alpha] = transitionAlpha<Px>(smoothStep(s), 255.999f);
    }
    bool anyOriented = false;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const int side = b.edgeSide[e];
        if (side == 0)
            continue;
        anyOriented = true;
        const ForcedEdgeRecord& edge = edges[e];
        if (isClosed(edge))
            continue;
        const std::vector<FloatPoint>& v = edge.points;
        const std::size_t n = v.size();
        const float r = bandRadius(edge.width, scale);
        // At the first point the outward direction runs against the polyline, which flips the
        // normal; negating side keeps positive distances towards Keep. At the last point the two
        // directions agree.
        bandEndCap<Px>(edge.width, r, -side, v[1], v[0], output, source, opaqueFraction);
        bandEndCap<Px>(edge.width, r, side, v[n - 2], v[n - 1], output, source, opaqueFraction);
    }
    return anyOriented ? 0 : 1;
}

// The template bodies live in this source file, so each pixel format used elsewhere needs an
// explicit instance here.
#define SORVANE_FORCED_EDGE_INSTANCES(Px)                                                                          \
    template int forcedEdgeBands<Px>(float, blitz::Array<Px::Pixel, 2>&, const blitz::Array<Px::Pixel, 2>&,        \
                                     const blitz::Array<std::uint8_t, 2>&, const FloatPoint&,                      \
                                     const std::vector<ForcedEdgeRecord>&, ProgressRange);                         \
    template void bandEndCap<Px>(float, float, int, const FloatPoint&, const FloatPoint&,                          \
                                 blitz::Array<Px::Pixel, 2>&, const blitz::Array<Px::Pixel, 2>&, float);
SORVANE_FORCED_EDGE_INSTANCES(Rgba8)
SORVANE_FORCED_EDGE_INSTANCES(Rgba16)
SORVANE_FORCED_EDGE_INSTANCES(Rgba32768)
#undef SORVANE_FORCED_EDGE_INSTANCES

} // namespace sorvane

#pragma once
// Forced edges: polylines the user drew where the cut-out border must run. Near every edge
// the output gets the source colour and a clean alpha step, full on the Keep side and zero
// on the Delete side, across twice the edge's width. Runs at output resolution after every
// other stage of mask generation.

#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>
#include <vector>

namespace sorvane {

/// One forced edge in output pixels: width and vertices (row, column). An edge whose last
/// vertex equals its first is closed.
struct ForcedEdgeRecord {
    float width = 0.0f;
    std::vector<FloatPoint> points;
};

/// Band values: signed distance in 1/8192 of the edge's width, clamped to four widths,
/// positive on the Keep side; the empty marker stands for "no band yet".
inline constexpr int kBandEmpty = -32768;
inline constexpr float kBandFixedPoint = 8192.0f;

/// x · n for a position x (relative to the segment's start) that projects onto the
/// segment of unit direction u and length L; the largest float for one beyond either end.
float projectOntoSegment(const FloatPoint& u, const FloatPoint& n, const FloatPoint& x, float length);

/// +1 when Keep lies on the positive side of the normal (-u.column, u.row) of the edge's
/// longest segment, -1 on the negative side, 0 when probing the status (work resolution,
/// status coordinates) found no side. points are in output pixels; scale maps work cells
/// to output pixels.
int forcedEdgeSide(const blitz::Array<std::uint8_t, 2>& status, const FloatPoint& scale,
                   const std::vector<FloatPoint>& points);

/// The band of the edges over the output box: touched lists the pixels that got a value,
/// in the order of first setting; band holds kBandEmpty elsewhere. edgeSide gets one entry
/// per edge. Exposed for the compositor and its tests.
struct ForcedEdgeBand {
    blitz::Array<std::int16_t, 2> band;
    std::vector<IntPoint> touched;
    std::vector<int> edgeSide;
};
ForcedEdgeBand buildForcedEdgeBand(const IntBox& outputBox, const blitz::Array<std::uint8_t, 2>& status,
                                   const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges);

/// The round join at vertex v (previous a, next c): the outer side of the turn gets the
/// distance to v.
void bandJoint(float w, float r, int side, const FloatPoint& a, const FloatPoint& v, const FloatPoint& c,
               std::vector<IntPoint>& touched, blitz::Array<std::int16_t, 2>& band);

/// Writes the bands into output: every opaque source pixel of the band takes the source
/// colour and the smoothstep alpha of its band value; then the open ends of every oriented
/// edge fade over one width into what output held. output and source cover the output box
/// in output coordinates; status is the work array (Keep 2, Delete 4) in status
/// coordinates; only source pixels with alpha >= opaqueFraction x the channel maximum are
/// written. Returns 0 when at least one edge was oriented, 1 otherwise (also for no edges,
/// with nothing written). The progress range is not used. Engine thread; throws
/// std::bad_alloc.
template <class Px>
int forcedEdgeBands(float opaqueFraction, blitz::Array<typename Px::Pixel, 2>& output,
                    const blitz::Array<typename Px::Pixel, 2>& source, const blitz::Array<std::uint8_t, 2>& status,
                    const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges, ProgressRange progress);

/// The fade beyond the open end e of an edge whose neighbouring vertex is n.
template <class Px>
void bandEndCap(float w, float r, int sign, const FloatPoint& n, const FloatPoint& e,
                blitz::Array<typename Px::Pixel, 2>& output, const blitz::Array<typename Px::Pixel, 2>& source,
                float opaqueFraction);

inline int forcedEdgeBands8(float opaqueFraction, blitz::Array<Rgba8::Pixel, 2>& output,
                            const blitz::Array<Rgba8::Pixel, 2>& source, const blitz::Array<std::uint8_t, 2>& status,
                            const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges, ProgressRange progress)
{
    return forcedEdgeBands<Rgba8>(opaqueFraction, output, source, status, scale, edges, progress);
}
inline int forcedEdgeBands16(float opaqueFraction, blitz::Array<Rgba16::Pixel, 2>& output,
                             const blitz::Array<Rgba16::Pixel, 2>& source, const blitz::Array<std::uint8_t, 2>& status,
                             const FloatPoint& scale, const std::vector<ForcedEdgeRecord>& edges,
                             ProgressRange progress)
{
    return forcedEdgeBands<Rgba16>(opaqueFraction, output, source, status, scale, edges, progress);
}
inline int forcedEdgeBands32768(float opaqueFraction, blitz::Array<Rgba32768::Pixel, 2>& output,
                                const blitz::Array<Rgba32768::Pixel, 2>& source,
                                const blitz::Array<std::uint8_t, 2>& status, const FloatPoint& scale,
                                const std::vector<ForcedEdgeRecord>& edges, ProgressRange progress)
{
    return forcedEdgeBands<Rgba32768>(opaqueFraction, output, source, status, scale, edges, progress);
}

} // namespace sorvane

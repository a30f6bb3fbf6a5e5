/*
 * Builds object outlines from a label frame in a fixed sequence: the margin is cleared, boundaries
 * are traced, points are placed, then simplified and rounded. Clearing must come first because the
 * tracer needs a ring of one single value around the box. Simplification precedes rounding, so the
 * tolerance is applied to the placed points and not to cut corners. The caller's label frame is
 * changed in its margin, and the outline list is emptied even when nothing is traced.
 */
#include "outline/RegionOutlines.h"

#include "outline/BoundaryTracer.h"
#include "outline/CornerRounding.h"
#include "outline/PointModes.h"
#include "outline/PolylineSimplify.h"

#include <algorithm>
#include <stdexcept>

namespace sorvane {
namespace {

// Serves both as the margin's fill value and as the label that excludes a boundary, so the two
// uses must stay the same.
constexpr std::int32_t kNoObject = -1;

// Only the frame's margin is written: a walk over every pixel to find it took longer than
// the tracing's own setup on a camera photo.
void clearOutsideBox(blitz::Array<std::int32_t, 2>& frame, const IntBox& box)
{
    const IntBox d = arrayDomain(frame);
    for (int r = d.lower[0]; r <= d.upper[0]; ++r) {
        if (r < box.lower[0] || r > box.upper[0]) {
            for (int c = d.lower[1]; c <= d.upper[1]; ++c)
                frame(r, c) = kNoObject;
            continue;
        }
        // The min and max keep the writes inside the frame. For frame columns -2 to 11 and box
        // columns 0 to 9, the two loops write -2, -1 and 10, 11.
        for (int c = d.lower[1]; c < std::min(box.lower[1], d.upper[1] + 1); ++c)
            frame(r, c) = kNoObject;
        for (int c = std::max(box.upper[1] + 1, d.lower[1]); c <= d.upper[1]; ++c)
            frame(r, c) = kNoObject;
    }
}

} // namespace

void collectRegionOutlines(float imageTol, const IntBox& imageBox, blitz::Array<std::int32_t, 2>& labelFrame,
                           const OutlineShaping& shaping, std::vector<OutlineRecord>& outlines, ProgressRange range)
{
    outlines.clear();
    // Written as a negated comparison so that a NaN also returns here.
    if (!(imageTol > 1.0f) || isBoxEmpty(imageBox))
        return;
    const IntBox frame = arrayDomain(labelFrame);
    // Shrinking the frame by 1 turns the need for a one-pixel ring into a plain test that the
    // image box lies inside.
    const IntBox inner(pointPlusScalar(frame.lower, 1), pointMinusScalar(frame.upper, 1));
    if (isBoxEmpty(inner) || !boxEquals(intersectBoxes(inner, imageBox), imageBox))
        throw std::invalid_argument("region outlines: the label frame does not cover the image box grown by 1");

    // The shares follow the steps' times on a 48 MP photograph: the scan takes most.
    clearOutsideBox(labelFrame, imageBox);
    range.progress(0.05f);
    std::vector<BoundaryRecord> boundaries;
    traceRegionBoundaries(imageBox, boundaries, labelFrame, range.split(0.85f));

    outlines.reserve(boundaries.size());
    for (const BoundaryRecord& b : boundaries) {
        // Tested before a record is added, so border boundaries leave no empty outline behind.
        if (b.rightLabel == kNoObject || b.leftLabel == kNoObject)
            continue;
        outlines.emplace_back();
        placeOutlinePoints(b.vertices, shaping.pointMode, outlines.back().points);
    }
    // The vertex chains are no longer needed once points are placed, and shrinking asks for their
    // memory back before shaping starts.
    boundaries.clear();
    boundaries.shrink_to_fit();
    range.progress(0.9f);

    if (shaping.simplifyTolerance != 0.0f)
        for (OutlineRecord& o : outlines)
            simplifyPolyline(o.points, shaping.simplifyTolerance);
    range.progress(0.93f);
    if (shaping.cornerSize != 0.0f) {
        for (OutlineRecord& o : outlines)
            roundCorners(o.points, shaping.cornerSize);
        range.progress(0.965f);
        // The second pass cuts the corners left by the first. A closed square of 5 points becomes
        // 9, then 17.
        for (OutlineRecord& o : outlines)
            roundCorners(o.points, shaping.cornerSize);
    }
    range.progress(1.0f);
}

} // namespace sorvane

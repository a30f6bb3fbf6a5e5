#include "selection/Despeckle.h"

#include "classification/ClassificationState.h"
#include "core/EngineErrors.h"
#include "image/ArrayBoxes.h"
#include "morphology/LineFilters.h"
#include "status/EditMasks.h"
#include "status/RecordStatusUndo.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

namespace sorvane {
namespace {

// Coverage values: 0 uncovered (or eroded), 1 covered and unpainted, 2 painted. A painted
// pixel is always covered (its own shifted mark lies in its window), so the three values
// split the plane exactly.
constexpr std::int32_t kUncovered = 0;
constexpr std::int32_t kCandidate = 1;
constexpr std::int32_t kPainted = 2;

float lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// The box an edit may be cleaned in: its changed box, kept inside both arrays.
IntBox cleanBox(const ClassificationState& state, const blitz::Array<std::uint8_t, 2>& status)
{
    IntBox b = state.statusEdit.changedBox;
    if (!intersectBoxInPlace(b, arrayDomain(status)) || !intersectBoxInPlace(b, state.statusResult.domain()))
        return IntBox();
    return b;
}

// The coverage plane over B grown by 1 above and left and by n below and right, addressed
// by offsets from B's lower corner: origin + r * rs + c * cs is pixel (b.lower + (r, c)).
struct CoverPlane {
    blitz::Array<std::int32_t, 2> cover;
    std::int32_t* origin = nullptr;
    std::ptrdiff_t rs = 0;
    std::ptrdiff_t cs = 0;
};

// Marks the painted pixels of the result over B, dilates them by the n × n square (so a
// pixel is covered when some window containing it holds a painted pixel), clears the
// frame around B and marks the painted pixels again.
template <class Painted>
void buildCoverPlane(CoverPlane& p, const IntBox& b, int n, const std::uint8_t* resultOrigin, std::ptrdiff_t resultRs,
                     Painted&& painted)
{
    const int rows = b.upper[0] - b.lower[0] + 1;
    const int cols = b.upper[1] - b.lower[1] + 1;
    const int h = n / 2;
    const IntBox planeBox(pointMinusScalar(b.lower, 1), pointPlusScalar(b.upper, n));
    resizeArrayToBox(planeBox, p.cover);
    p.cover = 0;
    // Marks shifted by (h, h): a forward window x .. x + n then centres the square on p.
    std::int32_t* const shifted = &p.cover(pointPlusScalar(b.lower, h));
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* res = resultOrigin + y * resultRs;
        std::int32_t* mark = shifted + y * p.cover.stride(0);
        for (int x = 0; x < cols; ++x)
            mark[x] = painted(res[x]) ? 1 : 0;
    }
    // In place: each line is read whole before it is written. Positions whose window leaves
    // the plane keep their marks; only the frame below and right of B is among them, and
    // it is cleared next.
    const IntBox down = placedLineFilter(p.cover, planeBox, p.cover, n + 1, IntPoint(-n, 0), IntOr{}, ProgressRange());
    placedLineFilterAcross(p.cover, down, p.cover, n + 1, IntPoint(0, -n), IntOr{}, ProgressRange());
    const IntBox frame(pointMinusScalar(b.lower, 1), pointPlusScalar(b.upper, 1));
    for (int c = frame.lower[1]; c <= frame.upper[1]; ++c) {
        p.cover(frame.lower[0], c) = kUncovered;
        p.cover(frame.upper[0], c) = kUncovered;
    }
    for (int r = frame.lower[0]; r <= frame.upper[0]; ++r) {
        p.cover(r, frame.lower[1]) = kUncovered;
        p.cover(r, frame.upper[1]) = kUncovered;
    }
    // The flood walks offsets from B's lower corner; the frame makes every neighbour of a
    // pixel of B addressable without a bounds test.
    p.origin = &p.cover(b.lower);
    p.rs = p.cover.stride(0);
    p.cs = p.cover.stride(1);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* res = resultOrigin + y * resultRs;
        std::int32_t* mark = p.origin + y * p.rs;
        for (int x = 0; x < cols; ++x)
            if (painted(res[x]))
                mark[x * p.cs] = kPainted;
    }
}

// Uncovers every candidate that a chain of candidates links to an uncovered pixel: a flood
// from the candidates beside one. Reports from 0.1 to the middle of range.
void floodFromUncovered(CoverPlane& p, const IntBox& b, const ProgressRange& range)
{
    const int rows = b.upper[0] - b.lower[0] + 1;
    const int cols = b.upper[1] - b.lower[1] + 1;
    std::int32_t* const origin = p.origin;
    const std::ptrdiff_t neighbours[4] = {p.rs, -p.rs, p.cs, -p.cs};
    const float s = range.start();
    const float e = range.end();
    dravik::utility::NxUI* const target = range.target();
    const float a0 = lerp(s, e, 0.1f);
    const float b0 = lerp(s, e, 0.3f);
    std::vector<std::ptrdiff_t> stack;
    for (int r = b.lower[0]; r <= b.upper[0]; ++r) {
        const std::ptrdiff_t rowOffset = (r - b.lower[0]) * p.rs;
        for (int c = 0; c < cols; ++c) {
            const std::ptrdiff_t at = rowOffset + c * p.cs;
            if (origin[at] != kCandidate)
                continue;
            for (const std::ptrdiff_t d : neighbours) {
                if (origin[at + d] == kUncovered) {
                    stack.push_back(at);
                    break;
                }
            }
        }
        if ((r & 255) == 0 && target != nullptr) {
            const float f = rows == 1 ? 0.0f : static_cast<float>(r - b.lower[0] + 1) / static_cast<float>(rows);
            target->progress(lerp(a0, b0, f), std::string());
        }
    }
    const float half = (s + e) / 2.0f;
    std::size_t largest = stack.size();
    float g = 0.0f;
    while (!stack.empty()) {
        const std::ptrdiff_t at = stack.back();
        stack.pop_back();
        origin[at] = kUncovered;
        for (const std::ptrdiff_t d : neighbours)
            if (origin[at + d] == kCandidate)
                stack.push_back(at + d);
        largest = std::max(largest, stack.size());
        if ((stack.size() & 255) == 0 && target != nullptr) {
            g = std::max(g, 1.0f - static_cast<float>(stack.size()) / static_cast<float>(largest));
            target->progress(lerp(b0, half, g), std::string());
        }
    }
}

} // namespace

void applyDespeckle(ClassificationState& state, int n, blitz::Array<std::uint8_t, 2>& status, ProgressRange range)
{
    if (isBoxEmpty(cleanBox(state, status))) {
        range.progress(1.0f);
        return;
    }
    if (n <= 0)
        return;
    despeckleStatus(n, state, status, range);
}

void despeckleStatus(int n, ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, ProgressRange range)
{
    const IntBox b = cleanBox(state, status);
    if (isBoxEmpty(b) || n <= 0)
        return;
    const StatusEdit& edit = state.statusEdit;
    const std::uint8_t cls = edit.statusClass;
    const int rows = b.upper[0] - b.lower[0] + 1;
    const int cols = b.upper[1] - b.lower[1] + 1;
    // Beyond twice the box's size every window covers all of B, so a larger square gives
    // the same coverage; the clamp keeps the plane small and its corners in range.
    n = static_cast<int>(std::min<std::int64_t>(n, 2 * std::int64_t{std::max(rows, cols)} + 1));
    if (std::int64_t{b.upper[0]} + n > INT_MAX || std::int64_t{b.upper[1]} + n > INT_MAX || b.lower[0] == INT_MIN
        || b.lower[1] == INT_MIN)
        throw SizeLimitExceeded("despeckle: no plane can be placed there");

    blitz::Array<std::uint8_t, 2>& result = state.statusResult.interior();
    std::uint8_t* const resultOrigin = &result(b.lower);
    const std::ptrdiff_t resultRs = result.stride(0);
    const std::uint8_t* const statusOrigin = &status(b.lower);
    const std::ptrdiff_t statusRs = status.stride(0);
    const std::ptrdiff_t statusCs = status.stride(1);
    auto painted = [&](std::uint8_t resultByte) { return statusFlagsCompatible(edit.writeMask, cls, resultByte); };

    CoverPlane plane;
    buildCoverPlane(plane, b, n, resultOrigin, resultRs, painted);
    range.progress(0.1f);
    floodFromUncovered(plane, b, range);
    range.progress(0.6f);

    const std::int32_t* const origin = plane.origin;
    const std::ptrdiff_t rs = plane.rs;
    const std::ptrdiff_t cs = plane.cs;
    const std::uint8_t replaceable = static_cast<std::uint8_t>(cls | SvPixelStatus::Unassigned);
    for (int y = 0; y < rows; ++y) {
        const std::int32_t* mark = origin + y * rs;
        const std::uint8_t* st = statusOrigin + y * statusRs;
        std::uint8_t* res = resultOrigin + y * resultRs;
        for (int x = 0; x < cols; ++x) {
            if (mark[x * cs] == kUncovered || !statusFlagsCompatible(edit.allowMask, replaceable, st[x * statusCs]))
                continue;
            res[x] = newStatusByte(cls, edit.writeMask, res[x]);
        }
    }
    recordStatusUndo(state, status, &state.undoStack);
    range.progress(1.0f);
}

} // namespace sorvane

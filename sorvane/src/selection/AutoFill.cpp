#include "selection/AutoFill.h"

#include "classification/ClassificationState.h"
#include "image/ArrayBoxes.h"
#include "image/PixelStatus.h"
#include "status/EditMasks.h"
#include "status/RecordStatusUndo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sorvane {
namespace {

constexpr std::uint8_t kFlags = kFlagBits;

// The bytes of a view over the work box, addressed from its lower corner so that any
// strides (a narrowed or padded status view) work.
struct BoxBytes {
    std::uint8_t* origin;
    std::ptrdiff_t rs, cs;
    std::uint8_t* at(int r, int c) const { return origin + r * rs + c * cs; }
};

BoxBytes boxBytes(blitz::Array<std::uint8_t, 2>& a, const IntBox& t)
{
    return BoxBytes{&a(t.lower), a.stride(0), a.stride(1)};
}

bool isOpen(std::uint8_t s) { return (s & SvPixelStatus::Unassigned) != 0 && (s & kFlags) == 0; }

struct ReferenceTest {
    std::uint8_t c;
    bool operator()(std::uint8_t s) const
    {
        return (s & c & kClassBits) != 0 && ((s & SvPixelStatus::ForcedEdge) == 0 || (c & SvPixelStatus::ForcedEdge) != 0)
            && ((s & SvPixelStatus::Protected) == 0 || (c & SvPixelStatus::Protected) != 0);
    }
};

// Lays the Complex disc centred at (pr, pc) (work-box relative) unless its square holds a
// flagged pixel. The square test reads the status, never the results, so the discs do not
// depend on the order the frontier is walked in.
void layDisc(const BoxBytes& st, const BoxBytes& res, int rows, int cols, int pr, int pc, float radius)
{
    // Any radius reaching past the work box clips to it, so clamping keeps the integer
    // conversion defined (a NaN radius ends up with an empty disc: no distance compares).
    const float limit = static_cast<float>(std::max(rows, cols) + 1);
    int r;
    if (radius >= limit || std::isnan(radius))
        r = static_cast<int>(limit);
    else if (radius <= -limit)
        r = -static_cast<int>(limit);
    else
        r = static_cast<int>(radius);
    const int r0 = std::max(pr - r - 1, 0);
    const int r1 = std::min(pr + r + 1, rows - 1);
    const int c0 = std::max(pc - r - 1, 0);
    const int c1 = std::min(pc + r + 1, cols - 1);
    if (r0 > r1 || c0 > c1)
        return;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x)
            if ((*st.at(y, x) & kFlags) != 0)
                return;
    const float r2 = radius * radius;
    for (int y = r0; y <= r1; ++y) {
        const std::int64_t dy = y - pr;
        for (int x = c0; x <= c1; ++x) {
            const std::uint8_t s = *st.at(y, x);
            const std::int64_t dx = x - pc;
            if ((s & 7) != 0 && (s & kFlags) == 0 && static_cast<float>(dy * dy + dx * dx) <= r2) {
                std::uint8_t* q = res.at(y, x);
                *q = static_cast<std::uint8_t>((*q & 248) | SvPixelStatus::Complex);
            }
        }
    }
}

bool covers(const blitz::Array<std::uint8_t, 2>& plane, const IntBox& t)
{
    const IntBox d = arrayDomain(plane);
    return !isBoxEmpty(d) && t.lower[0] >= d.lower[0] && t.lower[1] >= d.lower[1] && t.upper[0] <= d.upper[0]
        && t.upper[1] <= d.upper[1];
}

} // namespace

std::uint8_t fillClassFor(std::uint8_t c)
{
    return ((c & SvPixelStatus::Keep) != 0 && (c & kFlags) == 0) ? SvPixelStatus::Delete : SvPixelStatus::Keep;
}

FillOutcome applyFillStatus(ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, std::optional<IntBox> box,
                    std::uint8_t c, float w, const blitz::Array<std::uint8_t, 2>& edgeWidths, UndoStack* undoStack,
                    ProgressRange range)
{
    if ((c & (SvPixelStatus::Keep | SvPixelStatus::Delete)) == 0)
        return FillOutcome::NothingToFill;
    IntBox t = arrayDomain(status);
    // A rectangle reaching beyond the image is cut to it; one missing the image does nothing.
    if (box && !intersectBoxInPlace(t, *box))
        return FillOutcome::NothingToFill;
    if (!intersectBoxInPlace(t, state.statusResult.domain()))
        return FillOutcome::NothingToFill;
    if (w != 0.0f && !covers(edgeWidths, t))
        throw std::invalid_argument("edge-width plane does not cover the fill box");

    const std::uint8_t f = fillClassFor(c);
    StatusEdit& edit = state.statusEdit;
    edit.statusClass = f;
    edit.resetChangedBox();
    edit.mode = 0;
    edit.writeMask = kClassBits;
    edit.overwriteSet = 7;
    edit.allowMask = 63;
    blitz::Array<std::uint8_t, 2> resultView = viewOverBox(state.statusResult.interior(), t);
    resultView = 0;
    includeBoxInEdit(t, edit);

    const int rows = t.upper[0] - t.lower[0] + 1;
    const int cols = t.upper[1] - t.lower[1] + 1;
    const BoxBytes st = boxBytes(status, t);
    const BoxBytes res = boxBytes(state.statusResult.interior(), t);
    const ReferenceTest isReference{c};

    if (w != 0.0f) {
        const std::uint8_t* const widthOrigin = &edgeWidths(t.lower);
        const std::ptrdiff_t wrs = edgeWidths.stride(0);
        const std::ptrdiff_t wcs = edgeWidths.stride(1);
        // The frontier is consumed as it is found: the discs test the status only.
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                const std::uint8_t s = *st.at(y, x);
                bool frontier = false;
                auto touches = [&](auto&& test) {
                    return (y > 0 && test(*st.at(y - 1, x))) || (x > 0 && test(*st.at(y, x - 1)))
                        || (y + 1 < rows && test(*st.at(y + 1, x))) || (x + 1 < cols && test(*st.at(y, x + 1)));
                };
                if (isReference(s))
                    frontier = touches(isOpen);
                else if (isOpen(s))
                    frontier = touches(isReference);
                if (!frontier)
                    continue;
                const float v = static_cast<float>(widthOrigin[y * wrs + x * wcs]);
                const float radius = v * w * 0.5f + 0.49f;
                layDisc(st, res, rows, cols, y, x, radius);
            }
        }
    }

    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            std::uint8_t* q = res.at(y, x);
            if (isOpen(*st.at(y, x)) && *q == 0)
                *q = static_cast<std::uint8_t>((*q & 240) | f);
        }
    }

    dravik::utility::NxUI* const target = range.target();
    if (target != nullptr)
        target->progress((1.0f - 0.8f) * range.start() + 0.8f * range.end(), std::string());
    recordStatusUndo(state, status, undoStack);
    if (target != nullptr)
        target->progress(0.0f * range.start() + range.end(), std::string());
    return FillOutcome::Filled;
}

} // namespace sorvane

#include "morphology/LineFilters.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {

namespace {

constexpr const char* kCheckpointHeader = "sorvane/include/morphology/convolve";
constexpr int kCheckpointLine = 312;
constexpr const char* kCheckpointName = "convolve line fast";

int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Only empty boxes can reach the int limits here (a window longer than any line); clamping
// keeps them empty instead of wrapping round into a box that looks valid.
IntBox shiftedBox(const IntBox& b, const IntPoint& o)
{
    return IntBox(clampToInt(std::int64_t{b.lower[0]} + o[0]), clampToInt(std::int64_t{b.lower[1]} + o[1]),
                  clampToInt(std::int64_t{b.upper[0]} + o[0]), clampToInt(std::int64_t{b.upper[1]} + o[1]));
}

bool boxInside(const IntBox& inner, const IntBox& outer)
{
    return inner.lower[0] >= outer.lower[0] && inner.lower[1] >= outer.lower[1] && inner.upper[0] <= outer.upper[0]
        && inner.upper[1] <= outer.upper[1];
}

} // namespace

template <class Op>
IntBox runningLineFilter(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, const Op& op,
                         ProgressRange range)
{
    using E = typename Op::Element;
    if (c < 1)
        throw std::invalid_argument("line filter window below 1");
    const IntBox valid(clampToInt(std::int64_t{box.lower[0]} + c - 1), box.lower[1], box.upper[0], box.upper[1]);
    if (isBoxEmpty(valid))
        return valid;
    if (!boxInside(box, arrayDomain(x)) || !boxInside(valid, arrayDomain(y)))
        throw std::invalid_argument("line filter box outside its array");

    const int l0 = box.lower[0];
    const int l1 = box.lower[1];
    const int u1 = box.upper[1];
    const int n = box.upper[0] - l0 + 1;   // c <= n here
    const std::ptrdiff_t xs = x.stride(0);
    const std::ptrdiff_t ys = y.stride(0);
    std::vector<E> g(static_cast<std::size_t>(n));
    std::vector<E> h(static_cast<std::size_t>(n));
    dravik::utility::NxUI* const target = range.target();
    const float columns = static_cast<float>(std::int64_t{u1} - l1 + 1);
    std::string message;

    // A 64-bit count, so that a box ending at INT_MAX does not wrap the loop.
    for (std::int64_t column = l1; column <= u1; ++column) {
        const int k = static_cast<int>(column);
        const E* xp = &x(l0, k);

        // Blocks of c elements aligned at l0; the last one may be shorter. Within a block
        // G runs forward from the block's start and H backward from its end.
        for (int b0 = 0; b0 < n; b0 += c) {
            const int last = std::min(n - 1, b0 + (c - 1));
            op.copy(g[b0], xp[b0 * xs]);
            for (int j = b0 + 1; j <= last; ++j)
                op.combine(g[j], g[j - 1], xp[j * xs]);
            op.copy(h[last], xp[last * xs]);
            for (int j = last - 1; j >= b0; --j)
                op.combine(h[j], xp[j * xs], h[j + 1]);
        }

        // The window s .. s + c - 1 is the tail of one block (H) and the head of the next
        // (G), except when it starts a block and so is that block exactly.
        E* yp = &y(l0 + c - 1, k);
        for (int b0 = 0; b0 <= n - c; b0 += c) {
            op.copy(yp[b0 * ys], h[b0]);
            const int last = std::min(n - c, b0 + (c - 1));
            for (int s = b0 + 1; s <= last; ++s)
                op.combine(yp[s * ys], h[s], g[s + c - 1]);
        }

        // The column index itself decides, not its distance from l1, so a filter over a
        // sub-box reports at the columns a filter over the whole plane would.
        if ((k & 127) == 0 && target != nullptr) {
            if (message.empty())
                message = checkpointMessage(kCheckpointHeader, kCheckpointLine, kCheckpointName);
            const float f = static_cast<float>(column - l1 + 1) / columns;
            target->progress((1.0f - f) * range.start() + f * range.end(), message);
        }
    }
    return valid;
}

template <class Op>
IntBox runningLineFilterAcross(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, const Op& op,
                               ProgressRange range)
{
    return transposedBox(runningLineFilter(x.transpose(1, 0), transposedBox(box), y.transpose(1, 0), c, op, range));
}

template <class Op>
IntBox placedLineFilter(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, IntPoint offset,
                        const Op& op, ProgressRange range)
{
    const std::int64_t base0 = std::int64_t{y.lbound(0)} - offset[0];
    const std::int64_t base1 = std::int64_t{y.lbound(1)} - offset[1];
    if (base0 != clampToInt(base0) || base1 != clampToInt(base1))
        throw std::invalid_argument("line filter offset out of range");
    // y(p + offset) is the re-indexed view at p: no data moves.
    y.reindexSelf(IntPoint(static_cast<int>(base0), static_cast<int>(base1)));
    return shiftedBox(runningLineFilter(x, box, y, c, op, range), offset);
}

template <class Op>
IntBox placedLineFilterAcross(const LinePlane<Op>& x, const IntBox& box, LinePlane<Op> y, int c, IntPoint offset,
                              const Op& op, ProgressRange range)
{
    return transposedBox(placedLineFilter(x.transpose(1, 0), transposedBox(box), y.transpose(1, 0), c,
                                          IntPoint(offset[1], offset[0]), op, range));
}

#define SORVANE_LINE_FILTER_MEMBER(Op)                                                                          \
    template IntBox runningLineFilter<Op>(const LinePlane<Op>&, const IntBox&, LinePlane<Op>, int, const Op&,  \
                                          ProgressRange);                                                     \
    template IntBox runningLineFilterAcross<Op>(const LinePlane<Op>&, const IntBox&, LinePlane<Op>, int,       \
                                                const Op&, ProgressRange);                                    \
    template IntBox placedLineFilter<Op>(const LinePlane<Op>&, const IntBox&, LinePlane<Op>, int, IntPoint,    \
                                         const Op&, ProgressRange);                                           \
    template IntBox placedLineFilterAcross<Op>(const LinePlane<Op>&, const IntBox&, LinePlane<Op>, int,        \
                                               IntPoint, const Op&, ProgressRange);

SORVANE_LINE_FILTER_MEMBER(ByteMaximum)
SORVANE_LINE_FILTER_MEMBER(ByteMinimum)
SORVANE_LINE_FILTER_MEMBER(IntOr)
SORVANE_LINE_FILTER_MEMBER(HistogramMerge)

#undef SORVANE_LINE_FILTER_MEMBER

} // namespace sorvane

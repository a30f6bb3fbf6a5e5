/*
 * Rewrites the status bytes of a view in place to drop or advance the two work bits; the array is
 * passed by value, but Blitz++ copies share storage, so the caller's cells change.
 */
#include "mask/PatchBlendRecord.h"

namespace sorvane {

namespace {

template <class F>
void forEachCell(blitz::Array<std::uint8_t, 2>& view, F f)
{
    if (view.extent(0) <= 0 || view.extent(1) <= 0)
        return;
    std::uint8_t* const first = view.data();
    const std::ptrdiff_t rs = view.stride(0);
    const std::ptrdiff_t cs = view.stride(1);
    for (int r = 0; r < view.extent(0); ++r) {
        // The view may be a slice of a larger array, so rows are reached by stride.
        std::uint8_t* p = first + r * rs;
        for (int c = 0; c < view.extent(1); ++c, p += cs)
            *p = f(*p);
    }
}

} // namespace

void clearWorkBits(blitz::Array<std::uint8_t, 2> view)
{
    forEachCell(view, [](std::uint8_t s) { return static_cast<std::uint8_t>(s & kNoWorkBits); });
}

void markStageCellsDone(blitz::Array<std::uint8_t, 2> view)
{
    forEachCell(view, [](std::uint8_t s) {
        return (s & kWorkBitStage) != 0 ? static_cast<std::uint8_t>((s | kWorkBitDone) & ~kWorkBitStage) : s;
    });
}

} // namespace sorvane

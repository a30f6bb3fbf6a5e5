/*
 * Derives the two masks of a status edit and scans a view for status bits. The allow mask feeds
 * statusFlagsCompatible, which decides whether a pixel may change; the write mask feeds
 * newStatusByte, which merges the new bits into the old byte.
 */
#include "status/EditMasks.h"

namespace sorvane {

EditMasks selectMasks(std::uint8_t statusClass, std::uint8_t overwriteSet, int mode)
{
    using namespace SvPixelStatus;
    // Rows are tested in order: erasing with overwrite set 32 falls through to the
    // protection row, and only an Exact erase ignores the forced-edge flag.
    if (statusClass == Unassigned && overwriteSet == ForcedEdge)
        return {ForcedEdge, ForcedEdge};
    // 47 is 63 without bit 16, so in Exact mode the compatibility test never sees a forced edge.
    if (statusClass == Unassigned && overwriteSet != Protected)
        return {static_cast<std::uint8_t>(mode == SelectMode::Exact ? 47 : 63), kClassBits};
    if (overwriteSet == ForcedEdge || statusClass == ForcedEdge)
        return {ForcedEdge, ForcedEdge};
    if (overwriteSet == Protected || statusClass == Protected)
        return {Protected, Protected};
    if (statusClass == Keep || statusClass == Delete || statusClass == Complex)
        return {63, kClassBits};
    // With a zero write mask, newStatusByte returns the old byte unchanged.
    return {0, 0};
}

bool anyStatusInBox(const blitz::Array<std::uint8_t, 2>& view, std::uint8_t mask)
{
    if (view.extent(0) <= 0 || view.extent(1) <= 0)
        return false;
    const std::uint8_t* first = view.data();
    const std::ptrdiff_t rs = view.stride(0);
    const std::ptrdiff_t cs = view.stride(1);
    for (int r = 0; r < view.extent(0); ++r) {
        const std::uint8_t* p = first + r * rs;
        for (int c = 0; c < view.extent(1); ++c, p += cs)
            if ((*p & mask) != 0)
                return true;
    }
    return false;
}

} // namespace sorvane

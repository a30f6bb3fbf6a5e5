#pragma once
// The three rules every status edit follows: the masks derived from the class written and
// the overwrite set, the compatibility of a pixel's old byte with them, and the new byte.

#include "image/PixelStatus.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct EditMasks {
    std::uint8_t allow;   ///< bits of the old byte the compatibility test looks at
    std::uint8_t write;   ///< bits the edit writes
};

/// The allow and write masks of an edit writing statusClass with the given overwrite set.
EditMasks selectMasks(std::uint8_t statusClass, std::uint8_t overwriteSet, int mode);

/// True when an edit with these masks may touch a pixel whose byte is old.
///
/// A flag edit never passes a pixel outside the work area (old byte 0): it would carry a
/// flag with no class, and an undo step could not take that back (old 0 records no change).
inline bool statusFlagsCompatible(std::uint8_t allow, std::uint8_t overwriteSet, std::uint8_t old)
{
    const unsigned a = allow;
    const unsigned o = overwriteSet;
    const unsigned s = old;
    if ((a & kClassBits) != 0 && (s & o & a & kClassBits) == 0)
        return false;
    if ((s & a & SvPixelStatus::ForcedEdge) != 0 && (o & a & SvPixelStatus::ForcedEdge) == 0)
        return false;
    if ((s & a & SvPixelStatus::Protected) != 0 && (o & a & SvPixelStatus::Protected) == 0)
        return false;
    if (s == kOutsideWorkArea && (a & kFlagBits) != 0)
        return false;
    return true;
}

/// The byte an edit leaves: the written bits from statusClass, the rest from old.
inline std::uint8_t newStatusByte(std::uint8_t statusClass, std::uint8_t writeMask, std::uint8_t old)
{
    return static_cast<std::uint8_t>((statusClass & writeMask) | (old & ~writeMask));
}

/// True when some byte of view has a bit of mask; stops at the first hit.
bool anyStatusInBox(const blitz::Array<std::uint8_t, 2>& view, std::uint8_t mask);

} // namespace sorvane

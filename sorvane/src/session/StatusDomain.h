#pragma once
// A status record seen as a box of the full image, with the view of its bytes.

#include "geometry/Boxes.h"

#include <Sorvane.h>

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct StatusDomain {
    IntBox box;                           ///< rows y .. y + height - 1, columns x .. x + width - 1
    blitz::Array<std::uint8_t, 2> view;   ///< the record's bytes indexed over box; empty without data

    bool hasMask() const { return view.numElements() > 0; }
};

/// The record's inclusive corners, computed in 64 bits.
struct StatusCorners {
    std::int64_t top, left, bottom, right;
};
StatusCorners recordCorners(const SvStatusRecord& record);

/// True when the record's sizes are not negative, its corners lie within +-2^30 (so no
/// box arithmetic of the kernels overflows) and, with data, its rows hold at least width
/// bytes.
bool statusRecordUsable(const SvStatusRecord& record);

/// The record's box and, when it has data, an unowned byte view of its pixels with row
/// stride row bytes whose first element has index (y, x). The record must be usable.
StatusDomain recordDomain(const SvStatusRecord& record);

} // namespace sorvane

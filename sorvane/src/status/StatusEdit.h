#pragma once
// The record in which a status-editing operation keeps its parameters and the box of
// the pixels it has changed so far.

#include "geometry/Boxes.h"

#include <cstdint>

namespace sorvane {

struct StatusEdit {
    std::uint8_t statusClass = 0;      ///< the SvPixelStatus value being written
    IntBox changedBox = emptyBoxForUnion();
    int mode = 0;                      ///< SelectMode of a select; Auto fill stores 0
    std::uint8_t writeMask = 0;
    std::uint8_t overwriteSet = 0;
    std::uint8_t allowMask = 0;

    /// What every operation does first: nothing changed yet.
    void resetChangedBox() { changedBox = IntBox(); }
};

inline void includeBoxInEdit(const IntBox& box, StatusEdit& edit) { unionBox(edit.changedBox, box); }

} // namespace sorvane

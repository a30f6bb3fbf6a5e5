#pragma once
// The box of the status pixels changed since the facade last published a session's dirty
// rectangle: recording an edit, applying an undo step and Set status each add theirs.

#include "geometry/Boxes.h"

#include <cstdint>

namespace sorvane {

/// A dirty rectangle as the session record carries it; all zero when nothing changed.
struct DirtyRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class PendingDirtyBox {
public:
    /// Adds box: the first box is taken as it is, later ones are merged by union.
    void include(const IntBox& box)
    {
        if (pending_) {
            unionBox(box_, box);
        } else {
            box_ = box;
            pending_ = true;
        }
    }

    /// The pending box, or null when nothing is pending.
    const IntBox* pending() const { return pending_ ? &box_ : nullptr; }

    void clear() { pending_ = false; }

    /// The rectangle to publish (x = lower column, y = lower row), after which nothing is
    /// pending.
    DirtyRect take()
    {
        DirtyRect r;
        if (pending_) {
            r.x = box_.lower[1];
            r.y = box_.lower[0];
            r.width = box_.upper[1] - box_.lower[1] + 1;
            r.height = box_.upper[0] - box_.lower[0] + 1;
        }
        pending_ = false;
        return r;
    }

private:
    IntBox box_;
    bool pending_ = false;
};

} // namespace sorvane

#pragma once
// An undo step of a status edit: the exclusive-or of the old and the new status bytes over
// a box, run-length coded, so one application turns the new image into the old one and
// the next turns it back.

#include "geometry/Boxes.h"
#include "undo/NxUndoStep.h"

#include <blitz/array.h>

#include <cstdint>
#include <vector>

namespace sorvane::classification {

class NxUndoModifyStatus : public NxUndoStep {
public:
    /// Each run is (length << 8) | x; the length field holds at most this many pixels, so
    /// a longer stretch of one x is stored as several runs.
    static constexpr std::uint32_t kMaxRun = (1u << 24) - 1;

    /// newValues holds the byte an edit writes at each pixel, 0 where it leaves the pixel
    /// alone; oldValues is the live status image over the same box, which the step keeps
    /// a view of. Where both are non-zero the edit replaces the bits of writeMask, so the
    /// step records exactly that change; a pixel with old status 0 records none. The work
    /// bits 64 and 128 are never recorded, whatever writeMask holds.
    NxUndoModifyStatus(const blitz::Array<std::uint8_t, 2>& newValues, const blitz::Array<std::uint8_t, 2>& oldValues,
                       std::uint8_t writeMask = 0xFF);

    void undo(PendingDirtyBox& dirty) override;
    void redo(PendingDirtyBox& dirty) override { undo(dirty); }   // exclusive-or is its own inverse

    const IntBox& box() const { return box_; }
    const std::vector<std::uint32_t>& runs() const { return runs_; }

    /// XORs the runs into status, walking it row by row from its first element.
    static void applyRuns(const std::vector<std::uint32_t>& runs, blitz::Array<std::uint8_t, 2>& status);

private:
    IntBox box_;
    std::vector<std::uint32_t> runs_;
    blitz::Array<std::uint8_t, 2> statusView_;
};

} // namespace sorvane::classification

/*
 * Looks for both classes in the work box first and widens to the whole status only when one is
 * missing there. A fill runs only when exactly one class is found beside Unassigned cells, and the
 * flags are read again after it. The context box is returned only when the work box itself holds
 * both.
 */
#include "mask/BlendArea.h"

#include "image/ArrayBoxes.h"
#include "image/PixelStatus.h"
#include "status/EditMasks.h"

namespace sorvane {

BlendAreaInfo findBlendArea(UndoStack& undo, const IntBox& workBox, blitz::Array<std::uint8_t, 2> status,
                            const IntBox& contextBox, float autoBlendWidth, ProgressRange progress,
                            const BlendAreaFill& fill)
{
    using namespace SvPixelStatus;
    const IntBox domain = arrayDomain(status);
    BlendAreaInfo info;
    info.box = domain;
    const blitz::Array<std::uint8_t, 2> work = viewOverBox(status, workBox);
    const bool isPart = !boxEquals(workBox, domain);
    auto testWork = [&] {
        info.hasKeep = anyStatusInBox(work, Keep);
        info.hasDelete = anyStatusInBox(work, Delete);
        if (info.hasKeep && info.hasDelete)
            info.box = contextBox;
    };
    auto runFill = [&](blitz::Array<std::uint8_t, 2> view) {
        undo.beginGroup();
        fill(view, info.hasKeep ? Keep : Delete, autoBlendWidth, undo, progress.split(0.2f));
    };

    if (isPart) {
        testWork();
        if (info.hasKeep && info.hasDelete)
            return info;
    }
    // With a work box equal to the domain, both flags are still 0 here, so only the whole-status
    // fill below can run.
    if (info.hasKeep != info.hasDelete && anyStatusInBox(work, Unassigned)) {
        runFill(work);
        testWork();
    }
    if (info.hasKeep && info.hasDelete)
        return info;

    if (!info.hasKeep)
        info.hasKeep = anyStatusInBox(status, Keep);
    if (!info.hasDelete)
        info.hasDelete = anyStatusInBox(status, Delete);
    if (info.hasKeep != info.hasDelete && anyStatusInBox(status, Unassigned)) {
        runFill(status);
        testWork();
        // testWork has reset the flags to the work box's alone; a class present only outside it is
        // found again here, and the box stays the domain.
        if (!(info.hasKeep && info.hasDelete) && isPart) {
            if (!info.hasKeep)
                info.hasKeep = anyStatusInBox(status, Keep);
            if (!info.hasDelete)
                info.hasDelete = anyStatusInBox(status, Delete);
        }
    }
    return info;
}

} // namespace sorvane

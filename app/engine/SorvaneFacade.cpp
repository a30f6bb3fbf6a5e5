#include "engine/SorvaneFacade.h"

#include <atomic>

namespace {

const SorvaneFacade kRealFacade{
    &::SvInit,
    &::SvFinish,
    &::SvSetApplicationProgressCallback,
    &::SvNewStatusImage,
    &::SvSetEdgeDetectionParameters,
    &::SvBeginSession,
    &::SvBeginSubSession,
    &::SvEndSession,
    &::SvAnalyseImage,
    &::SvSetStatus,
    &::SvPullStatusFromParent,
    &::SvPushStatusToParent,
    &::SvSelect,
    &::SvAutoComplex,
    &::SvDespeckleSelection,
    &::SvAutoFill,
    &::SvBeginUndoStep,
    &::SvUndo,
    &::SvRedo,
    &::SvNumAvailableUndo,
    &::SvNumAvailableRedo,
    &::SvScaleImage,
    &::SvGenerateMask,
};

// Read by the engine thread and by analysis workers (through the progress callback's
// callers), written by tests on the GUI thread.
std::atomic<const SorvaneFacade*> currentFacade{&kRealFacade};

} // namespace

const SorvaneFacade& realSorvaneFacade()
{
    return kRealFacade;
}

const SorvaneFacade& sorvaneFacade()
{
    return *currentFacade.load(std::memory_order_acquire);
}

ScopedSorvaneFacade::ScopedSorvaneFacade(const SorvaneFacade& table)
    : previous_(currentFacade.exchange(&table, std::memory_order_acq_rel))
{
}

ScopedSorvaneFacade::~ScopedSorvaneFacade()
{
    currentFacade.store(previous_, std::memory_order_release);
}

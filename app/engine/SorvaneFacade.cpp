/*
 * Binds the table of engine calls to the linked engine's functions and keeps one process-wide
 * atomic pointer to the table in use. Callers fetch that table through sorvaneFacade() and call
 * through its entries; a ScopedSorvaneFacade swaps in another table and puts the earlier one back
 * when it ends. Only the pointer is atomic: a swap does not wait for calls already under way
 * through the old table.
 */
#include "engine/SorvaneFacade.h"

#include <Sorvane.h>

#include <atomic>
#include <type_traits>

namespace {

// Each pointer of the table has its function's own type.
static_assert(std::is_same_v<decltype(&::SvInit), decltype(SorvaneFacade::init)>);
static_assert(std::is_same_v<decltype(&::SvFinish), decltype(SorvaneFacade::finish)>);
static_assert(std::is_same_v<decltype(&::SvSetApplicationProgressCallback), decltype(SorvaneFacade::setApplicationProgressCallback)>);
static_assert(std::is_same_v<decltype(&::SvNewStatusImage), decltype(SorvaneFacade::newStatusImage)>);
static_assert(std::is_same_v<decltype(&::SvSetEdgeDetectionParameters), decltype(SorvaneFacade::setEdgeDetectionParameters)>);
static_assert(std::is_same_v<decltype(&::SvBeginSession), decltype(SorvaneFacade::beginSession)>);
static_assert(std::is_same_v<decltype(&::SvBeginSubSession), decltype(SorvaneFacade::beginSubSession)>);
static_assert(std::is_same_v<decltype(&::SvEndSession), decltype(SorvaneFacade::endSession)>);
static_assert(std::is_same_v<decltype(&::SvAnalyseImage), decltype(SorvaneFacade::analyseImage)>);
static_assert(std::is_same_v<decltype(&::SvSetStatus), decltype(SorvaneFacade::setStatus)>);
static_assert(std::is_same_v<decltype(&::SvPullStatusFromParent), decltype(SorvaneFacade::pullStatusFromParent)>);
static_assert(std::is_same_v<decltype(&::SvPushStatusToParent), decltype(SorvaneFacade::pushStatusToParent)>);
static_assert(std::is_same_v<decltype(&::SvSelect), decltype(SorvaneFacade::select)>);
static_assert(std::is_same_v<decltype(&::SvAutoComplex), decltype(SorvaneFacade::autoComplex)>);
static_assert(std::is_same_v<decltype(&::SvDespeckleSelection), decltype(SorvaneFacade::despeckleSelection)>);
static_assert(std::is_same_v<decltype(&::SvAutoFill), decltype(SorvaneFacade::autoFill)>);
static_assert(std::is_same_v<decltype(&::SvBeginUndoStep), decltype(SorvaneFacade::beginUndoStep)>);
static_assert(std::is_same_v<decltype(&::SvUndo), decltype(SorvaneFacade::undo)>);
static_assert(std::is_same_v<decltype(&::SvRedo), decltype(SorvaneFacade::redo)>);
static_assert(std::is_same_v<decltype(&::SvNumAvailableUndo), decltype(SorvaneFacade::numAvailableUndo)>);
static_assert(std::is_same_v<decltype(&::SvNumAvailableRedo), decltype(SorvaneFacade::numAvailableRedo)>);
static_assert(std::is_same_v<decltype(&::SvScaleImage), decltype(SorvaneFacade::scaleImage)>);
static_assert(std::is_same_v<decltype(&::SvGenerateMask), decltype(SorvaneFacade::generateMask)>);

// Entries are matched by position, so they must keep the member order of SorvaneFacade. The checks
// above compare types by name, not this order: undo and redo share one type, so swapping their two
// lines would still compile and make each call run the other function.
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
    // The acquire pairs with the release in the swap, so a thread that sees a new table also sees
    // the entries written before it was put in use. A reference kept across a swap still leads to
    // the old table.
    return *currentFacade.load(std::memory_order_acquire);
}

// Only the address is kept, so the table must outlive this object.
ScopedSorvaneFacade::ScopedSorvaneFacade(const SorvaneFacade& table)
    : previous_(currentFacade.exchange(&table, std::memory_order_acq_rel))
{
}

// Scopes must end in reverse order of creation: with A then B, ending A first restores the real
// table, and ending B then reinstates A's.
ScopedSorvaneFacade::~ScopedSorvaneFacade()
{
    currentFacade.store(previous_, std::memory_order_release);
}

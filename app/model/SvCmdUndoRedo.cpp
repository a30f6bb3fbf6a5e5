/*
 * Runs undo and redo through one class, told apart by redo_, and passes the status changes to the
 * model's status array. The counting command only queries the engine and emits the numbers. They
 * work on the main session, taken in prepare(), and refuse to run without one.
 */
#include "model/SvCmdUndoRedo.h"

#include "engine/SorvaneFacade.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"

#include <QCoreApplication>

namespace {

SvSession* mainSession(KwModel* model)
{
    return model->segmentation()->session();
}

// A count whose query failed is taken as 0.
std::uint32_t countOf(decltype(SorvaneFacade::numAvailableUndo) query, SvSession* session)
{
    // The undo and redo queries share this parameter type. A query that writes 3 but fails still
    // counts as 0.
    unsigned int count = 0;
    return query(session, &count) == SvResult::Ok ? count : 0;
}

} // namespace

SvCmdUndo::SvCmdUndo(KwModel* model)
    : SvCmdUndo(model, QCoreApplication::translate("SvCmdUndo", "Undoing..."), false)
{
}

SvCmdUndo::SvCmdUndo(KwModel* model, const QString& name, bool redo) : SorvaneCommand(model, name), redo_(redo) {}

bool SvCmdUndo::prepare()
{
    session_ = mainSession(model());
    return session_ != nullptr;
}

void SvCmdUndo::execute()
{
    // One call moves one step.
    result_ = redo_ ? sorvaneFacade().redo(session_) : sorvaneFacade().undo(session_);
    changed_.add(session_, result_);
}

void SvCmdUndo::hasFinished()
{
    checkLibraryAlive();
    // Called after a failure as well; changed_ carries the result.
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

SvCmdRedo::SvCmdRedo(KwModel* model)
    : SvCmdUndo(model, QCoreApplication::translate("SvCmdRedo", "Redoing..."), true)
{
}

SvCmdNumAvailableUndoRedo::SvCmdNumAvailableUndoRedo(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdNumAvailableUndoRedo", "Examining undo stack..."))
{
}

std::unique_ptr<SorvaneCommand> SvCmdNumAvailableUndoRedo::make(KwModel* model)
{
    return std::make_unique<SvCmdNumAvailableUndoRedo>(model);
}

bool SvCmdNumAvailableUndoRedo::prepare()
{
    session_ = mainSession(model());
    return session_ != nullptr;
}

void SvCmdNumAvailableUndoRedo::execute()
{
    // The counts are independent: 3 undo groups and a failed redo query are announced as 3 and 0.
    undo_ = countOf(sorvaneFacade().numAvailableUndo, session_);
    redo_ = countOf(sorvaneFacade().numAvailableRedo, session_);
}

void SvCmdNumAvailableUndoRedo::hasFinished()
{
    emit model()->svUndoStackChanged(undo_, redo_);
}

#pragma once
// Undo, redo and the undo counts of the main session.

#include "engine/SorvaneCommand.h"
#include "model/StatusChange.h"

#include <cstdint>
#include <memory>

struct SvSession;

/// Undoes (or redoes) one user operation in the main session.
class SvCmdUndo : public SorvaneCommand {
public:
    explicit SvCmdUndo(KwModel* model);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }
    bool refreshesUndoCounts() const override { return true; }

protected:
    SvCmdUndo(KwModel* model, const QString& name, bool redo);

private:
    bool redo_ = false;
    SvSession* session_ = nullptr;
    StatusChange changed_; // written by execute
};

class SvCmdRedo : public SvCmdUndo {
public:
    explicit SvCmdRedo(KwModel* model);
};

/// Asks the main session how many undo and redo groups it holds and announces them
/// (KwModel::svUndoStackChanged). Run directly by SorvaneThread after a command that
/// refreshes the counts; the queries are immediate.
class SvCmdNumAvailableUndoRedo : public SorvaneCommand {
public:
    explicit SvCmdNumAvailableUndoRedo(KwModel* model);
    /// SorvaneThread's undo-counts maker (SorvaneThread::setUndoCountsMaker).
    static std::unique_ptr<SorvaneCommand> make(KwModel* model);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;

private:
    SvSession* session_ = nullptr;
    std::uint32_t undo_ = 0;
    std::uint32_t redo_ = 0;
};

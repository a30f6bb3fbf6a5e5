#pragma once

#include "engine/SorvaneCommand.h"
#include "engine/SvCmdInTurn.h"

#include <functional>

/// A file the window writes in its turn behind the commands submitted before it (a cut-out,
/// a project, a trimap), written on the engine thread so the window paints and answers
/// meanwhile. take runs on the GUI thread when the turn has come (every earlier command has
/// let go of the document: what it gathers is what they left), write on the engine thread
/// (it may touch only what take gathered, never the window or the document), finish on the
/// GUI thread afterwards with whether the file was written. Not cancellable and no change
/// of the document: a save the user asked for is not dropped by Cancel or by closing the
/// session; closing the window waits for it like any queued command. A dead library
/// discards the queue: the three steps then run at once on the GUI thread.
class SvCmdWriteInTurn : public SorvaneCommand {
public:
    struct Steps {
        std::function<bool()> take;              ///< false: nothing to write
        std::function<bool()> write;             ///< true: the file was written
        std::function<void(bool written)> finish;
    };

    SvCmdWriteInTurn(KwModel* model, const QString& name, Steps steps);

    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    void discarded() override;
    bool cancellable() const override { return false; }
    bool countsAsChange() const override { return false; }

    /// Submits the steps as an SvCmdWriteInTurn (Queued; it starts at once when nothing
    /// waits). Without an engine thread or with a dead library they run at once (RanNow). Refused, nothing run,
    /// while the thread is closed (a session change or the shutdown) with commands still to
    /// run; a closed idle thread runs them at once.
    static SvCmdInTurn::Turn writeInTurn(KwModel* model, const QString& name, Steps steps);

private:
    void runAllNow();

    Steps steps_;
    bool written_ = false; // set by execute, read by hasFinished after the engine thread ended
    bool finished_ = false;
};

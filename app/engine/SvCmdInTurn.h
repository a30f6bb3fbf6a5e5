#pragma once

#include "engine/SorvaneCommand.h"

#include <functional>

/// A step of the window's own that waits its turn behind the commands submitted before it:
/// no engine call; its work runs on the GUI thread in the finish step, when every earlier
/// command has let go of the document's images (the working image a cut-out writes, the
/// status image every edit writes, the pixels a session reads). Not cancellable and no
/// change of the document: a save or a revert the user asked for is not dropped by Cancel
/// or by closing the session. A dead library discards the queue in the order submitted:
/// the work then runs at once, as no engine call runs any more, still before the steps
/// asked for after it. What the work writes it should hold a share of (a shared pointer, an
/// implicitly shared copy), so that no order of deletion frees it.
class SvCmdInTurn : public SorvaneCommand {
public:
    SvCmdInTurn(KwModel* model, const QString& name, std::function<void()> work);

    void execute() override {}
    void hasFinished() override;
    void discarded() override;
    bool cancellable() const override { return false; }
    bool countsAsChange() const override { return false; }

    /// How runInTurn went: the work ran at once, waits in the queue, or was dropped.
    enum class Turn { RanNow, Queued, Refused };

    /// Runs work now when no command waits or runs (or there is no engine thread), else
    /// queues it as an SvCmdInTurn. Refused when it could do neither: the thread is closed
    /// (a session change or the shutdown) with commands still to run; work is dropped.
    static Turn runInTurn(KwModel* model, const QString& name, std::function<void()> work);

private:
    void runOnce();

    std::function<void()> work_;
};

/*
 * Runs one piece of GUI-thread work after the commands queued before it, or at once when the
 * engine thread is idle or absent. Finish and discard both lead to runOnce.
 */
#include "engine/SvCmdInTurn.h"

#include "engine/SorvaneThread.h"
#include "support/Logger.h"

#include <utility>

SvCmdInTurn::SvCmdInTurn(KwModel* model, const QString& name, std::function<void()> work)
    : SorvaneCommand(model, name), work_(std::move(work))
{
}

void SvCmdInTurn::hasFinished()
{
    runOnce();
}

void SvCmdInTurn::discarded()
{
    runOnce();
}

void SvCmdInTurn::runOnce()
{
    // Emptied before the call, so work that throws or leads back here is not run a second time.
    std::function<void()> work = std::exchange(work_, nullptr);
    if (work)
        work();
}

SvCmdInTurn::Turn SvCmdInTurn::runInTurn(KwModel* model, const QString& name, std::function<void()> work)
{
    SorvaneThread* thread = SorvaneThread::instance();
    if (!thread || thread->isIdle()) {
        work();
        return Turn::RanNow;
    }
    if (!thread->isOpen()) {
        appLog() << name << " - not done: the engine thread is closed to new commands";
        return Turn::Refused;
    }
    thread->submit(new SvCmdInTurn(model, name, std::move(work)));
    return Turn::Queued;
}

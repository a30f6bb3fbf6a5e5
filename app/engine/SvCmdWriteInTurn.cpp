/*
 * Carries a take, write and finish sequence through the command queue, or runs all three in place
 * when there is no queue to wait in.
 */
#include "engine/SvCmdWriteInTurn.h"

#include "engine/SorvaneThread.h"
#include "support/Logger.h"

#include <utility>

SvCmdWriteInTurn::SvCmdWriteInTurn(KwModel* model, const QString& name, Steps steps)
    : SorvaneCommand(model, name), steps_(std::move(steps))
{
}

bool SvCmdWriteInTurn::prepare()
{
    return steps_.take && steps_.take();
}

void SvCmdWriteInTurn::execute()
{
    written_ = steps_.write && steps_.write();
}

void SvCmdWriteInTurn::hasFinished()
{
    if (finished_)
        return;
    // Set before the call, so a finish that throws or leads back here is not repeated.
    finished_ = true;
    if (steps_.finish)
        steps_.finish(written_);
}

void SvCmdWriteInTurn::discarded()
{
    runAllNow();
}

void SvCmdWriteInTurn::runAllNow()
{
    if (prepare())
        execute();
    // Reached even when take answered false: finish is then told false, since written_ was never
    // set.
    hasFinished();
}

SvCmdInTurn::Turn SvCmdWriteInTurn::writeInTurn(KwModel* model, const QString& name, Steps steps)
{
    SorvaneThread* thread = SorvaneThread::instance();
    // A dead library runs no engine call any more: nothing is left to wait for.
    if (!thread || thread->isLibraryDead() || (!thread->isOpen() && thread->isIdle())) {
        // A closed thread deletes what is submitted, even when idle, so a temporary command runs
        // the steps here.
        SvCmdWriteInTurn(model, name, std::move(steps)).runAllNow();
        return SvCmdInTurn::Turn::RanNow;
    }
    if (!thread->isOpen()) {
        appLog() << name << " - not done: the engine thread is closed to new commands";
        return SvCmdInTurn::Turn::Refused;
    }
    thread->submit(new SvCmdWriteInTurn(model, name, std::move(steps)));
    return SvCmdInTurn::Turn::Queued;
}

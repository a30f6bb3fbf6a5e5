#include "engine/SorvaneThread.h"

#include "engine/SorvaneCommand.h"
#include "engine/SorvaneFacade.h"
#include "support/Logger.h"
#include "support/ThreadCheck.h"

#include <QDeadlineTimer>

#include <cstdint>
#include <exception>

namespace {

std::atomic<SorvaneThread*> processThread{nullptr};
SorvaneThread::UndoCountsMaker undoCountsMaker = nullptr; // GUI thread
#if defined(__SANITIZE_THREAD__)
std::atomic<void (*)()> reportProbe{nullptr};
#endif

// "<name> - <step> (<parameters>)", the line every step of a command leaves in the run's
// log: a problem report carries the trail of commands, and scripts follow the analysis by it.
void logStep(const SorvaneCommand* command, const char* step)
{
    appLog() << command->name() << " - " << step << " (" << command->parameters() << ')';
}

void logException(const SorvaneCommand* command, const char* step, const char* what)
{
    appLog() << command->name() << " - " << step << " threw: " << QString::fromLocal8Bit(what);
}

// Runs one step of a command; an exception is logged and answered false, so the queue goes
// on with the command failed.
template <class Step>
bool runGuarded(const SorvaneCommand* command, const char* stepName, Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        logException(command, stepName, e.what());
    } catch (...) {
        logException(command, stepName, "unknown exception");
    }
    return false;
}

} // namespace

SorvaneThread::SorvaneThread(QObject* parent) : QThread(parent)
{
    setObjectName(QStringLiteral("SorvaneThread"));
    processThread.store(this);
    // Not QThread::finished: the toolkit emits that after run() has returned, unordered (for a
    // race checker) with what the main thread does next.
    connect(this, &SorvaneThread::commandExecuted, this, &SorvaneThread::commandThreadFinishedSlot);
    sorvaneFacade().setApplicationProgressCallback(&SorvaneThread::progressCallback);
}

SorvaneThread::~SorvaneThread()
{
    shuttingDown_ = true;
    joinEngineThread();
    sorvaneFacade().setApplicationProgressCallback(nullptr);
    SorvaneThread* self = this;
    processThread.compare_exchange_strong(self, nullptr);
    delete current_;
    qDeleteAll(queue_);
}

SorvaneThread* SorvaneThread::instance()
{
    return processThread.load();
}

void SorvaneThread::submit(SorvaneCommand* command, int mustRun)
{
    if (!command)
        return;
    if (!open_) {
        delete command;
        return;
    }
    if (libraryDead_) {
        emit submissionRejectedLibraryDead(command);
        delete command;
        return;
    }
    if (mustRun == 1)
        command->setMustRun(true);
    bool counts = false;
    runGuarded(command, "countsAsChange", [&] { counts = command->countsAsChange(); });
    if (counts)
        ++changeCount_;
    queue_.append(command);
    // A command submitted from a finish step waits for that finish to end.
    if (!current_)
        startNext();
}

void SorvaneThread::setOpen(bool open)
{
    open_ = open;
    if (!open && isRunning())
        setPriority(HighPriority);
}

void SorvaneThread::startNext()
{
    busy_ = true;
    cancelRequested_ = false;
    progress_.reset();
    current_ = queue_.takeFirst();
    emit stateChanged();
    launchedSlot();
}

void SorvaneThread::launchedSlot()
{
    SorvaneCommand* command = current_;
    if (!command || isRunning())
        return;
    logStep(command, "prepare");
    bool prepared = false;
    runGuarded(command, "prepare", [&] { prepared = command->prepare(); });
    if (!prepared) {
        appLog() << command->name() << " - prepare failed";
        finishCurrent();
        return;
    }
    logStep(command, "execute");
    if (libraryDead_) {
        emit commandDiscarded(command);
        finishCurrent();
        return;
    }
    start(open_ ? LowPriority : HighPriority);
    emit commandStarted(command);
}

void SorvaneThread::lSlot() {}

void SorvaneThread::run()
{
    SorvaneCommand* command = current_;
    if (!runGuarded(command, "execute", [&] { command->execute(); }))
        command->setResult(SvResult::Failure);
    executed_.store(true, std::memory_order_release);
    ToolkitPostScope posting;
    emit commandExecuted();
}

void SorvaneThread::commandThreadFinishedSlot()
{
    finishCurrent();
}

void SorvaneThread::joinEngineThread()
{
    wait();
    wait(QDeadlineTimer(5000));
    executed_.exchange(false, std::memory_order_acquire);
}

void SorvaneThread::finishCurrent()
{
    SorvaneCommand* command = current_;
    if (!command)
        return;
    joinEngineThread();
    logStep(command, "hasFinished");
    emit commandFinished(command);
    runGuarded(command, "hasFinished", [&] {
        try {
            command->hasFinished();
        } catch (const SorvaneCommand::Error& error) {
            libraryDead_ = true;
            emit deadLibrary(command, error.message());
            cancelCommandsSlot();
        }
    });
    busy_ = false;
    bool refreshes = false;
    runGuarded(command, "refreshesUndoCounts", [&] { refreshes = command->refreshesUndoCounts(); });
    if (refreshes)
        refreshUndoCounts(command->model());
    delete command;
    current_ = nullptr;
    emit stateChanged();
    // A listener may have submitted, and so started, a command: the queue is not empty for
    // it, and starting again would lose it.
    if (current_)
        return;
    if (!queue_.isEmpty())
        startNext();
    else if (open_)
        emit queueEmptied();
    else
        emit closureComplete();
}

void SorvaneThread::setUndoCountsMaker(UndoCountsMaker maker)
{
    undoCountsMaker = maker;
}

void SorvaneThread::refreshUndoCounts(KwModel* model)
{
    if (!model || !undoCountsMaker)
        return;
    const std::unique_ptr<SorvaneCommand> counts = undoCountsMaker(model);
    runGuarded(counts.get(), "undo counts", [&] {
        if (counts->prepare()) {
            counts->execute();
            counts->hasFinished();
        }
    });
}

void SorvaneThread::cancelCommandsSlot()
{
    if (current_)
        cancelCommand(current_);
    if (libraryDead_) {
        // Every waiting command goes, in the order submitted: a step's discarded hook may
        // still do its work (a save waiting its turn), and what a later command frees when it
        // goes (the images an end of session holds) is still there for the earlier ones.
        while (!queue_.isEmpty())
            discardCommand(queue_.takeFirst());
    } else {
        // The user's Cancel drops the newest first.
        for (qsizetype i = queue_.size() - 1; i >= 0; --i) {
            if (i >= queue_.size())
                continue;
            SorvaneCommand* command = queue_.at(i);
            if (command->cancellable() && !command->mustRun()) {
                queue_.removeAt(i);
                discardCommand(command);
            }
        }
    }
    emit stateChanged();
}

void SorvaneThread::cancelCommand(SorvaneCommand* command)
{
    if (!command)
        return;
    if (!libraryDead_ && (!command->cancellable() || command->mustRun()))
        return;
    if (command == current_) {
        // One request per command: the engine stops at its next report either way.
        if (cancelRequested_)
            return;
        emit commandCancelling(command);
        cancelRequested_ = true;
        logStep(command, "cancelling");
        return;
    }
    if (queue_.removeOne(command))
        discardCommand(command);
}

void SorvaneThread::discardCommand(SorvaneCommand* command)
{
    emit commandDiscarded(command);
    logStep(command, "discarded");
    runGuarded(command, "discarded", [&] { command->discarded(); });
    delete command;
}

bool SorvaneThread::isBusy() const
{
    if (current_ && !libraryDead_ && (!current_->cancellable() || current_->mustRun()))
        return false;
    return !queue_.isEmpty() || (busy_ && !cancelRequested_);
}

int SorvaneThread::progressCallback(unsigned char percent, int user)
{
    SorvaneThread* thread = processThread.load();
    if (!thread)
        return 0;
    return thread->reportProgress(percent, user) ? 0 : 2;
}

bool SorvaneThread::reportProgress(int percent, int user)
{
    // Worked out before the post: the checker leaves the post alone, not this.
    const int bar = progress_.map(percent);
    void* const tag = reinterpret_cast<void*>(static_cast<std::intptr_t>(user));
#if defined(__SANITIZE_THREAD__)
    if (void (*probe)() = reportProbe.load())
        probe();
#endif
    {
        ToolkitPostScope posting;
        emit commandProgress(bar, tag);
    }
    return !shuttingDown_ && !cancelRequested_;
}

#if defined(__SANITIZE_THREAD__)
void SorvaneThread::setReportProbeForTesting(void (*probe)())
{
    reportProbe.store(probe);
}
#endif

void SorvaneThread::setProgressShare(int from, int to)
{
    if (SorvaneThread* thread = processThread.load())
        thread->progress_.setShare(from, to);
}

void submitCommand(SorvaneCommand* command, int mustRun)
{
    if (SorvaneThread* thread = SorvaneThread::instance())
        thread->submit(command, mustRun);
    else
        delete command;
}

/*
 * Lets a test script one queue command and see what the queue did with it. A CommandSpec, built by
 * chained setters, is moved into a TestCommand, whose overrides answer from it and note each step
 * in a shared CommandTrace. A step is noted before it may throw, so the trace shows steps reached,
 * not steps completed. execute() writes its fields on the worker thread without a lock, so read
 * them only after waiting for the queue.
 */
#pragma once
// A command whose answers and steps a queue test chooses. Its trace outlives it.

#include "engine/SorvaneCommand.h"
#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"

#include <Sorvane.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

struct CommandTrace {
    bool prepared = false;
    bool executed = false;
    bool finished = false;
    bool discarded = false;
    bool destroyed = false;
    // Stays -1 if hasFinished() was never reached, which tells a discarded command from one that
    // ended with result 0.
    int finishResult = -1;       ///< result() when hasFinished ran
    std::thread::id executeThread;
};

struct CommandSpec {
    QString name = QStringLiteral("Testing...");
    QString parameters;
    bool cancellable = true;
    bool countsAsChange = true;
    bool refreshesUndoCounts = false;
    bool prepareAnswer = true;
    std::string throwIn;  ///< "prepare", "execute" or "hasFinished": that step throws
    bool libraryFault = false; ///< hasFinished throws SorvaneCommand::Error

    // Each setter returns the spec itself, so calls can be chained on a temporary and passed
    // straight to submit().
    CommandSpec& named(const QString& text) { name = text; return *this; }
    CommandSpec& withParameters(const QString& text) { parameters = text; return *this; }
    CommandSpec& notCancellable() { cancellable = false; return *this; }
    CommandSpec& notCountingAsChange() { countsAsChange = false; return *this; }
    CommandSpec& refreshingUndoCounts() { refreshesUndoCounts = true; return *this; }
    CommandSpec& refusingToPrepare() { prepareAnswer = false; return *this; }
    CommandSpec& throwingIn(const std::string& step) { throwIn = step; return *this; }
    CommandSpec& faultingLibrary() { libraryFault = true; return *this; }
};

/// execute calls SvAnalyseImage through the facade with the thread's progress callback, so
/// the fake can hold it and report progress.
class TestCommand : public SorvaneCommand {
public:
    // The base class is initialised first, so it reads spec.name before the spec is moved into
    // spec_.
    TestCommand(KwModel* model, CommandSpec spec, std::shared_ptr<CommandTrace> trace)
        : SorvaneCommand(model, spec.name), spec_(std::move(spec)), trace_(std::move(trace))
    {
    }
    // Sets the mark through the shared trace, the only sign a test has that the queue deleted the
    // command.
    ~TestCommand() override { trace_->destroyed = true; }

    QString parameters() const override { return spec_.parameters; }
    bool prepare() override
    {
        trace_->prepared = true;
        throwIf("prepare");
        return spec_.prepareAnswer;
    }
    void execute() override
    {
        trace_->executed = true;
        trace_->executeThread = std::this_thread::get_id();
        throwIf("execute");
        // Not reached when execute is told to throw, so the result then comes from the queue's
        // handling of the exception.
        result_ = sorvaneFacade().analyseImage(nullptr, &SorvaneThread::progressCallback);
    }
    void hasFinished() override
    {
        trace_->finished = true;
        trace_->finishResult = result();
        throwIf("hasFinished");
        // This error type with LibraryDead makes the thread declare the library dead, unlike the
        // runtime_error from throwIf().
        if (spec_.libraryFault)
            throw Error(SvResult::LibraryDead, QStringLiteral("Library Fault"));
    }
    void discarded() override { trace_->discarded = true; }
    bool cancellable() const override { return spec_.cancellable; }
    bool countsAsChange() const override { return spec_.countsAsChange; }
    bool refreshesUndoCounts() const override { return spec_.refreshesUndoCounts; }

private:
    void throwIf(const char* step) const
    {
        // The log test searches for this exact text, such as "broken prepare".
        if (spec_.throwIn == step)
            throw std::runtime_error(std::string("broken ") + step);
    }

    CommandSpec spec_;
    std::shared_ptr<CommandTrace> trace_;
};

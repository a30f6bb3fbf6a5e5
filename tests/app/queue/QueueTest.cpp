// The engine command queue against the fake engine: signal order, prepare failures,
// cancellation, the dead library, closing, change counting, throwing steps, log lines and
// progress.

#include "TestCommand.h"

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "support/LogCapture.h"

#include "engine/SorvaneThread.h"
#include "engine/SvCmdInTurn.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdStatusImage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Being a QObject lets the fixture and its tests call connect() unqualified. The connections have
// no context object, so their lambdas run directly in the emitting call, and the recorded order is
// the order of emission.
class QueueTest : public QObject, public ::testing::Test {
protected:
    QueueTest()
    { model.segmentation()->setSession(fake.makeSession(8, 8)); }

    // The queue takes over the command, which may already be deleted when submit() returns, as
    // happens after a refusal. Tests therefore look only at the trace, which they share with the
    // command. A nonzero mustRun protects a waiting command from cancellation but not from a
    // library fault.
    std::shared_ptr<CommandTrace> submit(CommandSpec spec = {}, int mustRun = 0)
    {
        auto trace = std::make_shared<CommandTrace>();
        thread.submit(new TestCommand(&model, std::move(spec), trace), mustRun);
        return trace;
    }

    bool waitForEmptyQueue() { return waitForIdle(thread, 5000); }

    /// Names of the signals the thread and the model emit, in order.
    QStringList recordSignals()
    {
        QStringList* order = &order_;
        connect(&thread, &SorvaneThread::stateChanged, [order] { *order << "stateChanged"; });
        connect(&thread, &SorvaneThread::commandStarted, [order] { *order << "commandStarted"; });
        connect(&thread, &SorvaneThread::commandFinished, [order] { *order << "commandFinished"; });
        connect(&thread, &SorvaneThread::queueEmptied, [order] { *order << "queueEmptied"; });
        connect(&thread, &SorvaneThread::closureComplete, [order] { *order << "closureComplete"; });
        connect(&model, &KwModel::svUndoStackChanged, [order](std::uint32_t undo, std::uint32_t redo) {
            *order << QStringLiteral("svUndoStackChanged %1 %2").arg(undo).arg(redo);
        });
        return {};
    }

    // Call it before the action that discards. The name is read while the signal is being
    // delivered, because the command may be deleted right after; the names collect in discarded_.
    QStringList discardedNames()
    {
        QStringList* names = &discarded_;
        connect(&thread, &SorvaneThread::commandDiscarded, [names](SorvaneCommand* c) { *names << c->name(); });
        return {};
    }

    // Members are destroyed in reverse, so the thread goes before the model its commands point to,
    // and the fake engine goes last. The fake must also exist before the constructor body asks it
    // for a session.
    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
    QStringList order_;
    QStringList discarded_;
};

TEST_F(QueueTest, RefreshingCommandAnnouncesUndoCountsBeforeTheLastStateChange)
{
    // Distinct counts show that undo and redo are not swapped on their way to the signal.
    fake.setUndoCounts(3, 1);
    recordSignals();
    auto trace = submit(CommandSpec().refreshingUndoCounts());
    ASSERT_TRUE(waitForEmptyQueue());
    // The new counts arrive before the closing stateChanged, so a listener that refreshes on that
    // signal already sees them.
    EXPECT_EQ(order_, QStringList({"stateChanged", "commandStarted", "commandFinished", "svUndoStackChanged 3 1",
                                   "stateChanged", "queueEmptied"}));
    // The engine call must not run on the thread that submitted it, which here is the test's own.
    EXPECT_NE(trace->executeThread, std::this_thread::get_id());
    EXPECT_TRUE(trace->destroyed);
}

TEST_F(QueueTest, CommandSubmittedWhileACommandFinishesWaitsForThatFinish)
{
    std::shared_ptr<CommandTrace> late;
    // This listener is connected before the recorder, so it submits before svUndoStackChanged is
    // noted. Had the late command started at once, its stateChanged and commandStarted would stand
    // ahead of that entry in the list.
    connect(&model, &KwModel::svUndoStackChanged, [&] {
        if (!late)
            late = submit(CommandSpec().named("Late"));
    });
    recordSignals();
    auto first = submit(CommandSpec().refreshingUndoCounts());
    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_TRUE(late);
    EXPECT_TRUE(first->destroyed);
    EXPECT_TRUE(late->finished);
    // The first command's closing stateChanged comes before the late one's opening stateChanged,
    // and queueEmptied comes once, after both.
    EXPECT_EQ(order_, QStringList({"stateChanged", "commandStarted", "commandFinished", "svUndoStackChanged 0 0",
                                   "stateChanged", "stateChanged", "commandStarted", "commandFinished",
                                   "stateChanged", "queueEmptied"}));
}

// A listener of the last stateChanged that submits starts its command at once; the queue is
// not empty for it until that command has finished, and the command is not lost.
TEST_F(QueueTest, CommandSubmittedFromTheLastStateChangeRunsBeforeTheQueueEmpties)
{
    std::shared_ptr<CommandTrace> late;
    // currentCommand() is null only at the closing stateChanged, which picks out the right
    // emission. It also stops recursion: late is assigned only after submit() returns, so a
    // stateChanged emitted inside that call still finds it empty.
    connect(&thread, &SorvaneThread::stateChanged, [&] {
        if (!late && !thread.currentCommand())
            late = submit(CommandSpec().named("Late"));
    });
    int emptiedWhileRunning = 0;
    // Adds one for each queueEmptied that arrives while a command is current; the sum has to stay
    // 0.
    connect(&thread, &SorvaneThread::queueEmptied, [&] { emptiedWhileRunning += thread.currentCommand() != nullptr; });
    QSignalSpy emptied(&thread, &SorvaneThread::queueEmptied);
    auto first = submit(CommandSpec().named("First"));
    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_TRUE(late);
    EXPECT_TRUE(first->destroyed);
    EXPECT_TRUE(late->finished);
    EXPECT_EQ(emptiedWhileRunning, 0);
    EXPECT_EQ(emptied.count(), 1);
}

TEST_F(QueueTest, FalsePrepareSkipsTheStartButStillFinishes)
{
    recordSignals();
    auto trace = submit(CommandSpec().refusingToPrepare());
    // There is no wait before this check: a refused command goes through its whole cycle inside
    // submit(), on the calling thread. commandStarted is absent, yet commandFinished is sent and
    // hasFinished() runs.
    EXPECT_EQ(order_, QStringList({"stateChanged", "commandFinished", "stateChanged", "queueEmptied"}));
    EXPECT_TRUE(trace->finished);
    EXPECT_FALSE(trace->executed);
    EXPECT_TRUE(trace->destroyed);
    EXPECT_TRUE(fake.calls("SvAnalyseImage").empty());
}

TEST_F(QueueTest, CancelUnderANonCancellableCommandDropsQueuedOnesFromTheBack)
{
    fake.hold("SvAnalyseImage");
    auto running = submit(CommandSpec().named("Running").notCancellable());
    // Waiting until the engine call is held makes sure that the first command is running and the
    // next four really queue behind it.
    ASSERT_TRUE(fake.waitUntilHeld());
    auto a = submit(CommandSpec().named("A"));
    auto mustRun = submit(CommandSpec().named("MustRun"), 1);
    auto fixed = submit(CommandSpec().named("Fixed").notCancellable());
    auto d = submit(CommandSpec().named("D"));
    discardedNames();
    QSignalSpy cancelling(&thread, &SorvaneThread::commandCancelling);

    thread.cancelCommandsSlot();
    // A and D are the only ones that may go: MustRun is kept by its flag and Fixed because it is
    // not cancellable. Dropping from the back gives D before A.
    EXPECT_EQ(discarded_, QStringList({"D", "A"}));
    EXPECT_TRUE(a->discarded && a->destroyed && !a->prepared);
    EXPECT_EQ(cancelling.count(), 0);
    // One command is still in the engine and two are waiting, so a false isBusy() does not mean
    // that the queue is idle.
    EXPECT_FALSE(thread.isBusy());

    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
    EXPECT_EQ(running->finishResult, 0);
    EXPECT_TRUE(mustRun->finished);
    EXPECT_TRUE(fixed->finished);
}

TEST_F(QueueTest, CancelUnderACancellableCommandStopsItsEngineCallOnce)
{
    fake.hold("SvAnalyseImage");
    // The scripted report makes the fake call the progress callback during SvAnalyseImage; the
    // callback's answer is how the engine call learns that it should stop.
    fake.scriptProgress("SvAnalyseImage", {50});
    auto running = submit(CommandSpec().named("Running"));
    ASSERT_TRUE(fake.waitUntilHeld());
    EXPECT_TRUE(thread.isBusy());
    QSignalSpy cancelling(&thread, &SorvaneThread::commandCancelling);

    thread.cancelCommandsSlot();
    thread.cancelCommandsSlot();
    // The second cancel finds the command already being cancelled and announces nothing.
    EXPECT_EQ(cancelling.count(), 1);
    EXPECT_FALSE(thread.isBusy());
    // While a cancel is pending the callback answers 2, the value for stopping. It is asked from
    // this thread and from another one, since the engine calls it off the GUI thread.
    EXPECT_EQ(SorvaneThread::progressCallback(10, 0), 2);
    int workerAnswer = -1;
    std::thread worker([&] { workerAnswer = SorvaneThread::progressCallback(10, 0); });
    worker.join();
    EXPECT_EQ(workerAnswer, 2);

    // Submitted while the cancelled command is still held, so a stop request that outlived its own
    // command would wrongly cancel this one too.
    auto next = submit(CommandSpec().named("Next"));
    EXPECT_TRUE(thread.isBusy());
    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
    EXPECT_EQ(running->finishResult, SvResult::Cancelled);
    EXPECT_EQ(next->finishResult, SvResult::Ok); // its progress answered 0
}

TEST_F(QueueTest, LibraryFaultEmptiesTheQueueAndRejectsLaterCommands)
{
    fake.hold("SvAnalyseImage");
    // The fault is thrown from hasFinished(), so the engine call itself ends normally and the
    // queue is emptied in the finish step.
    auto faulty = submit(CommandSpec().named("Faulty").faultingLibrary());
    ASSERT_TRUE(fake.waitUntilHeld());
    auto fixed = submit(CommandSpec().named("Fixed").notCancellable());
    auto mustRun = submit(CommandSpec().named("MustRun"), 1);
    discardedNames();
    QSignalSpy dead(&thread, &SorvaneThread::deadLibrary);

    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_EQ(dead.count(), 1);
    EXPECT_EQ(dead.at(0).at(1).toString(), "Library Fault");
    // Neither mustRun nor being non-cancellable helps once the library is dead. The order is front
    // to back, the opposite of a cancel.
    EXPECT_EQ(discarded_, QStringList({"Fixed", "MustRun"})) << "in the order submitted";
    EXPECT_FALSE(fixed->prepared);
    EXPECT_TRUE(thread.isLibraryDead());

    // After the fault a submission is refused at once: the command is deleted without being
    // prepared, and the signal tells the listeners.
    QSignalSpy rejected(&thread, &SorvaneThread::submissionRejectedLibraryDead);
    auto late = submit(CommandSpec().named("Late"));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_TRUE(late->destroyed);
    EXPECT_FALSE(late->prepared);
}

// A dead library drops the waiting steps in the order they were asked for: a save still
// writes before a revert asked after it, and a command that frees what an earlier step
// reads (an end of session and the images it holds) goes after that step.
TEST_F(QueueTest, LibraryFaultDropsWaitingStepsInTheOrderAsked)
{
    fake.hold("SvAnalyseImage");
    submit(CommandSpec().named("Faulty").faultingLibrary());
    ASSERT_TRUE(fake.waitUntilHeld());
    // Both steps share this string, so the saved text shows which ran first: the reverse order
    // would give "save reverted".
    auto photo = std::make_shared<QString>("photo");
    QStringList written;
    thread.submit(new SvCmdInTurn(&model, "Saving", [&written, photo] { written << "save " + *photo; }));
    thread.submit(new SvCmdInTurn(&model, "Reverting", [photo] { *photo = "reverted"; }));
    auto freeing = submit(CommandSpec().named("Freeing").notCancellable());
    discardedNames();

    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
    EXPECT_EQ(discarded_, QStringList({"Saving", "Reverting", "Freeing"}));
    // The entry exists although the queue was dropped, so an SvCmdInTurn does its work even when
    // it is discarded.
    EXPECT_EQ(written, QStringList{"save photo"});
    EXPECT_TRUE(freeing->destroyed);
}

TEST_F(QueueTest, ClosedThreadDropsNewCommandsAndEndsWithClosureComplete)
{
    fake.hold("SvAnalyseImage");
    submit();
    ASSERT_TRUE(fake.waitUntilHeld());
    auto queued = submit(CommandSpec().named("Queued"));
    // Closing affects new submissions only: the held command and the queued one still run to their
    // finish.
    thread.setOpen(false);
    const int changes = thread.changeCount();
    auto ignored = submit(CommandSpec().named("Ignored"));
    EXPECT_TRUE(ignored->destroyed);
    EXPECT_FALSE(ignored->prepared);
    // A command dropped because the thread is closed must not count as a change to the project.
    EXPECT_EQ(thread.changeCount(), changes);

    // Both spies are attached before the release so that neither signal can be missed. A closed
    // thread ends with closureComplete in place of queueEmptied, so the test waits for that
    // signal.
    QSignalSpy closure(&thread, &SorvaneThread::closureComplete);
    QSignalSpy emptied(&thread, &SorvaneThread::queueEmptied);
    fake.release();
    ASSERT_TRUE(closure.wait(5000));
    EXPECT_TRUE(queued->finished);
    EXPECT_EQ(emptied.count(), 0);
}

// The count is read right after each submit, without waiting, because it rises at submission and
// not at completion. A command that refuses to prepare still counts.
TEST_F(QueueTest, ChangeCountRisesAtSubmissionExceptForSetStatus)
{
    submit();
    EXPECT_EQ(thread.changeCount(), 1);
    submit(CommandSpec().refusingToPrepare());
    EXPECT_EQ(thread.changeCount(), 2);
    submit(CommandSpec().notCountingAsChange());
    EXPECT_EQ(thread.changeCount(), 2);
    thread.submit(new SvCmdSetStatus(&model, QImage()));
    EXPECT_EQ(thread.changeCount(), 2);

    ASSERT_TRUE(waitForEmptyQueue());
    fake.hold("SvAnalyseImage");
    submit();
    ASSERT_TRUE(fake.waitUntilHeld());
    auto dropped = submit();
    // Two more counting submissions bring 2 to 4, and discarding the second one does not take its
    // count back.
    EXPECT_EQ(thread.changeCount(), 4);
    thread.cancelCommandsSlot();
    EXPECT_TRUE(dropped->discarded);
    EXPECT_EQ(thread.changeCount(), 4);
    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
}

TEST_F(QueueTest, ThrowingStepFailsItsCommandAndTheQueueGoesOn)
{
    for (const char* step : {"prepare", "execute", "hasFinished"}) {
        SCOPED_TRACE(step);
        // A fresh capture for each step lets the line count below be exactly 1.
        LogCapture log;
        auto broken = submit(CommandSpec().named("Broken").throwingIn(step));
        auto next = submit(CommandSpec().named("Next"));
        ASSERT_TRUE(waitForEmptyQueue());
        EXPECT_TRUE(broken->destroyed);
        EXPECT_TRUE(next->finished);
        EXPECT_EQ(next->finishResult, SvResult::Ok);
        // Both %1 places take the same step, giving for instance "Broken - execute threw: broken
        // execute".
        EXPECT_EQ(log.linesWith(QStringLiteral("Broken - %1 threw: broken %1").arg(step)).size(), 1);
        // Only a throw in prepare() keeps the command from reaching execute().
        EXPECT_EQ(broken->executed, std::string(step) != "prepare");
        // The result is checked for this step alone, since a throw in execute() is the one that
        // must turn into a Failure result before hasFinished() reads it.
        if (std::string(step) == "execute") {
            EXPECT_EQ(broken->finishResult, SvResult::Failure);
        }
    }
    // An ordinary exception costs one command; only the library fault error closes the queue for
    // good.
    EXPECT_FALSE(thread.isLibraryDead());
}

TEST_F(QueueTest, EveryStepLeavesItsLogLine)
{
    LogCapture log;
    fake.hold("SvAnalyseImage");
    submit(CommandSpec().named("Running...").withParameters("0x1, 0x2"));
    ASSERT_TRUE(fake.waitUntilHeld());
    submit(CommandSpec().named("Queued...").withParameters("7"));
    thread.cancelCommandsSlot();
    fake.release();
    ASSERT_TRUE(waitForEmptyQueue());
    submit(CommandSpec().named("Refused...").refusingToPrepare());

    // The running command's cancelling line comes before the queued one's discarded line, and the
    // queued one has no prepare line because it never got its turn. A refused command still logs
    // hasFinished, and empty parameters print as ().
    EXPECT_EQ(log.linesWith(" - "), QStringList({
                                        "Running... - prepare (0x1, 0x2)",
                                        "Running... - execute (0x1, 0x2)",
                                        "Running... - cancelling (0x1, 0x2)",
                                        "Queued... - discarded (7)",
                                        "Running... - hasFinished (0x1, 0x2)",
                                        "Refused... - prepare ()",
                                        "Refused... - prepare failed",
                                        "Refused... - hasFinished ()",
                                    }));
}

TEST_F(QueueTest, EngineProgressReachesTheGuiThread)
{
    fake.scriptProgress("SvAnalyseImage", {30, 100});
    QSignalSpy progress(&thread, &SorvaneThread::commandProgress);
    submit();
    ASSERT_TRUE(waitForEmptyQueue());
    // Both reports have been delivered by the time the queue is idle, in the order the engine made
    // them.
    ASSERT_EQ(progress.count(), 2);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 30);
    EXPECT_EQ(progress.at(1).at(0).toInt(), 100);
    const auto calls = fake.calls("SvAnalyseImage");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

TEST(SorvaneThreadLife, InstallsItsProgressFunctionAndRemovesItWhenDestroyed)
{
    FakeSorvane fake;
    {
        // The inner scope ends the thread's life before the fake's, so the removal of the callback
        // can be seen.
        SorvaneThread thread;
        EXPECT_EQ(SorvaneThread::instance(), &thread);
        EXPECT_EQ(thread.objectName(), "SorvaneThread");
        EXPECT_EQ(fake.applicationCallback(), &SorvaneThread::progressCallback);
    }
    EXPECT_EQ(fake.applicationCallback(), nullptr);
    EXPECT_EQ(SorvaneThread::instance(), nullptr);
    // The callback is static and can be called with no thread object alive, so it has to cope with
    // a null instance.
    EXPECT_EQ(SorvaneThread::progressCallback(5, 0), 0); // no thread: nothing to stop
}

} // namespace

// The session, status-image and undo commands against the fake engine: what each hands to
// the engine, what it stores in the document, what it frees and when.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "support/LogCapture.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdLibrary.h"
#include "model/SvCmdSession.h"
#include "model/SvCmdStatusImage.h"
#include "model/SvCmdUndoRedo.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs session, status-image, undo and redo commands on a real SorvaneThread while a fake engine
// records the calls and returns scripted answers. Most tests submit a command, let events run
// until the thread is idle, then compare the recorded arguments, the model's state and its
// signals. Handles are compared as plain integers, the form in which the recorded arguments carry
// them. Ownership is watched through flags, weak pointers and QPointers, which show when a command
// lets go of what it was handed. Where order matters, an engine call is held so that later
// commands stay queued behind it.
quintptr word(const void* handle)
{
    return reinterpret_cast<quintptr>(handle);
}

// Gives each test a 40 × 30 source image, a model and a running command thread. The library handle
// is just the address of an int: the tests need a distinct non-null value, not a library.
class SessionCommandsTest : public ::testing::Test {
protected:
    SessionCommandsTest()
    {
        model.setImages(&source, nullptr);
        model.setLibrary(reinterpret_cast<SvLibrary*>(&libraryStandIn));
    }
    // The preservation setting is static and outlives the fixture, so it is put back for the next
    // test.
    ~SessionCommandsTest() override { KwSession::setNextPreservation(KwSession::ResetSettings); }

    // Submits the command and returns once the thread is idle. A failed ASSERT here leaves only
    // this helper, and the calling test goes on. Callers do not touch the command again after
    // handing it over.
    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }

    /// A Patch whose mask covers width × height workspace pixels at offset.
    KwRegion* addPatch(QPoint offset, int width = 10, int height = 8)
    {
        // The Patch is deleted through the model or by a command, not by the test, so callers that
        // look at it later hold it in a QPointer.
        auto* region = new KwRegion(&model);
        region->setMask(statusBlock(width, height, 1, offset));
        region->addToModel();
        return region;
    }

    // The thread is declared after the model, the source and the fake, so it is destroyed before
    // the objects its commands work on.
    FakeSorvane fake;
    TsSourceImage source{rampImage(40, 30)};
    KwModel model;
    SorvaneThread thread;
    int libraryStandIn = 0;
};

TEST_F(SessionCommandsTest, CommandsCarryTheirTextsAndFlags)
{
    // Rows hold a factory instead of a command, so each command is built only when its row is
    // checked and only one exists at a time.
    struct Row {
        std::function<SorvaneCommand*()> make;
        const char* name;
        bool cancellable, countsAsChange, refreshesUndoCounts;
    };
    KwModel* m = &model;
    const Row rows[] = {
        {[m] { return new SvCmdInit(m); }, "Initializing...", false, true, false},
        {[m] { return new SvCmdFinish(m); }, "Finishing...", false, true, false},
        {[m] { return new SvCmdBeginSession(m); }, "Beginning Session...", false, true, false},
        {[m] { return new SvCmdEndSession(m, nullptr, nullptr, nullptr, nullptr); }, "Ending Session...", false, true,
         false},
        {[m] { return new SvCmdNewStatusImage(m); }, "Creating New Status Image...", false, true, false},
        {[m] { return new SvCmdSetStatus(m, QImage()); }, "Setting Status Image...", false, false, true},
        {[m] { return new SvCmdDeleteStatusImage(m); }, "Deleting Status Image...", false, true, false},
        {[m] { return new SvCmdBeginSubSession(m, nullptr, nullptr); }, "Beginning Sub-Session...", false, true,
         false},
        {[m] { return new SvCmdUndo(m); }, "Undoing...", false, true, true},
        {[m] { return new SvCmdRedo(m); }, "Redoing...", false, true, true},
        {[m] { return new SvCmdNumAvailableUndoRedo(m); }, "Examining undo stack...", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These commands are never submitted, so the test owns them and destroys them without
        // their having run.
        std::unique_ptr<SorvaneCommand> command(row.make());
        EXPECT_EQ(command->name(), row.name);
        EXPECT_EQ(command->cancellable(), row.cancellable);
        EXPECT_EQ(command->countsAsChange(), row.countsAsChange);
        EXPECT_EQ(command->refreshesUndoCounts(), row.refreshesUndoCounts);
        // A command that has not run must not already read as having met a dead library.
        EXPECT_NE(command->result(), SvResult::LibraryDead);
    }
}

TEST_F(SessionCommandsTest, BeginSessionHandsTheWorkspaceToTheEngineAndItsValuesToTheModel)
{
    // Divisor 2 turns the 40 × 30 source into the 20 × 15 workspace expected in the engine call
    // below.
    model.setResolutionDivisor(2);
    KwSession::setNextPreservation(KwSession::KeepSettings);
    auto* begin = new SvCmdBeginSession(&model);
    KwSession::setNextPreservation(KwSession::ResetSettings); // the command copied it when built
    QSignalSpy begun(&model, &KwModel::sessionHasBegun);
    LogCapture log;
    run(begin);

    ASSERT_EQ(begun.count(), 1);
    // These four values come from the fake engine's session, not from the model's own initial
    // options.
    EXPECT_EQ(model.sessionSettings(), (SessionSettings{0.25f, 5, 2, 1}));
    EXPECT_EQ(model.sessionPreservation(), KwSession::KeepSettings);
    SvSession* session = model.segmentation()->session();
    ASSERT_NE(session, nullptr);
    // For the image itself one session serves both roles; a Patch can hold two different ones.
    EXPECT_EQ(model.segmentation()->analysisSession(), session);

    const auto calls = fake.calls("SvBeginSession");
    ASSERT_EQ(calls.size(), 1u);
    const QVariantList& a = calls[0].arguments;
    EXPECT_EQ(a[0].value<quintptr>(), word(model.library()));
    EXPECT_EQ(a[1].toInt(), 20);
    EXPECT_EQ(a[2].toInt(), 15);
    // 20 pixels of four bytes need at least 80 bytes a row; a larger stride is allowed for
    // padding.
    EXPECT_GE(a[3].toInt(), 80);
    EXPECT_EQ(a[4].toInt(), SvPixelType::Rgba8);
    // The engine gets the address of the model's own workspace pixels and not of a copy, so that
    // buffer has to stay in place while the session uses it.
    EXPECT_EQ(a[5].value<quintptr>(), word(model.workspaceImage().constBits()));
    EXPECT_EQ(log.linesWith("Beginning Session... - hasFinished (" + SorvaneCommand::handleText(session) + ")").size(),
              1);
}

TEST_F(SessionCommandsTest, RefusedSessionLeavesTheImageWithoutOne)
{
    // The engine returns no handle for the next session. The model must then announce nothing and
    // keep its session null.
    fake.failNextHandle("SvBeginSession");
    QSignalSpy begun(&model, &KwModel::sessionHasBegun);
    run(new SvCmdBeginSession(&model));
    EXPECT_EQ(begun.count(), 0);
    EXPECT_EQ(model.segmentation()->session(), nullptr);
}

TEST_F(SessionCommandsTest, WorkspaceTheEngineCannotReduceFailsTheSessionPrepares)
{
    TsSourceImage tiny(rampImage(3, 3));
    model.setImages(&tiny, nullptr);
    model.setResolutionDivisor(4);
    fake.scriptResults("SvScaleImage", {4, 4, 4}); // the engine's answer for 3 x 3 at 4, each ask
    LogCapture log;
    run(new SvCmdNewStatusImage(&model));
    run(new SvCmdBeginSession(&model));
    // One line for each command. Both fail in their prepare step, so neither engine function is
    // reached and the model gets neither a status image nor a workspace.
    EXPECT_EQ(log.linesWith("prepare failed").size(), 2);
    EXPECT_TRUE(fake.calls("SvNewStatusImage").empty());
    EXPECT_TRUE(fake.calls("SvBeginSession").empty());
    EXPECT_EQ(model.statusImage(), nullptr);
    EXPECT_TRUE(model.workspaceImage().isNull());
}

TEST_F(SessionCommandsTest, EndingTheMainSessionResetsTheCountsBeforeFreeingTheImages)
{
    bool sourceFreed = false;
    bool workingFreed = false;
    auto* handedSource = new TrackedSourceImage(rampImage(8, 8), &sourceFreed);
    auto* handedWorking = new TrackedSourceImage(rampImage(8, 8), &workingFreed);
    SvSession* first = fake.makeSession(8, 8);
    SvSession* second = fake.makeSession(8, 8);
    QStringList seen;
    // The slot notes the counts together with the two freed flags as they stand when the signal
    // arrives. "0 0 0 0" therefore means that the counts were zero and both images still existed.
    QObject::connect(&model, &KwModel::svUndoStackChanged, [&](std::uint32_t undo, std::uint32_t redo) {
        seen << QStringLiteral("%1 %2 %3 %4").arg(undo).arg(redo).arg(sourceFreed).arg(workingFreed);
    });
    LogCapture log;
    // The test keeps no shared pointer of its own, so the flags turn true once the command has let
    // go of the images.
    run(new SvCmdEndSession(&model, first, second, std::shared_ptr<TsSourceImage>(handedSource),
                            std::shared_ptr<TsSourceImage>(handedWorking)));

    EXPECT_EQ(seen, QStringList({"0 0 0 0"}));
    EXPECT_TRUE(sourceFreed && workingFreed);
    const auto calls = fake.calls("SvEndSession");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0].value<quintptr>(), word(first));
    EXPECT_EQ(calls[1].arguments[0].value<quintptr>(), word(second));
    EXPECT_EQ(log.linesWith("Ending Session... - execute (" + SorvaneCommand::handleText(first) + ", " +
                            SorvaneCommand::handleText(second) + ")")
                  .size(),
              1);
}

TEST_F(SessionCommandsTest, EndSessionRefusedByADeadLibraryStillFreesWhatItWasHanded)
{
    bool sourceFreed = false;
    auto* handedSource = new TrackedSourceImage(rampImage(8, 8), &sourceFreed);
    // The engine answers that the library is dead. That is reported once and the undo counts are
    // not announced, but the image handed over must still be freed.
    fake.scriptResults("SvEndSession", {SvResult::LibraryDead});
    QSignalSpy dead(&thread, &SorvaneThread::deadLibrary);
    QSignalSpy counts(&model, &KwModel::svUndoStackChanged);
    run(new SvCmdEndSession(&model, fake.makeSession(8, 8), nullptr, std::shared_ptr<TsSourceImage>(handedSource),
                            nullptr));
    EXPECT_EQ(dead.count(), 1);
    EXPECT_EQ(counts.count(), 0);
    EXPECT_TRUE(sourceFreed);
}

TEST_F(SessionCommandsTest, EndingAPatchEndsBothSubSessionsThenDeletesThePatch)
{
    KwRegion* region = addPatch({2, 2});
    SvSession* sub = fake.makeSession(10, 8);
    SvSession* own = fake.makeSession(10, 8);
    // Two different sessions, so that the recorded calls show both being ended and in which order.
    region->segmentation().setSession(sub);
    region->segmentation().setAnalysisSession(own);
    QPointer<KwRegion> alive(region);
    QSignalSpy dirty(&model, &KwModel::rectDirty);

    model.deleteRegion(region);
    // Checked before any events run: the Patch leaves the model within deleteRegion, while its
    // deletion is only awaited further down.
    EXPECT_FALSE(model.hasRegion(region));
    ASSERT_GE(dirty.count(), 1);
    EXPECT_EQ(dirty.at(0).at(1).value<DirtyHint>(), DirtyGrow4_5);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(alive.isNull());
    const auto calls = fake.calls("SvEndSession");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0].value<quintptr>(), word(sub));
    EXPECT_EQ(calls[1].arguments[0].value<quintptr>(), word(own)); // the analysis session second
}

TEST_F(SessionCommandsTest, EndingTheSessionsOfAGoneScopeCallsNothingButStillReleases)
{
    model.segmentation()->setSession(fake.makeSession(8, 8));
    // The held undo keeps the thread busy, so the end-session command submitted next stays queued
    // while its scope is deleted.
    fake.hold("SvUndo");
    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(fake.waitUntilHeld());
    auto* scope = new SegmentationStuff;
    scope->setSession(fake.makeSession(4, 4));
    // Ownership moves into the command and only a weak pointer stays behind. Its expiry proves
    // that the command released the object even though it had no session left to end.
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    thread.submit(new SvCmdEndSession(&model, scope, std::move(held)));
    delete scope;
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(fake.calls("SvEndSession").empty());
    EXPECT_TRUE(watch.expired());
}

TEST_F(SessionCommandsTest, DeleteStatusImageDetachesTheOverlayWhenBuiltAndCallsNothing)
{
    model.setStatusImage(fake.makeStatusImage(40, 30));
    QSignalSpy changed(&model, &KwModel::statusImageChanged);
    const std::size_t callsBefore = fake.calls().size();
    // Building the command is enough to detach the status image: the signal and the null pointer
    // are checked before execute is called.
    SvCmdDeleteStatusImage withImage(&model);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<const QImage*>(), nullptr);
    EXPECT_EQ(model.statusImage(), nullptr);
    // Called directly and not through the thread, so the result can be read from the command on
    // the stack.
    withImage.execute();
    EXPECT_EQ(withImage.result(), SvResult::Ok);
    // Built when the model no longer has a status image, so executing it gives BadImage. Neither
    // command adds an engine call.
    SvCmdDeleteStatusImage withoutImage(&model);
    withoutImage.execute();
    EXPECT_EQ(withoutImage.result(), SvResult::BadImage);
    EXPECT_EQ(fake.calls().size(), callsBefore);
}

TEST_F(SessionCommandsTest, SubSessionBeginsOverThePatchMaskAndRepaintsItsBounds)
{
    model.setResolutionDivisor(2);
    SvSession* parent = fake.makeSession(20, 15);
    model.segmentation()->setSession(parent);
    KwRegion* region = addPatch({4, 3});
    QPointer<QObject> owned(new QObject);
    QSignalSpy dirty(&model, &KwModel::rectDirty);
    // The object passed in goes to the sub-session's command, and the QPointer turning null shows
    // that it was deleted by the time the thread was idle.
    region->beginSubSession(owned.data());
    ASSERT_TRUE(waitForIdle(thread, 5000));

    EXPECT_NE(region->segmentation().session(), nullptr);
    EXPECT_EQ(region->segmentation().analysisSession(), nullptr); // shares the parent's analysis
    EXPECT_TRUE(owned.isNull());
    const auto calls = fake.calls("SvBeginSubSession");
    ASSERT_EQ(calls.size(), 1u);
    // After the parent's handle come the mask's offset (4, 3) and its size 10 × 8, in workspace
    // pixels and not scaled up to the image.
    EXPECT_EQ(calls[0].arguments,
              QVariantList({QVariant::fromValue(word(parent)), 4, 3, 10, 8, 12, 0, 0}));
    // The new Patch is activated (hint 2), then its begun sub-session repaints its outline (hint 1).
    ASSERT_EQ(dirty.count(), 2);
    EXPECT_EQ(dirty.at(0).at(1).value<DirtyHint>(), DirtyGrow4_5);
    // The dirty rectangle is in image coordinates: the mask's 4, 3, 10, 8 times the divisor 2
    // gives 8, 6, 20, 16.
    EXPECT_EQ(dirty.at(1).at(0).value<ImageRectF>(), (ImageRectF{8, 6, 20, 16}));
    EXPECT_EQ(dirty.at(1).at(1).value<DirtyHint>(), DirtyGrow2);
    model.deleteRegion(region);
    ASSERT_TRUE(waitForIdle(thread, 5000));
}

TEST_F(SessionCommandsTest, RefusedSubSessionDeletesThePatch)
{
    // A main session is needed for the sub-session call to reach the engine at all. Here the
    // engine refuses, and the Patch goes; without a main session, as in the next test, the Patch
    // is kept.
    model.segmentation()->setSession(fake.makeSession(40, 30));
    QPointer<KwRegion> region(addPatch({1, 1}));
    fake.failNextHandle("SvBeginSubSession");
    region->beginSubSession();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(region.isNull());
    EXPECT_TRUE(model.regions().isEmpty());
    EXPECT_TRUE(fake.calls("SvEndSession").empty()); // it never had a session
}

TEST_F(SessionCommandsTest, PatchWithoutAMainSessionIsKept)
{
    // The model has no session here. The request ends without an engine call, and that must not be
    // taken for a refusal that deletes the Patch.
    QPointer<KwRegion> region(addPatch({1, 1}));
    region->beginSubSession();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_FALSE(region.isNull());
    EXPECT_TRUE(model.hasRegion(region));
    EXPECT_TRUE(fake.calls("SvBeginSubSession").empty());
}

TEST_F(SessionCommandsTest, FailedCountQueryCountsAsZero)
{
    model.segmentation()->setSession(fake.makeSession(8, 8));
    fake.setUndoCounts(4, 2);
    // Only the undo query fails. The counts asked for after the undo command therefore arrive as 0
    // and 2, not 4 and 2: one failed query does not spoil the other.
    fake.scriptResults("SvNumAvailableUndo", {SvResult::BadSession});
    QSignalSpy counts(&model, &KwModel::svUndoStackChanged);
    run(new SvCmdUndo(&model));
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toUInt(), 0u);
    EXPECT_EQ(counts.at(0).at(1).toUInt(), 2u);
}

TEST(SessionCommandFaults, DeadLibraryAnswerRaisesLibraryFault)
{
    struct Row {
        const char* function;
        std::function<SorvaneCommand*(KwModel*, FakeSorvane&)> make;
    };
    const Row rows[] = {
        {"SvFinish", [](KwModel* m, FakeSorvane&) { return new SvCmdFinish(m); }},
        {"SvEndSession",
         [](KwModel* m, FakeSorvane& f) {
             return new SvCmdEndSession(m, f.makeSession(8, 8), nullptr, nullptr, nullptr);
         }},
        {"SvSetStatus", [](KwModel* m, FakeSorvane&) { return new SvCmdSetStatus(m, statusBlock(4, 4, 2)); }},
        {"SvUndo", [](KwModel* m, FakeSorvane&) { return new SvCmdUndo(m); }},
        {"SvRedo", [](KwModel* m, FakeSorvane&) { return new SvCmdRedo(m); }},
    };
    // Each row gets a fresh engine, model and thread, because the thread remembers that its
    // library is dead and the next row must not start in that state.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        FakeSorvane fake;
        KwModel model;
        SorvaneThread thread;
        int libraryStandIn = 0;
        model.setLibrary(reinterpret_cast<SvLibrary*>(&libraryStandIn));
        // Undo and redo work on the model's session, so one has to be set before the scripted
        // answer can be reached.
        model.segmentation()->setSession(fake.makeSession(8, 8));
        fake.scriptResults(row.function, {SvResult::LibraryDead});
        QSignalSpy dead(&thread, &SorvaneThread::deadLibrary);
        thread.submit(row.make(&model, fake));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        // Exactly one report per command, with "Library Fault" as the signal's second argument.
        ASSERT_EQ(dead.count(), 1);
        EXPECT_EQ(dead.at(0).at(1).toString(), "Library Fault");
        EXPECT_TRUE(thread.isLibraryDead());
    }
}

} // namespace

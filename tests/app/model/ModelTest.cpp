// The document model against the fake engine: resolution, the session's opening and
// closing through the queue, closing the image in each run mode, the active Patch and forced
// edge, and the point queries.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "settings/SettingsTestSupport.h"

#include "engine/SorvaneThread.h"
#include "io/ImageReadProblem.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdAnalyseImage.h"
#include "model/SvCmdUndoRedo.h"
#include "support/RunMode.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

// Lets Qt's meta-type system carry this pointer in a QVariant without looking at the type behind
// it; a spy's argument is read back this way below.
Q_DECLARE_OPAQUE_POINTER(const TsSourceImage*)

namespace {

using settingstest::ScriptedPrompter;

// Joins a fake engine, a document and the command thread. Engine commands run on that thread, so a
// test has to wait for idle before it relies on their results.
class ModelTest : public ::testing::Test {
protected:
    ModelTest() { qRegisterMetaType<KwRegion*>(); }
    ~ModelTest() override
    {
        // Closing queues work that still needs the model and the fake engine, so the queue is
        // drained before any member is destroyed. The run mode is global and would otherwise leak
        // into the next test.
        model.closeImage();
        waitForIdle(thread, 5000);
        runmode::set(runmode::Interactive);
    }

    /// A new image (mode 1) through setImage, its session open.
    void openImage(int width = 40, int height = 30)
    {
        // A failing assertion ends only this helper and not the calling test, which goes on with
        // the failure recorded.
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(rampImage(width, height))));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        ASSERT_NE(model.statusImage(), nullptr);
    }

    /// Writes a status byte into the engine's buffer and lets the overlay see it.
    void setStatusByte(int x, int y, unsigned char value)
    {
        SvImage* image = model.statusImage();
        // One byte per workspace pixel. Rows lie rowBytes apart, which need not equal the width.
        static_cast<unsigned char*>(image->data)[y * image->rowBytes + x] = value;
        // The buffer was changed behind the model's back, so the overlay has to be told.
        model.statusArray()->statusImageUpdated();
    }

    // The test does not delete the Patch: once added, it goes with deleteRegion or with the
    // closing of the image.
    KwRegion* addPatch(QRect workspaceRect)
    {
        auto* region = new KwRegion(&model);
        region->setMask(statusBlock(workspaceRect.width(), workspaceRect.height(), 1, workspaceRect.topLeft()));
        region->addToModel();
        return region;
    }

    // Members are destroyed in reverse order: the thread goes first, then the model, and the fake
    // engine outlives both.
    FakeSorvane fake;
    KwModel model;
    SorvaneThread thread;
};

TEST_F(ModelTest, ResolutionHalvesUntilFourMillionPixelsRemainAtMostEight)
{
    // The rows fit repeated integer halving of the pixel count: 8000001 / 2 = 4000000 is small
    // enough at divisor 2, while 8000002 / 2 = 4000001 needs another step. 16000004 is still
    // 4000001 after two halvings and goes on to 8, and 100000000 stops there because 8 is the
    // limit.
    const struct {
        unsigned pixels;
        int divisor;
    } rows[] = {{4000000, 1}, {4000001, 2}, {8000001, 2}, {8000002, 4}, {16000004, 8}, {100000000, 8}};
    QSignalSpy changed(&model, &KwModel::resolutionChanged);
    for (const auto& row : rows) {
        // Read before the call, since the signal carries the old divisor along with the new one.
        const int old = model.resolutionDivisor();
        model.chooseResolution(row.pixels);
        EXPECT_EQ(model.resolutionDivisor(), row.divisor) << row.pixels;
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.takeLast(), QVariantList({old, row.divisor})) << "emitted also when equal";
    }
}

TEST_F(ModelTest, NewImageStartsTheEngineAndSuggestsBrushAndCleanSizes)
{
    // The spies must exist before the image is opened, because the signals are sent while it
    // opens.
    QSignalSpy brush(&model, &KwModel::newImageBrushSize);
    QSignalSpy strength(&model, &KwModel::newImageCleanStrength);
    QSignalSpy image(&model, &KwModel::tellImageChanged);
    openImage(1060, 708);

    const std::vector<std::string> expected{"SvInit", "SvNewStatusImage", "SvBeginSession"};
    std::vector<std::string> engineCalls;
    // The call that sets the progress callback is filtered out, so the expected order holds
    // wherever that call falls.
    for (const std::string& name : fake.callNames())
        if (name != "SvSetApplicationProgressCallback")
            engineCalls.push_back(name);
    EXPECT_EQ(engineCalls, expected);
    EXPECT_EQ(brush.takeFirst().at(0).toInt(), 70);
    EXPECT_EQ(strength.takeFirst().at(0).toInt(), 14);
    EXPECT_EQ(image.count(), 1);
    EXPECT_TRUE(model.segmentation()->isChecked());
    EXPECT_NE(model.segmentation()->session(), nullptr);
    EXPECT_NE(model.workingImage(), nullptr);
}

TEST_F(ModelTest, InvalidImageLeavesTheModelWithoutImage)
{
    // A local object: the model must not take over an image it refuses, or the image would be
    // deleted twice.
    TsSourceImage invalid{QImage()};
    EXPECT_FALSE(model.setImage(nullptr, 1, &invalid));
    EXPECT_EQ(model.sourceImage(), nullptr);
    // The refusal comes before the engine is started.
    EXPECT_TRUE(fake.calls("SvInit").empty());
}

TEST_F(ModelTest, ResolutionChangeOverMasksAsksFirst)
{
    openImage();
    // A single marked pixel is enough to count as a mask that would be lost.
    setStatusByte(3, 3, SvPixelStatus::Keep);
    ScriptedPrompter prompter;
    QSignalSpy changed(&model, &KwModel::resolutionChanged);

    prompter.messageAnswers.push_back({QMessageBox::No, false});
    model.changeResolution(2);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Confirm change of resolution");
    EXPECT_EQ(prompter.messages[0].text,
              "<p>When changing resolution, the image will be reverted, and masks layed down in the workspace will "
              "be lost.</p><p>Do you wish to continue?</p>");
    EXPECT_EQ(prompter.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // After No the signal still goes out, with 1 as old and new divisor, so a listener learns that
    // the old value holds.
    EXPECT_EQ(changed.takeFirst(), QVariantList({1, 1}));
    EXPECT_EQ(model.resolutionDivisor(), 1);
    EXPECT_TRUE(fake.calls("SvEndSession").empty());

    prompter.messageAnswers.push_back({QMessageBox::Yes, false});
    QSignalSpy rescaled(&model, &KwModel::brushSizeRescaled);
    model.changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(changed.takeFirst(), QVariantList({1, 2}));
    EXPECT_EQ(rescaled.takeFirst(), QVariantList({1, 2}));
    // Still one in total, although the change was asked for twice: the refused attempt did not end
    // the session.
    EXPECT_EQ(fake.calls("SvEndSession").size(), 1u);
    const auto begun = fake.calls("SvBeginSession");
    ASSERT_EQ(begun.size(), 2u);
    // The image is 40 pixels wide, so the session begun at divisor 2 must be 20 wide.
    EXPECT_EQ(begun[1].arguments.at(1).toInt(), 20) << "the new session is over the halved workspace";
}

TEST_F(ModelTest, ResolutionChangeWithoutMasksAsksNothing)
{
    openImage();
    ScriptedPrompter prompter; // an unscripted box fails the test
    model.changeResolution(4);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(model.resolutionDivisor(), 4);
}

TEST_F(ModelTest, OpeningWhileACommandRunsWaitsForTheQueueToDrain)
{
    openImage();
    QSignalSpy enabling(&model, &KwModel::mainWindowEnablingRequested);
    // Keeps the command inside the engine until release(), so the queue is certainly busy when the
    // resolution changes.
    fake.hold("SvUndo");
    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(fake.waitUntilHeld());

    model.changeResolution(2); // closes the session, then opens it again
    // While the session waits for the queue, the window is disabled, the wait cursor is shown and
    // the queue is closed to new commands.
    EXPECT_EQ(enabling.takeFirst(), QVariantList{false});
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(thread.isOpen());
    // This one call comes from openImage; the next may not follow until the held command has
    // returned.
    EXPECT_EQ(fake.calls("SvBeginSession").size(), 1u);

    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    // Once the queue has drained, the window, the cursor and the queue must all be back as they
    // were.
    EXPECT_EQ(enabling.takeFirst(), QVariantList{true});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(thread.isOpen());
    EXPECT_EQ(fake.calls("SvNewStatusImage").size(), 2u);
    EXPECT_EQ(fake.calls("SvBeginSession").size(), 2u) << "reopened once";
    // A later drain of the queue does not open the session again.
    thread.setOpen(false);
    thread.setOpen(true);
    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(fake.calls("SvBeginSession").size(), 2u);
}

// A camera photo's workspace reduction runs on a thread of its own (one of its bands held in
// the fake engine here): the window's thread goes on with its events meanwhile, the status
// image's command waits for the pixels on the engine thread, and the session begins once
// they are in; a close during the reduction ends the open cleanly.
TEST_F(ModelTest, ACameraPhotoIsReducedApartAndACloseDuringTheReductionEndsTheOpen)
{
    for (const bool closeMidway : {false, true}) {
        SCOPED_TRACE(closeMidway ? "closed midway" : "left to finish");
        // The fake keeps its record of calls over both rounds, so each round compares with the
        // counts at its start.
        const std::size_t sessions = fake.calls("SvBeginSession").size();
        const std::size_t statusImages = fake.calls("SvNewStatusImage").size();
        fake.hold("SvScaleImage");
        // 2400 x 1800 is 4320000 pixels, just over four million, so divisor 2 is chosen and the
        // workspace becomes 1200 x 900.
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(rampImage(2400, 1800))));
        ASSERT_EQ(model.resolutionDivisor(), 2);
        const QDeadlineTimer deadline(5000); // the engine's start, then the session opens
        // waitUntilHeld(0) only polls. Opening needs the events of this very thread, so a blocking
        // wait would keep the reduction from being reached.
        while (!fake.waitUntilHeld(0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        ASSERT_TRUE(fake.waitUntilHeld(0));
        QCoreApplication::processEvents(); // the window's events go on
        EXPECT_FALSE(model.sourceImage()->workspaceReady());
        EXPECT_EQ(fake.calls("SvNewStatusImage").size(), statusImages) << "waiting for the pixels";
        EXPECT_EQ(fake.calls("SvBeginSession").size(), sessions);
        EXPECT_TRUE(thread.isOpen());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The band is still held here, so the close meets a reduction that cannot have finished.
        if (closeMidway) {
            EXPECT_TRUE(model.closeImage());
        }
        fake.release();
        ASSERT_TRUE(waitForIdle(thread, 5000));
        // The queue must accept commands again in both rounds, whether the open was completed or
        // given up.
        EXPECT_TRUE(thread.isOpen());
        EXPECT_EQ(model.sourceImage() == nullptr, closeMidway);
        EXPECT_EQ(model.statusImage() != nullptr, !closeMidway);
        if (!closeMidway) {
            EXPECT_EQ(fake.calls("SvNewStatusImage").size(), statusImages + 1);
            // Exactly one new session: the reduction must not begin it a second time when its
            // pixels arrive.
            EXPECT_EQ(fake.calls("SvBeginSession").size(), sessions + 1);
            EXPECT_EQ(model.workspaceImage().size(), QSize(1200, 900));
            EXPECT_TRUE(model.closeImage());
            ASSERT_TRUE(waitForIdle(thread, 5000));
        }
    }
}

// A workspace image without memory (the engine's answer for one band of the reduction, or an
// allocation that fails in a band, on the reduction's own thread for a camera photo): the open
// fails with the open's message for too little memory, the document is left without an image,
// and the next open works. A camera photo is reduced on a thread of its own, a smaller image at
// once.
TEST_F(ModelTest, AWorkspaceImageWithoutMemoryFailsTheOpenAndTheProgramGoesOn)
{
    // Crosses two ways of reducing, on a separate thread or at once, with two ways of running out
    // of memory: an answer from the engine or a C++ exception.
    struct Case {
        const char* what;
        QSize size;
        int mode; // 1 chooses divisor 2 for the camera photo; 0 (a project's) keeps it
        bool allocationFails; // else the engine answers out of memory
    };
    const Case cases[] = {{"reduced apart", {2400, 1800}, 1, false},
                          {"reduced at once", {400, 300}, 0, false},
                          {"an allocation failed, reduced apart", {2400, 1800}, 1, true},
                          {"an allocation failed, reduced at once", {400, 300}, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter prompter;
        prompter.messageAnswers.push_back({QMessageBox::Ok});
        // Mode 0 works with the divisor it finds, so this has to be set in each round for the
        // small image to be reduced at all.
        model.setResolutionDivisor(2);
        if (c.allocationFails) {
            // exchange() answers the previous value, so the first call alone throws. The flag is
            // atomic because bands may run on several threads, and shared so that it lives as long
            // as the stored callback.
            auto failed = std::make_shared<std::atomic<bool>>(false);
            fake.onCall("SvScaleImage", [failed] {
                if (!failed->exchange(true))
                    throw std::bad_alloc();
            });
        } else {
            fake.scriptResults("SvScaleImage", {SvResult::OutOfMemory});
        }
        // Answers true even though the open fails in the end, because the shortage shows up later,
        // when the workspace image is made.
        ASSERT_TRUE(model.setImage(nullptr, c.mode, new TsSourceImage(rampImage(c.size.width(), c.size.height()))));
        const QDeadlineTimer deadline(10000);
        // The failure is reported through the event loop, so events are processed until the box
        // appears or ten seconds have passed.
        while (prompter.messages.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        ASSERT_EQ(prompter.messages.size(), 1u);
        ImageReadProblem outOfMemory;
        outOfMemory.kind = ImageReadProblem::OutOfMemory;
        EXPECT_TRUE(prompter.messages[0].text.startsWith("Sorry - could not open file *QImage*\n\n"
                                                         + describeProblem(outOfMemory)))
            << prompter.messages[0].text.toStdString();
        EXPECT_EQ(model.sourceImage(), nullptr);
        ASSERT_TRUE(waitForIdle(thread, 5000));
        EXPECT_EQ(model.statusImage(), nullptr);
        // An empty callback takes the throwing one away before the next open.
        fake.onCall("SvScaleImage", {});
        // Opening a small image in the ordinary way shows that the failure left neither the model
        // nor the queue stuck.
        openImage();
        EXPECT_TRUE(model.closeImage());
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }
}

TEST_F(ModelTest, ResolutionChangeDuringAnAnalysisKeepsItsPixelsUntilTheSessionEnded)
{
    // The first analysis of a session over a halved workspace; the fake reads the session's
    // pixels after the hold, as the engine reads them in place until the session has ended.
    openImage();
    model.changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    std::uint64_t sum = 0;
    {
        // The copy lives in this block only. A QImage still held here would share the pixels and
        // keep them alive, hiding a release that comes too early.
        const QImage workspace = model.workspaceImage();
        ASSERT_EQ(workspace.width(), 20);
        // Adds up 4 * 20 = 80 bytes per row and leaves out any padding at the row's end.
        for (int y = 0; y < workspace.height(); ++y)
            for (int x = 0; x < 4 * workspace.width(); ++x)
                sum += workspace.constScanLine(y)[x];
    }
    // Must be switched on before the analysis is submitted, because the fake reads the pixels
    // during that command.
    fake.readSessionPixels(true);
    fake.hold("SvAnalyseImage");
    thread.submit(new SvCmdAnalyseImage(&model, nullptr, model.segmentation()));
    ASSERT_TRUE(fake.waitUntilHeld());

    // The model moves on to divisor 4 while the held analysis still depends on the pixels of
    // divisor 2. Those must stay valid until the session has ended.
    model.changeResolution(4);
    // 40 / 4 = 10, without waiting for the held command.
    EXPECT_EQ(model.workspaceImage().width(), 10) << "the window works on at the new divisor";
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(fake.pixelSum(), sum) << "the analysis read the pixels its session was begun with";
}

TEST_F(ModelTest, ClosingTheImageKeepsTheRunsImagesOutsideModeZero)
{
    for (const int mode : {runmode::Interactive, runmode::PlugIn, runmode::GpCommandLine, runmode::XmlControlFile}) {
        SCOPED_TRACE(mode);
        runmode::set(mode);
        bool sourceFreed = false;
        // Reports its own destruction through the flag, so the test can learn the image's fate
        // without touching an object that may be gone.
        auto* source = new TrackedSourceImage(rampImage(40, 30), &sourceFreed);
        ASSERT_TRUE(model.setImage(nullptr, 1, source));
        ASSERT_TRUE(waitForIdle(thread, 5000));
        addPatch({2, 2, 5, 5});
        QSignalSpy image(&model, &KwModel::tellImageChanged);
        // The engine finishes once per round, so the count is compared with its value before the
        // close.
        const std::size_t finishes = fake.calls("SvFinish").size();

        EXPECT_TRUE(model.closeImage());
        ASSERT_TRUE(waitForIdle(thread, 5000));
        EXPECT_TRUE(model.regions().isEmpty());
        EXPECT_EQ(fake.calls("SvFinish").size(), finishes + 1);
        ASSERT_EQ(image.count(), 1);
        // The signal carries null in every mode, also in those where the model keeps its source
        // image.
        EXPECT_EQ(image.at(0).at(0).value<const TsSourceImage*>(), nullptr);
        const bool interactive = mode == runmode::Interactive;
        EXPECT_EQ(sourceFreed, interactive);
        // The pointers are only compared and not followed, as the source has already been freed in
        // interactive mode.
        EXPECT_EQ(model.sourceImage() == source, !interactive);
        if (!interactive) {
            // Outside interactive mode the source is still the test's to delete. The model has to
            // let go of it first, or it would be left with a dangling pointer.
            model.setImages(nullptr, nullptr); // the working copy the document made goes with it
            delete source;
        }
    }
}

TEST_F(ModelTest, ActivatingAPatchPutsItOnTopAndHandsItTheDeleteKey)
{
    openImage();
    KwRegion* a = addPatch({2, 2, 5, 5});
    KwRegion* b = addPatch({20, 20, 5, 5});
    QSignalSpy active(&model, &KwModel::activeRegionChanged);
    QSignalSpy dirty(&model, &KwModel::rectDirty);

    // The answer is the Patch that was active before: null here, and `a` when it is activated
    // again below.
    EXPECT_EQ(model.setActiveRegion(a, KwModel::Permanent), nullptr);
    // The end of the list is the top, so activating `a` moves it behind `b`.
    EXPECT_EQ(model.regions(), QList<KwRegion*>({b, a}));
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).value<KwRegion*>(), a);
    for (const auto which : {KwModel::DeletePatchAction, KwModel::EraseMaskAction, KwModel::AutoFillKeepAction,
                             KwModel::AutoFillDeleteAction, KwModel::ProtectPatchAction})
        EXPECT_TRUE(model.action(which)->isEnabled()) << which;
    EXPECT_FALSE(model.action(KwModel::PreviewPatchAction)->isEnabled());
    EXPECT_EQ(model.action(KwModel::DeletePatchAction)->shortcut(), QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(dirty.count(), 1);
    EXPECT_EQ(dirty.at(0).at(0).value<ImageRectF>(), a->bounds());
    EXPECT_EQ(dirty.at(0).at(1).value<DirtyHint>(), DirtyGrow4_5);

    active.clear();
    dirty.clear();
    EXPECT_EQ(model.setActiveRegion(a, KwModel::Restored), a);
    ASSERT_EQ(active.count(), 1) << "re-activating emits again";
    EXPECT_EQ(active.at(0).at(1).value<KwModel::Permanence>(), KwModel::Restored);
    EXPECT_EQ(model.regions(), QList<KwRegion*>({b, a}));
    // Neither the active Patch nor the order has changed, so nothing needs repainting.
    EXPECT_TRUE(dirty.isEmpty());

    // Switching to b repaints both bounds (apart: one request each); b goes on top.
    model.setActiveRegion(b, KwModel::Permanent);
    EXPECT_EQ(model.regions(), QList<KwRegion*>({a, b}));
    EXPECT_EQ(dirty.count(), 2);

    // A protected Patch cannot be erased or filled; Protect shows checked.
    a->setProtected(true);
    // Activated again after the protection is set, which brings the actions up to date with it.
    model.setActiveRegion(a, KwModel::Permanent);
    EXPECT_FALSE(model.action(KwModel::EraseMaskAction)->isEnabled());
    EXPECT_FALSE(model.action(KwModel::AutoFillKeepAction)->isEnabled());
    EXPECT_TRUE(model.action(KwModel::ProtectPatchAction)->isChecked());

    // A forced edge takes the Delete key; no Patch stays active.
    auto* edge = new ForcedEdge(&model, 10, 10, 3);
    edge->polygon().addPoint({20, 12});
    edge->activate();
    EXPECT_EQ(model.activeRegion(), nullptr);
    EXPECT_EQ(model.activeForcedEdge(), edge);
    EXPECT_TRUE(model.action(KwModel::DeleteForcedEdgeAction)->isEnabled());
    EXPECT_EQ(model.action(KwModel::DeleteForcedEdgeAction)->shortcut(), QKeySequence(Qt::Key_Delete));
    // Qt does not trigger an action whose shortcut is ambiguous, so the Delete key has to leave
    // the Patch action when the forced edge takes it.
    EXPECT_TRUE(model.action(KwModel::DeletePatchAction)->shortcut().isEmpty());
    EXPECT_FALSE(model.action(KwModel::DeletePatchAction)->isEnabled());
    ASSERT_TRUE(waitForIdle(thread, 5000));
}

TEST_F(ModelTest, UnlistedPatchesAreActivatedInPlaceAndNotDeleted)
{
    openImage();
    KwRegion* listed = addPatch({2, 2, 5, 5});
    // A local object that is never added, so the model may point at it but must neither list nor
    // delete it.
    KwRegion loose(&model);
    model.setActiveRegion(&loose, KwModel::Permanent);
    EXPECT_EQ(model.activeRegion(), &loose);
    EXPECT_EQ(model.regions(), QList<KwRegion*>({listed}));
    // Deactivated first, so that deleteRegion below meets a Patch that is neither active nor
    // listed.
    model.setActiveRegion(nullptr, KwModel::Permanent);

    QSignalSpy dirty(&model, &KwModel::rectDirty);
    model.deleteRegion(&loose); // not the model's: nothing happens
    EXPECT_TRUE(dirty.isEmpty());

    // Deleting the active Patch deactivates it first and repaints its bounds (hint 2).
    model.setActiveRegion(listed, KwModel::Permanent);
    dirty.clear();
    QSignalSpy active(&model, &KwModel::activeRegionChanged);
    // Copied now, because the Patch must not be asked for its bounds once it has been deleted.
    const ImageRectF bounds = listed->bounds();
    // Turns null when the Patch is destroyed, which makes the later deletion visible without using
    // the raw pointer.
    QPointer<KwRegion> gone(listed);
    model.deleteRegion(listed);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).value<KwRegion*>(), nullptr);
    // Deactivation may ask for other repaints too, so the test looks for the one request that
    // covers the bounds.
    const bool repainted = std::any_of(dirty.begin(), dirty.end(), [&](const QList<QVariant>& r) {
        return r.at(0).value<ImageRectF>() == bounds && r.at(1).value<DirtyHint>() == DirtyGrow4_5;
    });
    EXPECT_TRUE(repainted);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(gone.isNull()) << "deleted once its sub-session ended";
}

TEST_F(ModelTest, StatusQueryTruncatesAndColourQueryFloors)
{
    openImage();
    // At divisor 2 image positions are halved to find the workspace pixel, which makes the two
    // ways of rounding differ: -1.0 becomes -0.5, which truncates to 0 but floors to -1.
    model.changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    setStatusByte(0, 0, SvPixelStatus::Keep);
    setStatusByte(1, 1, SvPixelStatus::Delete);

    EXPECT_EQ(model.statusAt(-1.0, -1.0), SvPixelStatus::Keep) << "-0.5 truncates to 0";
    // 3.9 / 2 = 1.95 truncates to 1 in both directions, the pixel marked Delete above.
    EXPECT_EQ(model.statusAt(3.9, 3.9), SvPixelStatus::Delete);
    // Position 500 lies far outside the 20 x 15 workspace, and the answer there is 0.
    EXPECT_EQ(model.statusAt(1000, 1000), 0);
    EXPECT_EQ(model.colourAt(-1.0, -1.0), QColor(Qt::black)) << "-0.5 floors to -1, outside";
    const QImage workspace = model.workspaceImage();
    // The position asked for below gives 3.9 / 2 = 1.95 and 1.9 / 2 = 0.95, which floor to the
    // pixel (1, 0).
    QColor expected = workspace.pixelColor(1, 0);
    // The colour query answers opaque colours, so the workspace's own alpha is left out of the
    // comparison.
    expected.setAlpha(255);
    EXPECT_EQ(model.colourAt(3.9, 1.9), expected);
}

} // namespace

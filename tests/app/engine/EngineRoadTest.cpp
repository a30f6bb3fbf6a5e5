// The session commands through the queue on the real engine: library, status image, session,
// status edits with undo and redo, Patch sub-sessions, the end of it all, and a library
// fault. Once on a small synthetic image at divisors 1 and 2, once on a real photograph.

#include "support/AppTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdLibrary.h"
#include "model/SvCmdSession.h"
#include "model/SvCmdStatusImage.h"
#include "model/SvCmdUndoRedo.h"

#include "core/FaultInjection.h"
#include "session/SvLibrary.h"
#include "support/Photos.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

// The photo's bytes are read as R, G, B, A in that order and repacked pixel by pixel, because
// Format_ARGB32 stores each pixel as one 0xAARRGGBB value.
QImage photoImage(const tessaro::testsupport::Photo& photo)
{
    QImage image(photo.width, photo.height, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height; ++y) {
        // Each row starts at a multiple of rowBytes, not of width * 4, so a photo with padded rows
        // is still read correctly.
        const std::uint8_t* p = photo.data() + y * photo.rowBytes();
        for (int x = 0; x < photo.width; ++x, p += 4)
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
    return image;
}

// Holds the model, the command thread and a log of the undo counts for one walk through the
// engine. There is no destructor to free the two images: a test either hands them to
// SvCmdEndSession or deletes them itself.
class EngineRoad {
public:
    EngineRoad(const QImage& image, int divisor)
        : source_(new TrackedSourceImage(image, &sourceFreed_)),
          working_(new TrackedSourceImage(image, &workingFreed_))
    {
        model_.setImages(source_, working_);
        model_.setResolutionDivisor(divisor);
        // Each entry also stores whether an image was already freed when the signal came, which
        // lets endEverything check the order of the two events afterwards.
        QObject::connect(&model_, &KwModel::svUndoStackChanged, [this](std::uint32_t undo, std::uint32_t redo) {
            counts_.append({undo, redo, sourceFreed_ || workingFreed_});
        });
    }

    struct Counts {
        std::uint32_t undo, redo;
        bool imagesFreed;
    };

    // Waits until the queue is idle, so callers can check the model right after it. A failed wait
    // returns only from this helper, not from its caller.
    void run(SorvaneCommand* command)
    {
        thread_.submit(command);
        ASSERT_TRUE(waitForIdle(thread_));
    }

    /// 1 where the workspace pixel is opaque, 0 elsewhere: what the engine must have made.
    void expectFreshStatus()
    {
        // The expected bytes come from the workspace image, not the source, so the check holds at
        // any divisor. Only alpha 255 counts as opaque: a pixel with alpha 254 must give 0.
        const QImage workspace = model_.workspaceImage();
        const QImage& status = model_.statusQImage();
        ASSERT_EQ(status.size(), workspace.size());
        int wrong = 0;
        for (int y = 0; y < status.height(); ++y)
            for (int x = 0; x < status.width(); ++x)
                wrong += status.constScanLine(y)[x] != (qAlpha(workspace.pixel(x, y)) == 255 ? 1 : 0);
        EXPECT_EQ(wrong, 0);
    }

    /// Every opaque pixel of block holds value (the transparent corner lies outside it).
    int bytesInBlockOtherThan(const QRect& block, unsigned char value) const
    {
        // QRect's bottom() and right() are the last row and column inside the block, hence <=. A
        // block at (16, 24) of 16 x 12 covers columns 16 to 31 and rows 24 to 35.
        int other = 0;
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                other += model_.statusQImage().constScanLine(y)[x] != value;
        return other;
    }

    // Only adds the patch; the caller starts its sub-session. Keep the result in a QPointer where
    // the region may be deleted during the test.
    KwRegion* addPatch(const QRect& workspaceRect)
    {
        auto* region = new KwRegion(&model_);
        region->setMask(statusBlock(workspaceRect.width(), workspaceRect.height(), 1, workspaceRect.topLeft()));
        region->addToModel();
        return region;
    }

    KwModel model_;
    SorvaneThread thread_;
    // Both flags must stay declared above the image pointers: members are initialised in
    // declaration order, and the images are given the flags' addresses.
    bool sourceFreed_ = false;
    bool workingFreed_ = false;
    TrackedSourceImage* source_;
    TrackedSourceImage* working_;
    QList<Counts> counts_;
};

void expectCounts(const EngineRoad& road, std::uint32_t undo, std::uint32_t redo)
{
    ASSERT_FALSE(road.counts_.isEmpty());
    EXPECT_EQ(road.counts_.last().undo, undo);
    EXPECT_EQ(road.counts_.last().redo, redo);
}

// Library, status image and session are made in this order, each checked before the next command
// is queued. On success the model has all three.
void beginEverything(EngineRoad& road)
{
    road.run(new SvCmdInit(&road.model_));
    ASSERT_NE(road.model_.library(), nullptr);
    road.run(new SvCmdNewStatusImage(&road.model_));
    ASSERT_NE(road.model_.statusImage(), nullptr);
    road.expectFreshStatus();

    // A spy records only what is emitted after it is built, so it has to exist before the command
    // is queued.
    QSignalSpy begun(&road.model_, &KwModel::sessionHasBegun);
    road.run(new SvCmdBeginSession(&road.model_));
    ASSERT_EQ(begun.count(), 1);
    const SvSession* session = road.model_.segmentation()->session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->width, road.model_.workspaceImage().width());
    EXPECT_EQ(session->height, road.model_.workspaceImage().height());
    // contrastAndTexture packs two settings: the low byte is the third field and the next byte the
    // fourth, so 0x0203 gives 3 and 2.
    const SessionSettings published{session->edgeTolerance, session->edgeWidth, session->contrastAndTexture & 0xff,
                                    session->contrastAndTexture >> 8 & 0xff};
    EXPECT_EQ(road.model_.sessionSettings(), published);
    // Without this, settings that were all zero on both sides would pass the comparison above.
    EXPECT_GT(published.edgeWidth, 0);
}

void editUndoAndRedo(EngineRoad& road)
{
    const QSize size = road.model_.workspaceImage().size();
    // A 1060 x 708 workspace gives a block at (265, 354) of 265 x 177.
    const QRect block(size.width() / 4, size.height() / 2, size.width() / 4, size.height() / 4);
    road.run(new SvCmdSetStatus(&road.model_, statusBlock(block.width(), block.height(), SvPixelStatus::Keep,
                                                          block.topLeft())));
    expectCounts(road, 1, 0);
    EXPECT_EQ(road.bytesInBlockOtherThan(block, SvPixelStatus::Keep), 0);

    road.run(new SvCmdUndo(&road.model_));
    expectCounts(road, 0, 1);
    EXPECT_EQ(road.bytesInBlockOtherThan(block, SvPixelStatus::Unassigned), 0);

    road.run(new SvCmdRedo(&road.model_));
    expectCounts(road, 1, 0);
    EXPECT_EQ(road.bytesInBlockOtherThan(block, SvPixelStatus::Keep), 0);
}

// Both sub-sessions are queued before the single wait. The patch within the workspace must get a
// session; the one starting 4 pixels past its right and bottom edges must be deleted and leave the
// model's list.
void patchesBeginOrGo(EngineRoad& road)
{
    const QSize size = road.model_.workspaceImage().size();
    QSignalSpy dirty(&road.model_, &KwModel::rectDirty);
    KwRegion* inside = road.addPatch(QRect(size.width() / 2, size.height() / 4, 6, 5));
    inside->beginSubSession();
    QPointer<KwRegion> outside(road.addPatch(QRect(size.width() + 4, size.height() + 4, 6, 5)));
    outside->beginSubSession();
    ASSERT_TRUE(waitForIdle(road.thread_));

    EXPECT_NE(inside->segmentation().session(), nullptr);
    EXPECT_TRUE(outside.isNull());
    EXPECT_EQ(road.model_.regions(), QList<KwRegion*>({inside}));
    // Besides the activation repaints, the begun sub-session repaints the outline (hint 1).
    const bool outlineRepainted = std::any_of(dirty.begin(), dirty.end(), [&](const QList<QVariant>& request) {
        return request.at(0).value<ImageRectF>() == inside->bounds() && request.at(1).value<DirtyHint>() == DirtyGrow2;
    });
    EXPECT_TRUE(outlineRepainted);

    QPointer<KwRegion> ended(inside);
    road.model_.deleteRegion(inside);
    ASSERT_TRUE(waitForIdle(road.thread_));
    EXPECT_TRUE(ended.isNull());
}

void endEverything(EngineRoad& road)
{
    SegmentationStuff* stuff = road.model_.segmentation();
    SvSession* session = stuff->session();
    // The session and images are detached from the model first, so that the command is what ends
    // the session and the shared pointers given to it are the images' owners.
    stuff->setSession(nullptr);
    road.model_.setImages(nullptr, nullptr);
    road.run(new SvCmdEndSession(&road.model_, session, session, std::shared_ptr<TsSourceImage>(road.source_),
                                 std::shared_ptr<TsSourceImage>(road.working_)));
    ASSERT_FALSE(road.counts_.isEmpty());
    EXPECT_EQ(road.counts_.last().undo, 0u);
    EXPECT_EQ(road.counts_.last().redo, 0u);
    // The zero counts must be announced while both images still exist; they are gone only once the
    // command is finished.
    EXPECT_FALSE(road.counts_.last().imagesFreed);
    EXPECT_TRUE(road.sourceFreed_ && road.workingFreed_);

    road.run(new SvCmdDeleteStatusImage(&road.model_));
    EXPECT_EQ(road.model_.statusImage(), nullptr);
    QSignalSpy dead(&road.thread_, &SorvaneThread::deadLibrary);
    road.run(new SvCmdFinish(&road.model_));
    EXPECT_EQ(road.model_.library(), nullptr);
    EXPECT_EQ(dead.count(), 0);
}

void runWholeRoad(const QImage& image, int divisor)
{
    EngineRoad road(image, divisor);
    beginEverything(road);
    // A fatal assertion leaves only the helper it is in, so without this check the later steps
    // would use a missing session or status image.
    if (::testing::Test::HasFatalFailure())
        return;
    editUndoAndRedo(road);
    patchesBeginOrGo(road);
    endEverything(road);
}

TEST(EngineRoad, SyntheticImageAtDivisorsOneAndTwo)
{
    // Each divisor gets its own model, thread and images, so nothing carries over from the first
    // pass.
    for (int divisor : {1, 2}) {
        SCOPED_TRACE(divisor);
        runWholeRoad(rampImage(64, 48), divisor);
    }
}

TEST(EngineRoad, RealPhotograph)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_EQ(photo->width, 1060);
    ASSERT_EQ(photo->height, 708);
    runWholeRoad(photoImage(*photo), 1);
}

TEST(EngineRoad, FailedUndoKillsTheLibraryAndTheNextCommandReportsIt)
{
    EngineRoad road(rampImage(64, 48), 1);
    beginEverything(road);
    QSignalSpy dead(&road.thread_, &SorvaneThread::deadLibrary);
    // The fault is armed for this one command; run waits for it to finish before the fault is
    // disarmed.
    sorvane::armFault("SvUndo", sorvane::FaultKind::Other);
    road.run(new SvCmdUndo(&road.model_)); // the engine answers 4: its own failure, not a refusal
    sorvane::disarmFault();
    // The failing command itself emits nothing; the signal comes with the next one.
    EXPECT_EQ(dead.count(), 0);
    road.run(new SvCmdRedo(&road.model_));
    ASSERT_EQ(dead.count(), 1);
    EXPECT_EQ(dead.at(0).at(1).toString(), "Library Fault");
    EXPECT_TRUE(road.thread_.isLibraryDead());

    // Brought back only so the test frees what the engine holds.
    SvLibrary* library = road.model_.library();
    library->dead = false;
    EXPECT_EQ(SvFinish(library), SvResult::Ok);
    // The model lets go of the images before they are deleted by hand, since no SvCmdEndSession
    // took them over here.
    road.model_.setImages(nullptr, nullptr);
    delete road.source_;
    delete road.working_;
}

} // namespace

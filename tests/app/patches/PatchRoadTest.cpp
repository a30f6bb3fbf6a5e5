// Patches on the real engine, through the queue and the document model, over an analysed
// 320 x 240 cut of a real photograph: sub-sessions over the three kinds' masks, strokes in a
// Patch's scope, separate analysis, protection across restarts, deletion with commands still
// queued, and Patches that cover no pixel of the image.

#include "support/AppTestSupport.h"

#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/BrushRegion.h"
#include "model/KwModel.h"
#include "model/PolyRegion.h"
#include "model/RectRegion.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace {

// Runs Patch operations on the real engine and checks what they leave in the sessions, the status
// image and the model's list of Patches. PatchRoad opens and analyses the photo cut, then the
// tests queue work through the model, a Patch or thread.submit() and call idle() before they read
// its results. A check placed before idle() covers what a call does at once, such as the discarded
// command in the restart test. Snapshots from status() are compared by changes(), while
// protectedPixels() counts protection marks. EndSessionRecorder replaces the facade for its own
// lifetime to log the order in which sessions end.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

QImage photoCut()
{
    // Without the photo the result is a null image, which SetUp() turns into a skipped test.
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", kWidth, kHeight);
    if (!photo)
        return {};
    // The first QImage merely wraps the photo's buffer. Converting to another format gives an
    // image with its own pixels, so the result outlives photo.
    return QImage(photo->data(), photo->width, photo->height, photo->rowBytes(), QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_ARGB32);
}

/// The sessions SvEndSession is called with, in order, forwarded to the real engine.
class EndSessionRecorder {
public:
    EndSessionRecorder() : table_(withRecorder()), scope_(table_) {}
    // The list is static and outlives the recorder, so it is emptied here for the next one to
    // start from nothing.
    ~EndSessionRecorder() { ended().clear(); }

    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<SvSession*> sessions() const
    {
        std::lock_guard lock(mutex());
        return ended();
    }

private:
    // Static because the replacement endSession captures nothing and so has no recorder object to
    // reach.
    static std::vector<SvSession*>& ended()
    {
        static std::vector<SvSession*> list;
        return list;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static SorvaneFacade withRecorder()
    {
        SorvaneFacade table = realSorvaneFacade();
        table.endSession = [](SvSession* session) {
            {
                // The inner block releases the lock before the real call, so the mutex is not held
                // while the engine ends the session.
                std::lock_guard lock(mutex());
                ended().push_back(session);
            }
            // Forwards to a fresh real table. Going through the replaced entry would come back to
            // this lambda.
            return realSorvaneFacade().endSession(session);
        };
        return table;
    }

    // Has to stay above scope_: members are initialised in the order of declaration, and scope_ is
    // built from this table.
    SorvaneFacade table_;
    ScopedSorvaneFacade scope_;
};

class PatchRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QImage image = photoCut();
        if (image.isNull())
            GTEST_SKIP() << tessaro::testsupport::kPhotoNotInstalled;
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
        ASSERT_TRUE(waitForIdle(thread));
        // At divisor 1 workspace and image pixels coincide, so the tests can use one rectangle
        // both for making a Patch and for counting status pixels.
        ASSERT_EQ(model.resolutionDivisor(), 1);
        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        ASSERT_TRUE(model.segmentation()->hasSegmentation());
    }

    void TearDown() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    // A failed ASSERT returns from this helper alone; the calling test goes on to its next line.
    void idle() { ASSERT_TRUE(waitForIdle(thread)); }

    /// A rectangle Patch over the image rectangle r whose sub-session has begun.
    KwRegion* rectPatch(const QRect& r);

    // The deep copy keeps a snapshot unchanged when later commands write to the model's status
    // image.
    QImage status() const { return model.statusQImage().copy(); }

    /// Workspace pixels whose status byte differs between a and b, split by whether they lie
    /// inside r.
    struct Changes {
        int inside = 0, outside = 0;
    };
    // Walks the size of a, so b must be at least as large. Whole bytes are compared, so a changed
    // protection flag counts as much as a changed selection.
    static Changes changes(const QImage& a, const QImage& b, const QRect& r)
    {
        Changes c;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.constScanLine(y)[x] != b.constScanLine(y)[x])
                    ++(r.contains(x, y) ? c.inside : c.outside);
        return c;
    }

    /// Pixels that carry the protection flag, split by whether they lie inside r.
    Changes protectedPixels(const QRect& r) const
    {
        Changes c;
        const QImage& s = model.statusQImage();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if (s.constScanLine(y)[x] & SvPixelStatus::Protected)
                    ++(r.contains(x, y) ? c.inside : c.outside);
        return c;
    }

    // Declared before thread and therefore destroyed after it.
    KwModel model;
    SorvaneThread thread;
};

/// The bounding box of the mask's non-zero pixels, in workspace pixels.
QRect maskBox(const QImage& mask)
{
    // Starts as a null rectangle, which a union ignores, so a mask without set pixels gives an
    // empty box. The mask's offset moves its own coordinates into the workspace: pixel (0, 0) of a
    // mask at offset (80, 60) counts as (80, 60).
    QRect box;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.constScanLine(y)[x])
                box |= QRect(mask.offset().x() + x, mask.offset().y() + y, 1, 1);
    return box;
}

/// A Patch in progress of one kind, as its tool leaves it before the sub-session.
struct PatchMaker {
    const char* name;
    std::function<KwRegion*(KwModel&)> make;
};

// The new Patch is known to the model from its construction, before any sub-session, so the raw
// pointer returned here is not for the caller to delete.
KwRegion* rectangleBetween(KwModel& m, QPointF a, QPointF b)
{
    auto* r = new RectRegion(&m, a.x(), a.y());
    r->rectangle().setCorner(b);
    return r;
}

KwRegion* triangle(KwModel& m, QPointF a, QPointF b, QPointF c)
{
    auto* p = new PolyRegion(&m, a.x(), a.y());
    p->polygon().addPoint(b);
    p->polygon().addPoint(c);
    return p;
}

KwRegion* PatchRoad::rectPatch(const QRect& r)
{
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the far edge.
    // For QRect(100, 80, 120, 80) they are 219 and 159, and the corner becomes (220, 160).
    KwRegion* region = rectangleBetween(model, r.topLeft(), QPointF(r.right() + 1, r.bottom() + 1));
    region->beginSubSession();
    idle();
    return region;
}

TEST_F(PatchRoad, EachKindBeginsItsSubSessionOverItsMaskAndTakesItsOutlineFromIt)
{
    const PatchMaker kinds[] = {
        {"rectangle", [](KwModel& m) { return rectangleBetween(m, {80, 60}, {240, 180}); }},
        {"polygon", [](KwModel& m) { return triangle(m, {60, 40}, {260, 40}, {160, 200}); }},
        {"brush",
         [](KwModel& m) {
             // The size is set on the class, not on a stroke, so the value from an earlier test
             // would carry over if it were not set before drawing.
             Brushing::setBrushSize(12);
             Brushing stroke(Qt::black);
             stroke.beginStroke({100, 100});
             stroke.strokeTo({200, 130});
             return new BrushRegion(&m, stroke);
         }},
    };
    for (const PatchMaker& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // QPointer becomes null when the Patch is destroyed, which is how the end of the loop sees
        // that the deletion went through.
        QPointer<KwRegion> region(kind.make(model));
        ASSERT_TRUE(model.hasRegion(region));
        EXPECT_EQ(region->segmentation().session(), nullptr) << "in progress: no sub-session yet";
        region->beginSubSession();
        idle();
        ASSERT_FALSE(region.isNull());
        const SvSession* sub = region->segmentation().session();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(model.activeRegion(), region.data());

        const QRect box = maskBox(region->paintShape());
        ASSERT_FALSE(box.isEmpty());
        // An intersection equal to box means that box lies wholly inside the sub-session's
        // rectangle, which may be larger.
        EXPECT_EQ(QRect(sub->x, sub->y, sub->width, sub->height) & box, box) << "the engine holds the mask";
        const ShapeOutline& outline = region->shape()->outline();
        // The outline's far edge is one past the last pixel. For the rectangle from 80 to 240 the
        // last mask column is 239, the box is 160 wide and the outline ends at 240.
        ASSERT_FALSE(outline.items().isEmpty());
        // The traced outline runs along the pixel edges of the mask.
        EXPECT_EQ(outline.bounds().toRectF(), QRectF(box.x(), box.y(), box.width(), box.height()));
        model.deleteRegion(region);
        idle();
        EXPECT_TRUE(region.isNull());
    }
}

TEST_F(PatchRoad, KeepStrokeInAPatchChangesStatusOnlyInsideItAndOneUndoTakesItBack)
{
    // Covers columns 100 to 219 and rows 80 to 159, so the stroke along row 120 starts inside at
    // 150 and leaves at 220, well before its end at 300.
    const QRect patch(100, 80, 120, 80);
    KwRegion* region = rectPatch(patch);
    ASSERT_EQ(model.activeRegion(), region);
    const QImage before = status();

    Brushing::setBrushSize(10);
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({150, 120});
    stroke->strokeTo({300, 120}); // runs out of the Patch
    thread.submit(new SvCmdSelect(&model, stroke, 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    idle();
    const Changes c = changes(before, status(), patch);
    EXPECT_GT(c.inside, 500);
    EXPECT_EQ(c.outside, 0);
    // Row 120, column 180 is on the stroke and inside the Patch. The mask keeps the low four bits,
    // so flags in the higher bits do not affect the comparison.
    EXPECT_EQ(model.statusQImage().constScanLine(120)[180] & 0x0f, SvPixelStatus::Keep);

    thread.submit(new SvCmdUndo(&model));
    idle();
    EXPECT_EQ(changes(before, status(), patch).inside, 0);
    EXPECT_EQ(changes(before, status(), patch).outside, 0);
}

TEST_F(PatchRoad, SeparateAnalysisAddsASecondSubSessionAndEndingThePatchEndsBothAnalysisSecond)
{
    QPointer<KwRegion> region(rectPatch({60, 40, 160, 120}));
    SvSession* sub = region->segmentation().session();
    region->segmentation().setChecked(true); // "Analyze Patch Separately"
    region->segmentation().analyseImage();
    idle();
    SvSession* analysis = region->segmentation().analysisSession();
    ASSERT_NE(analysis, nullptr);
    EXPECT_NE(analysis, sub);
    // The analysis gets a session of its own beside the sub-session and does not replace it.
    EXPECT_EQ(region->segmentation().session(), sub);

    // Installed once both sessions exist, so the log holds just the ends that the deletion causes.
    EndSessionRecorder recorder;
    model.deleteRegion(region);
    EXPECT_FALSE(region.isNull()) << "the Patch lives until its sessions have ended";
    idle();
    EXPECT_TRUE(region.isNull());
    // The vector comparison checks order as well as content: the sub-session ends first, then the
    // analysis session.
    EXPECT_EQ(recorder.sessions(), (std::vector<SvSession*>{sub, analysis}));
}

TEST_F(PatchRoad, RestartingAProtectedPatchKeepsTheStatusAndDiscardsAQueuedAnalysis)
{
    const QRect patch(90, 70, 100, 90);
    KwRegion* region = rectPatch(patch);
    region->setProtected(true);
    idle();
    const Changes marked = protectedPixels(patch);
    // The flag has to cover the full rectangle, 100 x 90 = 9000 pixels, with none outside.
    EXPECT_EQ(marked.inside, patch.width() * patch.height());
    EXPECT_EQ(marked.outside, 0);
    const QImage before = status();

    region->restartSession();
    idle();
    ASSERT_NE(region->segmentation().session(), nullptr);
    EXPECT_EQ(changes(before, status(), patch).inside, 0) << "the mark went with the old session and came back";

    // A command runs, so the Patch's analysis waits in the queue when the restart comes.
    region->segmentation().setChecked(true);
    thread.submit(new SvCmdNumAvailableUndoRedo(&model));
    region->segmentation().analyseImage();
    QPointer<SorvaneCommand> queued(region->segmentation().pendingAnalysis());
    ASSERT_FALSE(queued.isNull());
    std::vector<SorvaneCommand*> discarded;
    QObject listening; // disconnects before the list goes
    QObject::connect(&thread, &SorvaneThread::commandDiscarded, &listening,
                     [&discarded](SorvaneCommand* command) { discarded.push_back(command); });
    // The address is kept apart because queued turns null once the command is destroyed. It is
    // compared afterwards, not dereferenced.
    const SorvaneCommand* analysisCommand = queued.data();
    region->restartSession();
    // Checked before idle(): the queued analysis is discarded during restartSession() itself, not
    // later by the engine thread.
    EXPECT_EQ(discarded, (std::vector<SorvaneCommand*>{const_cast<SorvaneCommand*>(analysisCommand)}));
    idle();
    EXPECT_TRUE(queued.isNull());
    EXPECT_NE(region->segmentation().analysisSession(), nullptr) << "the restart analyses again";
    EXPECT_EQ(changes(before, status(), patch).inside, 0);
    EXPECT_EQ(changes(before, status(), patch).outside, 0);
}

TEST_F(PatchRoad, UnprotectingOneOfTwoProtectedPatchesLeavesOnlyTheOthersMarks)
{
    // The rectangles do not overlap (columns 20 to 99 and 200 to 289), so each mark belongs to
    // exactly one Patch. While both are protected, the other Patch's marks count as outside, hence
    // the checks of inside alone.
    const QRect left(20, 40, 80, 80), right(200, 100, 90, 70);
    KwRegion* a = rectPatch(left);
    KwRegion* b = rectPatch(right);
    a->setProtected(true);
    b->setProtected(true);
    idle();
    ASSERT_EQ(protectedPixels(left).inside, left.width() * left.height());
    ASSERT_EQ(protectedPixels(right).inside, right.width() * right.height());

    QSignalSpy changed(&model, &KwModel::protectionChanged);
    a->setProtected(false);
    // The signal comes from setProtected() directly, before the queued engine work has run; the
    // status image is read after idle().
    ASSERT_EQ(changed.count(), 1);
    idle();
    EXPECT_EQ(protectedPixels(left).inside, 0);
    const Changes others = protectedPixels(right);
    EXPECT_EQ(others.inside, right.width() * right.height());
    EXPECT_EQ(others.outside, 0);
}

TEST_F(PatchRoad, DeletingAPatchWithItsCommandsQueuedFreesItOnlyAfterItsSessionsEnded)
{
    const QRect patch(40, 30, 150, 110);
    QPointer<KwRegion> region(rectPatch(patch));
    // Taken before the stroke and the protection, so the last comparison requires both to have
    // left no trace inside the Patch.
    const QImage before = status();
    region->segmentation().setChecked(true);
    region->segmentation().analyseImage();
    Brushing::setBrushSize(6);
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({60, 60});
    stroke->strokeTo({120, 90});
    thread.submit(new SvCmdSelect(&model, stroke, 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    region->setProtected(true);
    model.deleteRegion(region); // the analysis is discarded; the stroke and the mark still run
    idle();
    EXPECT_TRUE(region.isNull());
    EXPECT_TRUE(model.regions().isEmpty());
    EXPECT_EQ(protectedPixels(patch).inside, 0) << "the mark went with the Patch";

    // The main session goes on: the stroke is one undo step of it.
    thread.submit(new SvCmdUndo(&model));
    idle();
    EXPECT_EQ(changes(before, status(), patch).inside, 0);
}

TEST_F(PatchRoad, NewSessionsRenderThePatchesAgainAndBrushPatchesGoWithTheOldOnes)
{
    QPointer<KwRegion> rect(rectPatch({80, 60, 160, 120}));
    Brushing::setBrushSize(8);
    Brushing stroke(Qt::black);
    stroke.beginStroke({40, 200});
    QPointer<KwRegion> brushed(new BrushRegion(&model, stroke));
    brushed->beginSubSession();
    idle();
    ASSERT_NE(brushed->segmentation().session(), nullptr);
    const SvSession* oldSub = rect->segmentation().session();
    // The numbers are copied now because the engine frees this session during the change of
    // resolution, after which oldSub must not be read.
    const QRect oldBox(oldSub->x, oldSub->y, oldSub->width, oldSub->height);

    model.changeResolution(2); // no marks yet: no question
    idle();
    EXPECT_TRUE(brushed.isNull());
    ASSERT_FALSE(rect.isNull());
    EXPECT_EQ(model.regions(), QList<KwRegion*>{rect.data()});
    const SvSession* sub = rect->segmentation().session();
    ASSERT_NE(sub, nullptr);
    // A new sub-session, over the workspace at the new divisor (its address may be the old
    // one's: the engine frees the old handle first).
    EXPECT_NE(QRect(sub->x, sub->y, sub->width, sub->height), oldBox);
    // The mask the old sub-session read went with it; the new one is rendered at the new divisor.
    EXPECT_EQ(maskBox(rect->paintShape()), QRect(40, 30, 80, 60));
    EXPECT_EQ(QRect(sub->x, sub->y, sub->width, sub->height) & QRect(40, 30, 80, 60), QRect(40, 30, 80, 60));
    // The outline stays in image pixels, so its bounds are the same as before the change although
    // the mask is now half as large.
    EXPECT_EQ(rect->shape()->outline().bounds().toRectF(), QRectF(80, 60, 160, 120));
}

TEST_F(PatchRoad, RestoredPatchesBeginTheirSubSessionsAndAreProtectedAtTheOpeningNotWhenRead)
{
    const QRect rect(30, 30, 100, 60);
    KwRegion* protectedPatch = rectPatch(rect);
    protectedPatch->setProtected(true);
    KwRegion* poly = triangle(model, {200, 40}, {300, 40}, {250, 200});
    poly->beginSubSession();
    idle();
    // The state is saved while the image is still open, since closing it comes next and the
    // restore works from this map alone.
    const QVariantMap saved = model.saveState();
    ASSERT_EQ(saved.value("arrowTargetList").toList().size(), 2);
    ASSERT_TRUE(model.closeImage());
    idle();

    model.restoreState(saved);
    ASSERT_EQ(model.regions().size(), 2);
    const QList<KwRegion*> restored = model.regions();
    EXPECT_EQ(protectedPixels(rect).inside, 0) << "not yet: the session has not opened";
    idle();
    // Opening the session keeps the very objects that restoreState() made, in the same order, so
    // pointers taken earlier remain valid.
    ASSERT_EQ(model.regions(), restored);
    for (KwRegion* region : restored)
        EXPECT_NE(region->segmentation().session(), nullptr);
    // The list keeps the order of creation across saving: the rectangle was made first, the
    // polygon second.
    EXPECT_NE(dynamic_cast<RectRegion*>(restored[0]), nullptr);
    EXPECT_NE(dynamic_cast<PolyRegion*>(restored[1]), nullptr);
    EXPECT_TRUE(restored[0]->isProtected());
    const Changes marked = protectedPixels(rect);
    EXPECT_EQ(marked.inside, rect.width() * rect.height());
    EXPECT_EQ(marked.outside, 0);
}

TEST_F(PatchRoad, PatchThatCoversNoPixelOfTheImageIsDeletedWhenItsSubSessionFails)
{
    // The image is 320 x 240. The rectangle begins at column 330 and the polygon at row 260, so
    // neither mask meets a pixel of it.
    const PatchMaker cases[] = {
        {"rectangle past the right edge", [](KwModel& m) { return rectangleBetween(m, {330, 20}, {400, 90}); }},
        {"polygon below the image", [](KwModel& m) { return triangle(m, {40, 260}, {120, 260}, {80, 330}); }},
    };
    for (const PatchMaker& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<KwRegion> region(c.make(model));
        // Made anew in each pass, so the second case does not see sessions logged during the
        // first.
        EndSessionRecorder recorder;
        region->beginSubSession();
        idle();
        // Nothing here calls deleteRegion(): the failed start of the sub-session is what removes
        // the Patch, so a pointer to it must not be used after idle().
        EXPECT_TRUE(region.isNull());
        EXPECT_TRUE(model.regions().isEmpty());
        EXPECT_TRUE(recorder.sessions().empty()) << "it never had a session";
    }
}

} // namespace

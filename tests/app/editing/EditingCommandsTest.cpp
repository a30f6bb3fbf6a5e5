// The editing and cut-out commands against the fake engine: for each form, the engine calls
// it makes and their arguments, the undo-step rule, auto complex, the tips, the records a
// cut-out hands over and the change count it keeps.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/Brushing.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdAnalyseImage.h"
#include "model/SvCmdEditing.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdSelect.h"
#include "model/ToolValues.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The rectangles in these tests must stay inside 40 by 30 pixels, since the fill helper writes
// without a bounds check.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// The fake records handles as integers in its argument lists, so a pointer is brought to the same
// form before it is compared.
quintptr word(const void* handle)
{
    return reinterpret_cast<quintptr>(handle);
}

// Each test drives real commands through a real queue thread into the fake engine, then reads the
// recorded calls. The model has one main session, marked as checked, and a status image of the
// same size as the source.
class EditingCommandsTest : public ::testing::Test {
protected:
    EditingCommandsTest()
    {
        model.setImages(&source, nullptr);
        main = fake.makeSession(kWidth, kHeight);
        model.segmentation()->setSession(main);
        model.segmentation()->setChecked(true);
        model.setStatusImage(fake.makeStatusImage(kWidth, kHeight));
        // The brush size is static, shared by all tests in the process, so it is set anew each
        // time.
        Brushing::setBrushSize(4);
    }
    ~EditingCommandsTest() override
    {
        // A command still running may use the status image and the session, so the queue must be
        // idle before they are detached.
        waitForIdle(thread, 5000);
        model.setStatusImage(nullptr);
        model.setImages(nullptr, nullptr);
        // The clean strength and the last cut-out count are process-wide, so a test that changes
        // them would otherwise affect the next one.
        toolvalues::setCleanStrength(3);
        SvCmdGenerateMask::resetLastCutoutChangeCount();
    }

    // The wait makes the engine's record complete before the caller reads it. A failed ASSERT here
    // ends this helper only; the calling test goes on with the failure recorded.
    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }

    /// The engine calls of the status edits, without the queue's undo-count queries.
    Names editCalls() const
    {
        // This reads the whole record from the start of the test, unlike since, which begins at a
        // mark.
        Names names;
        for (const std::string& name : fake.callNames())
            if (name != "SvNumAvailableUndo" && name != "SvNumAvailableRedo" &&
                name != "SvSetApplicationProgressCallback")
                names.push_back(name);
        return names;
    }

    /// The calls since mark (a count of calls), all or of one function.
    std::vector<FakeCall> since(std::size_t mark, const std::string& function = {}) const
    {
        std::vector<FakeCall> calls;
        // The loop runs over a copy of the record. A mark equal to its size gives an empty result.
        const std::vector<FakeCall> all = fake.calls();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (function.empty() || all[i].function == function)
                calls.push_back(all[i]);
        return calls;
    }

    // The bottom and right of a QRect are inclusive, so {0, 0, 4, 4} fills rows and columns 0 to
    // 3. Rows are stepped by rowBytes, which may be larger than the width.
    void fillStatus(QRect area, unsigned char value)
    {
        SvImage* image = model.statusImage();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                static_cast<unsigned char*>(image->data)[y * image->rowBytes + x] = value;
        // The bytes were written directly, so the status array has to be told to take them in.
        model.statusArray()->statusImageUpdated();
    }

    // Reads the raw byte, flag bits included, without going through the status array.
    unsigned char statusByte(int x, int y) const
    {
        const SvImage* image = model.statusImage();
        return static_cast<const unsigned char*>(image->data)[y * image->rowBytes + x];
    }

    /// A Patch with its own sub-session, sharing the image's analysis.
    KwRegion* addPatch(QRect workspaceRect)
    {
        auto* region = new KwRegion(&model);
        // The mask is a solid block of the rectangle's size placed at its top left corner, and the
        // sub-session below has the same size.
        region->setMask(statusBlock(workspaceRect.width(), workspaceRect.height(), 1, workspaceRect.topLeft()));
        region->addToModel();
        region->segmentation().setSession(fake.makeSession(workspaceRect.width(), workspaceRect.height()));
        return region;
    }

    // The stroke has its starting point and no further movement.
    static Brushing* stroke(QPointF at)
    {
        auto* brushing = new Brushing(Qt::green);
        brushing->beginStroke(at);
        return brushing;
    }

    /// The fake keeps no analysis: the main session reports a segmentation (or none), and
    /// the image's scope reads it as an analysis's finish step does.
    void markSegmented(bool on)
    {
        main->segmented = on ? 1 : 0;
        model.segmentation()->refreshOutlines();
    }

    // Members are destroyed from the last to the first: the thread goes before the model, and the
    // source and the fake outlive both.
    FakeSorvane fake;
    TsSourceImage source{rampImage(kWidth, kHeight)};
    KwModel model;
    SorvaneThread thread;
    SvSession* main = nullptr;
};

// Every row runs one select over the whole image and checks whether an undo step was opened first
// and which class and overwrite set reached the engine.
TEST_F(EditingCommandsTest, WholeImageSelectsOpenAnUndoStepUnlessTheyTouchOnlyFlags)
{
    struct Row {
        // The set is a sum of status bits: 14 is 2 + 4 + 8, the three classes the cleaning test
        // goes through.
        int overwrite, statusClass;
        bool forcedEdgeForm;
        Names calls;
    } rows[] = {
        {14, 1, false, {"SvBeginUndoStep", "SvSelect"}}, // revert, erase
        {32, 1, false, {"SvSelect"}},                    // removal of protections
        {16, 1, false, {"SvBeginUndoStep", "SvSelect"}}, // removal of forced edges
        {1, 16, true, {"SvSelect"}},                     // a forced edge
        {1, 1, false, {"SvSelect"}},                     // class equal to the set changes nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.overwrite << "/" << row.statusClass);
        const std::size_t mark = fake.calls().size();
        SorvaneCommand* command = nullptr;
        if (row.forcedEdgeForm) {
            auto* edge = new ForcedEdge(&model, 4, 4, 3);
            // The edge then has two points, its start at 4, 4 and this one.
            edge->polygon().addPoint({20, 8});
            command = new SvCmdSelect(&model, edge);
        } else {
            command = new SvCmdSelect(&model, static_cast<KwRegion*>(nullptr), row.overwrite, row.statusClass);
        }
        run(command);
        Names names;
        // Other calls, such as the queue's undo counts, are left out, so each row lists just the
        // two functions whose order matters.
        for (const auto& call : since(mark))
            if (call.function == "SvBeginUndoStep" || call.function == "SvSelect")
                names.push_back(call.function);
        EXPECT_EQ(names, row.calls);
        const auto select = since(mark, "SvSelect");
        ASSERT_EQ(select.size(), 1u);
        // As used below, argument 0 is the mode, 2 the session, 3 to 8 the mask record, 9 the
        // class and 10 the set of classes to overwrite.
        const QVariantList& a = select[0].arguments;
        EXPECT_EQ(a.at(0).toInt(), SvSelectMode::Exact);
        EXPECT_EQ(a.at(2).value<quintptr>(), word(main));
        EXPECT_EQ(a.at(9).toInt(), row.statusClass);
        EXPECT_EQ(a.at(10).toInt(), row.overwrite);
        if (!row.forcedEdgeForm) { // the session's whole box, without bytes
            EXPECT_EQ(a.mid(3, 6), QVariantList({0, 0, kWidth, kHeight, 0, 0}));
        }
        // The forced edge of one row must not be there for the next. The list shrinks with each
        // deletion, so its first entry is taken until none is left.
        while (!model.forcedEdges().isEmpty())
            model.deleteForcedEdge(model.forcedEdges().first());
    }
}

// The sub-session takes the image's current status before the select and hands the result back
// after it. Without the pull it would edit old statuses, and without the push the image would not
// show the edit.
TEST_F(EditingCommandsTest, PatchEditsPullFromAndPushToTheImageInOneImageUndoStep)
{
    KwRegion* patch = addPatch({5, 6, 10, 8});
    SvSession* sub = patch->segmentation().session();
    run(new SvCmdSelect(&model, patch, 14, SvPixelStatus::Unassigned));
    EXPECT_EQ(editCalls(), Names({"SvPullStatusFromParent", "SvBeginUndoStep", "SvSelect", "SvPushStatusToParent"}));
    // The undo step is opened on the image's session although the select itself runs on the
    // Patch's.
    EXPECT_EQ(fake.calls("SvBeginUndoStep")[0].arguments.at(0).value<quintptr>(), word(main));
    const QVariantList a = fake.calls("SvSelect")[0].arguments;
    EXPECT_EQ(a.at(2).value<quintptr>(), word(sub));
    EXPECT_EQ(a.mid(3, 4), QVariantList({5, 6, 10, 8})) << "the Patch's mask record";

    // A Patch gone before its command starts: refused, nothing reaches the engine.
    KwRegion* doomed = addPatch({1, 1, 4, 4});
    // The command is built while the Patch still exists and submitted after its deletion, so the
    // refusal has to happen when the command starts.
    auto* command = new SvCmdSelect(&model, doomed, 14, SvPixelStatus::Unassigned);
    delete doomed;
    run(command);
    // The one call counted is that of the first command.
    EXPECT_EQ(fake.calls("SvSelect").size(), 1u);
}

// Auto complex follows a Keep stroke when Delete is present and a Delete stroke when Keep is
// present. A Complex stroke gets none, and neither does a stroke over its own class or over an
// unassigned image.
TEST_F(EditingCommandsTest, AutoComplexFollowsAStrokeOnlyAgainstTheOtherClass)
{
    markSegmented(true);
    struct Row {
        int present;     // class filled into the status before the stroke
        int strokeClass;
        bool autoComplex;
    } rows[] = {
        {SvPixelStatus::Unassigned, SvPixelStatus::Keep, false},
        {SvPixelStatus::Keep, SvPixelStatus::Keep, false},
        {SvPixelStatus::Delete, SvPixelStatus::Keep, true},
        {SvPixelStatus::Keep, SvPixelStatus::Delete, true},
        {SvPixelStatus::Delete, SvPixelStatus::Complex, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.present << " then " << row.strokeClass);
        const std::size_t mark = fake.calls().size();
        // The block lies in the corner, apart from the stroke at 20, 15: the other class has to be
        // present in the status, not under the brush.
        fillStatus({0, 0, 4, 4}, std::uint8_t(row.present));
        run(new SvCmdSelect(&model, stroke({20, 15}), 15, row.strokeClass, SvSelectMode::Exact, 0));
        EXPECT_EQ(since(mark, "SvSelect").size(), 1u);
        EXPECT_EQ(since(mark, "SvAutoComplex").size(), row.autoComplex ? 1u : 0u);
        // Otherwise this row's class would still be present when the next row decides about auto
        // complex.
        fillStatus({0, 0, 4, 4}, SvPixelStatus::Unassigned);
    }

    // Inside a Patch: the Patch's sub-session and its own auto-blend width.
    KwRegion* patch = addPatch({10, 10, 20, 15});
    // A width set on the Patch itself lets the check below tell that its own value is passed on.
    patch->blending().autoBlueWidthF_ = 1.5f;
    model.setActiveRegion(patch, KwModel::Permanent);
    fillStatus({0, 0, 4, 4}, SvPixelStatus::Delete);
    // Taken after the setup, so the auto complex calls of the rows above are not counted.
    const std::size_t mark = fake.calls().size();
    run(new SvCmdSelect(&model, stroke({40, 30}), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    const auto complex = since(mark, "SvAutoComplex");
    ASSERT_EQ(complex.size(), 1u);
    EXPECT_EQ(complex[0].arguments.at(1).value<quintptr>(), word(patch->segmentation().session()));
    EXPECT_FLOAT_EQ(complex[0].arguments.at(2).toFloat(), 1.5f);
    model.setActiveRegion(nullptr, KwModel::Permanent);
}

TEST_F(EditingCommandsTest, ACommandsBarMovesOnlyForwardOverAllItsEngineCalls)
{
    // Each engine call reports 0 to 100 of its own work and ends on 100; a command of several
    // calls must not show the first call's 100 and then fall back to the next call's 10.
    main->segmented = 1;
    // Each row scripts the percentages its engine calls report, then submits the work that makes
    // those calls.
    struct Row {
        const char* command;
        std::vector<std::pair<std::string, std::vector<int>>> scripts;
        std::function<void()> submit;
    } rows[] = {
        {"Keep stroke with auto complex",
            {{"SvSelect", {0, 40, 100}}, {"SvAutoComplex", {10, 17, 65, 100}}},
            [this] {
                // Delete must be present, or the Keep stroke would run no auto complex and the row
                // would have one engine call fewer.
                fillStatus({0, 0, 4, 4}, SvPixelStatus::Delete);
                run(new SvCmdSelect(&model, stroke({20, 15}), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
            }},
        {"clean of three classes", {{"SvSelect", {50, 100}}, {"SvDespeckleSelection", {30, 100}}},
            [this] {
                // Three classes make six engine calls, a select and a despeckle for each. Passed
                // on unscaled, the bar would read 50, 100, 30, 100, 50 and so on.
                run(new SvCmdDespeckleSelection(
                    &model, SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex));
            }},
        {"Patch analysed separately", {{"SvBeginSubSession", {100}}, {"SvAnalyseImage", {0, 30, 100}}},
            [this] {
                KwRegion* patch = addPatch({4, 4, 8, 8});
                patch->segmentation().setChecked(true);
                patch->segmentation().analyseImage();
                // analyseImage queues its own command rather than going through run, so the wait
                // is made here.
                ASSERT_TRUE(waitForIdle(thread, 5000));
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        for (const auto& [function, percents] : row.scripts)
            fake.scriptProgress(function, percents);
        // A new spy for each row keeps the reports of earlier rows out of the bar.
        QSignalSpy progress(&thread, &SorvaneThread::commandProgress);
        row.submit();
        // The scripts are replaced by empty ones so that they do not report during the next row.
        for (const auto& [function, percents] : row.scripts)
            fake.scriptProgress(function, {});
        std::vector<int> bar;
        for (const QList<QVariant>& report : progress)
            bar.push_back(report.at(0).toInt());
        ASSERT_FALSE(bar.empty());
        // Equal neighbours pass this check, so a repeated value is allowed while any step back is
        // not.
        EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << testing::PrintToString(bar);
        EXPECT_EQ(bar.back(), 100);
        // A second 100 would pass the sorted check, so the count is tested as well.
        EXPECT_EQ(std::count(bar.begin(), bar.end(), 100), 1) << "100 only at the end: " << testing::PrintToString(bar);
        fillStatus({0, 0, 4, 4}, SvPixelStatus::Unassigned);
    }
}

// The overlay takes what every engine call of a stroke changed, each call publishing its own
// rectangle (the fake changes the bytes there to Keep, as the engine's work would): the
// select's, the auto complex's and, in a Patch, the push's to the image all show. A call that
// killed the library publishes nothing and may have changed any pixel: all are taken again.
TEST_F(EditingCommandsTest, TheOverlayShowsWhatEveryEngineCallOfAStrokeChanged)
{
    markSegmented(true);
    SvImage* image = model.statusImage();
    struct Change {
        std::string function;
        bool inPatch; // published on the Patch's sub-session, else on the image's session
        QRect rect;
    };
    struct Row {
        const char* name;
        bool patch;
        std::vector<Change> changes;
        int autoComplexAnswer;
        QRect unpublished; // changed by the auto complex without a rectangle
    } rows[] = {
        {"a stroke and its auto complex", false,
         {{"SvSelect", false, {2, 2, 5, 4}}, {"SvAutoComplex", false, {30, 3, 6, 5}}}, SvResult::Ok, {}},
        {"a Patch stroke, its auto complex and the push", true,
         {{"SvSelect", true, {12, 11, 4, 3}}, {"SvAutoComplex", true, {24, 20, 5, 4}},
          {"SvPushStatusToParent", false, {2, 22, 6, 5}}}, SvResult::Ok, {}},
        {"an auto complex that killed the library", false, {{"SvSelect", false, {2, 2, 5, 4}}}, SvResult::Failure,
         {33, 24, 4, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With every pixel at Delete, a Keep pixel can only come from the hooks below. It also
        // gives the Keep stroke the other class that auto complex needs.
        fillStatus({0, 0, kWidth, kHeight}, SvPixelStatus::Delete);
        KwRegion* patch = row.patch ? addPatch({10, 10, 20, 15}) : nullptr;
        if (patch)
            model.setActiveRegion(patch, KwModel::Permanent);
        SvSession* sub = patch ? patch->segmentation().session() : nullptr;
        // Empties the rectangles left by the row before, so that this row's calls publish only
        // their own.
        for (SvSession* session : {main, sub})
            if (session)
                session->dirtyWidth = session->dirtyHeight = 0;
        // This writes the bytes without telling the status array, so the overlay can learn of the
        // change only through the command.
        const auto keep = [image](QRect rect) {
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    static_cast<unsigned char*>(image->data)[y * image->rowBytes + x] = SvPixelStatus::Keep;
        };
        // The hook copies the rectangle and picks the session now, so it does not refer to loop
        // variables when the engine thread calls it later.
        for (const Change& c : row.changes)
            fake.onCall(c.function, [keep, session = c.inPatch ? sub : main, rect = c.rect] {
                keep(rect);
                session->dirtyX = rect.x();
                session->dirtyY = rect.y();
                session->dirtyWidth = rect.width();
                session->dirtyHeight = rect.height();
            });
        // This hook changes pixels and leaves the session's rectangle alone, so nothing tells the
        // command where they lie.
        if (!row.unpublished.isEmpty())
            fake.onCall("SvAutoComplex", [keep, rect = row.unpublished] { keep(rect); });
        // In the third row the scripted failure is what makes the command take the whole status
        // again.
        fake.scriptResults("SvAutoComplex", {row.autoComplexAnswer});
        const std::size_t complexBefore = fake.calls("SvAutoComplex").size();

        run(new SvCmdSelect(&model, stroke({20, 15}), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        // Without this check the test could pass or fail for the wrong reason if the stroke ran no
        // auto complex at all.
        ASSERT_EQ(fake.calls("SvAutoComplex").size(), complexBefore + 1);
        // An empty QRect has its bottom above its top, so the loops below skip it in the rows
        // without unpublished changes.
        std::vector<QRect> changed{row.unpublished};
        for (const Change& c : row.changes) {
            changed.push_back(c.rect);
            // The hooks hold this row's session, so they are removed before the next row sets its
            // own.
            fake.onCall(c.function, {});
        }
        // The third row hooks this function outside its list of changes, so it is cleared
        // separately.
        fake.onCall("SvAutoComplex", {});
        for (const QRect& rect : changed)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    ASSERT_EQ(model.statusArray()->statusAt(x, y), int(SvPixelStatus::Keep)) << x << ", " << y;
        // The next row may be an image stroke, which must not run inside this Patch.
        model.setActiveRegion(nullptr, KwModel::Permanent);
    }
}

TEST_F(EditingCommandsTest, AutoComplexWithoutSegmentationIsNoFailure)
{
    QSignalSpy tips(&model, &KwModel::tipTextRequested);
    // Delete is present, so the Keep stroke does reach auto complex, which then answers that there
    // is no segmentation.
    fillStatus({0, 0, 4, 4}, SvPixelStatus::Delete);
    fake.scriptResults("SvAutoComplex", {SvResult::NoSegmentation});
    run(new SvCmdSelect(&model, stroke({20, 15}), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    EXPECT_EQ(fake.calls("SvAutoComplex").size(), 1u);
    EXPECT_TRUE(tips.isEmpty()) << "answered 0, so no brushing tip";
}

// Goes through three cases: a Local stroke on the unanalysed image is stopped before the engine, a
// Global one in a Patch is refused by the engine, and an Exact one runs. The first two give
// different tips.
TEST_F(EditingCommandsTest, ReachStrokesNeedEdgeFinding)
{
    QSignalSpy tips(&model, &KwModel::tipTextRequested);
    // The image is always checked: before any analysis the stroke never reaches the engine.
    run(new SvCmdSelect(&model, stroke({20, 15}), 15, SvPixelStatus::Keep, SvSelectMode::Local, 0));
    EXPECT_TRUE(fake.calls("SvSelect").empty());
    ASSERT_EQ(tips.count(), 1);
    // Taking the tip out of the spy leaves it empty, so the next count starts from zero.
    EXPECT_EQ(tips.takeFirst().at(0).toString(), "Use the <b>Apply</b> button to analyze the patch");

    // A Patch sharing the image's analysis reaches the engine, which answers 10.
    KwRegion* patch = addPatch({10, 10, 20, 15});
    model.setActiveRegion(patch, KwModel::Permanent);
    fake.scriptResults("SvSelect", {SvResult::NoSegmentation});
    run(new SvCmdSelect(&model, stroke({40, 30}), 15, SvPixelStatus::Keep, SvSelectMode::Global, 0));
    EXPECT_EQ(fake.calls("SvSelect").size(), 1u);
    EXPECT_TRUE(fake.calls("SvPushStatusToParent").empty()) << "nothing to push after a refusal";
    ASSERT_EQ(tips.count(), 1);
    EXPECT_EQ(tips.takeFirst().at(0).toString(),
              "Brushing failed because no segmentation was available. Apply some Edge Detection options to create "
              "a segmentation");

    // An Exact stroke needs no edge finding.
    model.setActiveRegion(nullptr, KwModel::Permanent);
    run(new SvCmdSelect(&model, stroke({20, 15}), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    // The two calls are the refused one in the Patch and this one; the first stroke made none.
    EXPECT_EQ(fake.calls("SvSelect").size(), 2u);
    EXPECT_TRUE(tips.isEmpty());
}

TEST_F(EditingCommandsTest, SelectAndProtectPrepareOnlyForTheProcessWideModel)
{
    KwModel other; // not the instance
    // The second model gets a usable session, so its commands are not refused merely for lack of
    // one.
    other.segmentation()->setSession(main);
    KwRegion* patch = addPatch({2, 2, 5, 5});
    run(new SvCmdSelect(&other, static_cast<KwRegion*>(nullptr), 14, SvPixelStatus::Unassigned));
    run(new SvCmdProtect(&other, patch));
    EXPECT_TRUE(fake.calls("SvSelect").empty());

    run(new SvCmdProtect(&model, patch));
    const auto select = fake.calls("SvSelect");
    ASSERT_EQ(select.size(), 1u);
    // Protecting writes the Protected flag over unassigned pixels and, like the flag-only selects
    // above, opens no undo step.
    EXPECT_EQ(select[0].arguments.at(9).toInt(), SvPixelStatus::Protected);
    EXPECT_EQ(select[0].arguments.at(10).toInt(), SvPixelStatus::Unassigned);
    EXPECT_TRUE(fake.calls("SvBeginUndoStep").empty());
}

// One undo step covers all six engine calls, so a clean of several classes is undone as a whole.
TEST_F(EditingCommandsTest, CleaningRunsSelectAndDespecklePerClassInOneStep)
{
    // 5 differs from the 3 that the fixture's destructor puts back, so the check below shows the
    // setting is really read.
    toolvalues::setCleanStrength(5);
    run(new SvCmdDespeckleSelection(&model, SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex));
    EXPECT_EQ(editCalls(), Names({"SvBeginUndoStep", "SvSelect", "SvDespeckleSelection", "SvSelect",
                                  "SvDespeckleSelection", "SvSelect", "SvDespeckleSelection"}));
    const auto selects = fake.calls("SvSelect");
    for (std::size_t i = 0; i < selects.size(); ++i) {
        // Gives 2, 4 and 8 for the three selects. Class and overwrite set are equal, so each
        // select marks a class for the despeckle without changing any status.
        const int c = 2 << i;
        EXPECT_EQ(selects[i].arguments.at(9).toInt(), c);
        EXPECT_EQ(selects[i].arguments.at(10).toInt(), c);
    }
    EXPECT_EQ(fake.calls("SvDespeckleSelection")[0].arguments.at(2).toInt(), 5);

    // From here on only the second command's calls count, so editCalls, which reads the whole
    // record, cannot be used.
    const std::size_t mark = fake.calls().size();
    run(new SvCmdDespeckleSelection(&model, 0)); // the last selection only
    Names names;
    for (const auto& call : since(mark))
        if (call.function != "SvNumAvailableUndo" && call.function != "SvNumAvailableRedo")
            names.push_back(call.function);
    EXPECT_EQ(names, Names({"SvBeginUndoStep", "SvDespeckleSelection"}));
}

// Filling with Keep passes 4, filling with Delete passes 2, and the plain fill passes 0. The first
// three rows use the image's session even though a Patch is active; the last two follow the active
// Patch.
TEST_F(EditingCommandsTest, AutoFillsHandTheEngineTheOppositeClass)
{
    KwRegion* patch = addPatch({10, 10, 20, 15});
    SvSession* sub = patch->segmentation().session();
    model.setActiveRegion(patch, KwModel::Permanent);
    struct Row {
        std::function<void()> trigger;
        quintptr session;
        int choice;
        // In a Patch fill the undo step comes before the pull, whereas a Patch select pulls first.
        Names calls;
    } rows[] = {
        {[&] { model.autoFillImageSlot(); }, word(main), 0, {"SvBeginUndoStep", "SvAutoFill"}},
        {[&] { model.autoFillImageWithKeepSlot(); }, word(main), 4, {"SvBeginUndoStep", "SvAutoFill"}},
        {[&] { model.autoFillImageWithDeleteSlot(); }, word(main), 2, {"SvBeginUndoStep", "SvAutoFill"}},
        {[&] { model.autoFillWithKeepSlot(); }, word(sub), 4,
         {"SvBeginUndoStep", "SvPullStatusFromParent", "SvAutoFill", "SvPushStatusToParent"}},
        {[&] { model.autoFillWithDeleteSlot(); }, word(sub), 2,
         {"SvBeginUndoStep", "SvPullStatusFromParent", "SvAutoFill", "SvPushStatusToParent"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        const std::size_t mark = fake.calls().size();
        row.trigger();
        // The slots queue their commands themselves, so the test waits here instead of using run.
        ASSERT_TRUE(waitForIdle(thread, 5000));
        Names names;
        for (const auto& call : since(mark))
            if (call.function != "SvNumAvailableUndo" && call.function != "SvNumAvailableRedo")
                names.push_back(call.function);
        EXPECT_EQ(names, row.calls);
        const auto fill = since(mark, "SvAutoFill");
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0].arguments.at(1).value<quintptr>(), row.session);
        EXPECT_EQ(fill[0].arguments.at(2).value<quintptr>(), 0u) << "no rectangle";
        EXPECT_EQ(fill[0].arguments.at(3).toInt(), row.choice);
        EXPECT_FLOAT_EQ(fill[0].arguments.at(4).toFloat(), 0.75f);
        // The undo step belongs to the image's session in every row, also when the fill runs on
        // the Patch's.
        EXPECT_EQ(since(mark, "SvBeginUndoStep")[0].arguments.at(0).value<quintptr>(), word(main));
    }
    model.setActiveRegion(nullptr, KwModel::Permanent);
}

TEST_F(EditingCommandsTest, CutOutIsRefusedWithoutKeepOrDeleteOrSegmentation)
{
    markSegmented(true);
    // Complex pixels alone give the cut-out neither a Keep nor a Delete area to work from.
    fillStatus({0, 0, 10, 10}, SvPixelStatus::Complex);
    run(new SvCmdGenerateMask(&model));
    EXPECT_TRUE(fake.calls("SvGenerateMask").empty()) << "Blend alone";

    // Keep is now present, so the missing segmentation is the one reason left to refuse.
    fillStatus({0, 0, 10, 10}, SvPixelStatus::Keep);
    markSegmented(false);
    run(new SvCmdGenerateMask(&model));
    EXPECT_TRUE(fake.calls("SvGenerateMask").empty()) << "no segmentation, none pending";

    markSegmented(true);
    KwRegion* patch = addPatch({2, 2, 4, 4});
    // The preview is built while the Patch exists and submitted after the deletion, so it meets a
    // Patch that is gone.
    auto* preview = new SvCmdGenerateMask(&model, patch);
    model.deleteRegion(patch); // its end-session runs after the preview
    run(preview);
    EXPECT_TRUE(fake.calls("SvGenerateMask").empty()) << "a Patch preview of a Patch gone";
}

// The engine call is held open while the test reads the records the command handed over. After the
// release it checks the change count for a finished cut-out and then for a cancelled one.
TEST_F(EditingCommandsTest, CutOutHandsOverForcedEdgesAndPatchBlendsAndMarksValidPreviews)
{
    markSegmented(true);
    // At a divisor of 2 the forced edge, given in image pixels, has to reach the engine in
    // workspace pixels.
    model.setResolutionDivisor(2);
    TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
    model.setImages(&source, &working);
    // Keep covers columns 0 to 19 of rows 0 to 14 and Delete covers columns 20 to 39 of every row.
    // The first Patch below thus lies in Keep and the second in Delete.
    fillStatus({0, 0, kWidth / 2, kHeight / 2}, SvPixelStatus::Keep);
    fillStatus({kWidth / 2, 0, kWidth / 2, kHeight}, SvPixelStatus::Delete);

    // The points 10, 10 and 20, 12 are halved to 5, 5 and 10, 6 on the way to the engine, while
    // the width of 3 is passed on as it is.
    auto* edge = new ForcedEdge(&model, 10, 10, 3);
    edge->polygon().addPoint({20, 12});
    KwRegion* membrane = addPatch({2, 2, 6, 6});
    membrane->blending().isMembrane_ = true;
    membrane->blending().membrane1F_ = 0.3f;
    KwRegion* choices = addPatch({24, 4, 6, 6});
    choices->blending().isChoices_ = true;
    choices->blending().choices1F_ = 0.1f;
    choices->blending().choices2F_ = 0.9f;
    choices->blending().fgChecked_ = true;
    choices->blending().fgOverride_ = std::make_unique<KwColor>("fg", "fg", 0, QColor(10, 20, 30));
    // The membrane Patch's last preview still holds: its pixels get bit 64.
    membrane->pixelState().takeStatuses(model.statusQImage());
    // The preview record holds both the statuses and the blend settings. Both are taken after the
    // last change to them, so they still match when the cut-out starts.
    membrane->pixelState().storeBlendSettings(membrane->blending().toVariant());

    // The arguments hold addresses of records the command built. Keeping the call open keeps the
    // command from finishing while they are read.
    fake.hold("SvGenerateMask");
    thread.submit(new SvCmdGenerateMask(&model));
    ASSERT_TRUE(fake.waitUntilHeld());
    EXPECT_EQ(SvCmdGenerateMask::lastCutoutChangeCount(), -1) << "while it runs";
    const QVariantList a = fake.calls("SvGenerateMask")[0].arguments;
    EXPECT_EQ(a.at(0).value<quintptr>(), 0u) << "whole image";
    EXPECT_EQ(a.at(1).value<quintptr>(), word(main));
    ASSERT_EQ(a.at(14).toUInt(), 1u);
    const auto* line = reinterpret_cast<const SvForcedEdgeLine*>(a.at(13).value<quintptr>());
    ASSERT_EQ(line->count, 2u);
    // Two points are four floats, x and y in turn.
    EXPECT_EQ(std::vector<float>(line->points, line->points + 4), std::vector<float>({5, 5, 10, 6}));
    EXPECT_FLOAT_EQ(line->width, 3.0f);
    ASSERT_EQ(a.at(18).toUInt(), 2u);
    // The blends come in the order in which the Patches were added: the membrane one first, then
    // the one with choices.
    const auto* blends = reinterpret_cast<const SvPatchBlend*>(a.at(17).value<quintptr>());
    EXPECT_EQ(blends[0].mask.x, 2);
    EXPECT_EQ(blends[0].mask.width, 6);
    EXPECT_NE(blends[0].mask.data, nullptr);
    EXPECT_EQ(blends[0].blendType, 3);
    EXPECT_FLOAT_EQ(blends[0].firstFraction, 0.3f);
    EXPECT_FLOAT_EQ(blends[0].blendRatio, 0.0f);
    EXPECT_EQ(blends[1].blendType, 1);
    EXPECT_FLOAT_EQ(blends[1].firstFraction, 0.1f);
    EXPECT_FLOAT_EQ(blends[1].secondFraction, 0.9f);
    EXPECT_EQ(blends[1].foregroundOverrideCount, 1u);
    EXPECT_EQ(std::vector<int>(blends[1].foregroundOverride, blends[1].foregroundOverride + 3),
              std::vector<int>({30, 20, 10})) << "blue, green, red";
    // The second Patch has no recorded preview, so it is not marked as previewed.
    EXPECT_EQ(blends[1].isPreviewed, 0);
    // Read while the call is still held, so the bit is in the status before the engine finishes
    // its work.
    EXPECT_EQ(statusByte(3, 3), SvPixelStatus::Keep | SvPixelStatus::Previewed);
    EXPECT_EQ(statusByte(25, 5), SvPixelStatus::Delete) << "no preview recorded";
    EXPECT_EQ(statusByte(12, 12), SvPixelStatus::Keep) << "outside every Patch";
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    // The count is taken over only once the cut-out has finished; a later edit would make the two
    // numbers differ.
    EXPECT_EQ(SvCmdGenerateMask::lastCutoutChangeCount(), thread.changeCount());

    fake.scriptResults("SvGenerateMask", {SvResult::Cancelled});
    run(new SvCmdGenerateMask(&model));
    EXPECT_EQ(SvCmdGenerateMask::lastCutoutChangeCount(), -1) << "a cancelled cut-out";
    // The working copy is a local of this test and the model outlives it, so it is detached before
    // it is destroyed.
    model.setImages(&source, nullptr);
}

TEST_F(EditingCommandsTest, EdgeFindingUsesTheAppliedValuesAndFallsBackAfterAFailure)
{
    EDOs& options = model.segmentation()->options();
    // The four values differ from one another, so a mix-up of sensitivity, width and contrast
    // would show in the arguments checked below.
    options.sensitivity.current = 100;
    options.width.current = 7;
    options.contrast.current = 2;
    options.texture.current = 0;
    // Saving before the analysis makes these the values to fall back on.
    options.saveAll(); // saved: the initial values
    QSignalSpy smeg(&model, &KwModel::smegChanged);
    model.segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const auto parameters = fake.calls("SvSetEdgeDetectionParameters");
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].arguments.at(0).value<quintptr>(), word(main));
    // The sensitivity reaches the engine as a fraction, 100 becoming 1.0, while the width and the
    // contrast are passed on as they are.
    EXPECT_FLOAT_EQ(parameters[0].arguments.at(1).toFloat(), 1.0f);
    EXPECT_EQ(parameters[0].arguments.at(2).toInt(), 7);
    EXPECT_EQ(parameters[0].arguments.at(3).toInt(), 2);
    EXPECT_EQ(fake.calls("SvAnalyseImage").size(), 1u);
    EXPECT_EQ(options.sensitivity.applied, 100);

    smeg.clear();
    // The save comes before the edit to 20, so the 100 just applied is what a failed analysis
    // returns to.
    options.saveAll();
    options.sensitivity.current = 20;
    fake.scriptResults("SvAnalyseImage", {SvResult::Cancelled});
    model.segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(options.sensitivity.applied, 100) << "the saved value is applied again";
    EXPECT_EQ(options.sensitivity.current, 20) << "the edit stays shown";
    // The spy was cleared before this second run, so a further signal from the fallback would make
    // the count 2.
    EXPECT_EQ(smeg.count(), 1) << "only analyseImage's own";
}

// addPatch has already given the Patch a sub-session that shares the image's analysis. Analysing
// it separately begins another one under the main session, kept apart as the analysis session.
TEST_F(EditingCommandsTest, PatchAnalysedSeparatelyGetsItsOwnSubSession)
{
    KwRegion* patch = addPatch({4, 4, 8, 8});
    patch->segmentation().setChecked(true);
    patch->segmentation().analyseImage();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const auto begun = fake.calls("SvBeginSubSession");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].arguments.at(0).value<quintptr>(), word(main));
    EXPECT_EQ(begun[0].arguments.last().toInt(), 1) << "separate";
    SvSession* analysis = patch->segmentation().analysisSession();
    ASSERT_NE(analysis, nullptr);
    EXPECT_NE(analysis, patch->segmentation().session());
    // The analysis runs on the new session, not on the image's or on the one used for the Patch's
    // edits.
    EXPECT_EQ(fake.calls("SvAnalyseImage")[0].arguments.at(0).value<quintptr>(), word(analysis));
}

} // namespace

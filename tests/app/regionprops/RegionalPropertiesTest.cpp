// The Patch Properties window: its pages and visibility following the active Patch, the
// protection box both ways, and "Analyze Patch Separately" (fake engine); protection marks
// in the status image (real engine).

#include "tools/ToolsFixture.h"

#include "model/KwStatusArray.h"
#include "model/SvCmdAnalyseImage.h"
#include "model/BlendingStuff.h"
#include "shell/CommonBlendOptsWidget.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/RegionBlendOptsWidget.h"
#include "shell/RegionalProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

using toolstest::ToolsFixture;

// Both Patches are built on the fixture's model and given masks of different size and place, but
// neither is active until a test calls setActiveRegion. The tests can therefore look at the window
// before any activation.
class PatchProperties : public ToolsFixture {
protected:
    PatchProperties()
    {
        patch->setMask(statusBlock(6, 4, 1, {5, 7}));
        other->setMask(statusBlock(3, 3, 1, {20, 20}));
    }
    ~PatchProperties() override
    {
        // The Patches are members, so they outlive this body. Clearing the active Patch here, then
        // waiting, means the model no longer points at one of them, and the thread has had time to
        // finish its work, before they are destroyed.
        model.setActiveRegion(nullptr, KwModel::Permanent);
        waitForIdle(thread);
    }

    // Declared before the Patches, so it is destroyed after them; keep that in mind when changing
    // the order of these members.
    RegionalProperties window{nullptr, nullptr, QStringLiteral("F9")};
    std::unique_ptr<KwRegion> patch = std::make_unique<KwRegion>(&model);
    std::unique_ptr<KwRegion> other = std::make_unique<KwRegion>(&model);

    /// The user ticks or unticks the group box's title check box.
    void tickSeparately(bool on)
    {
        // On a QGroupBox, setChecked emits toggled but not clicked, which Qt keeps for real user
        // action. The clicked signal is therefore emitted by hand, after the state is set, as a
        // mouse click would do it.
        window.separateBox()->setChecked(on);
        emit window.separateBox()->clicked(on);
    }
};

TEST_F(PatchProperties, PagesAndVisibilityFollowTheActivePatch)
{
    window.viewTabChangedSlot(2); // the Workspace tab, where the window is offered
    ASSERT_TRUE(window.toggleAction()->isEnabled());
    struct Step {
        const char* name;
        KwRegion* region;
        KwModel::Permanence permanence;
        int page;
        bool wanted;
    };
    // The steps run in order and each starts from the state the one before left. The second and
    // the last both pass a null region and land on page 0; only the permanence differs, and it
    // alone decides whether the window stays wanted.
    const Step steps[] = {
        {"a permanent activation shows the Patch page and the window", patch.get(), KwModel::Permanent, 1, true},
        {"set aside for a stroke: the page follows, the window stays", nullptr, KwModel::SetAside, 0, true},
        {"restored after the stroke", patch.get(), KwModel::Restored, 1, true},
        {"no Patch: not wanted", nullptr, KwModel::Permanent, 0, false},
    };
    EXPECT_EQ(window.pages()->currentIndex(), 0);
    // indexOf gives -1 when the text is absent, so this checks that the first label found on page
    // 0 contains the words.
    EXPECT_NE(window.pages()->widget(0)->findChild<QLabel*>()->text().indexOf("No Active Patch"), -1);
    EXPECT_FALSE(window.wantedVisible());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        model.setActiveRegion(s.region, s.permanence);
        EXPECT_EQ(window.pages()->currentIndex(), s.page);
        EXPECT_EQ(window.wantedVisible(), s.wanted);
    }

    // Closed by the user: later Patches keep it hidden until it is shown again.
    model.setActiveRegion(patch.get(), KwModel::Permanent);
    // Closing only tells something if the window was showing, so the test stops here if it was
    // not.
    ASSERT_TRUE(window.isVisible());
    window.close();
    model.setActiveRegion(other.get(), KwModel::Permanent);
    EXPECT_FALSE(window.wantedVisible());
    // The page still follows the active Patch while the window is kept hidden, so it is up to date
    // when the user shows it again.
    EXPECT_EQ(window.pages()->currentIndex(), 1);
    window.userShow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.closedByUser());

    // Only the Workspace tab offers it.
    for (const auto& [tab, offered] : {std::pair{1, false}, {4, false}, {2, true}}) {
        // The window is visible on tab 2 when the loop begins. Tabs 1 and 4 hide it, and the
        // return to tab 2 brings it back without userShow, so being hidden by a tab change does
        // not count as being closed by the user.
        window.viewTabChangedSlot(tab);
        EXPECT_EQ(window.toggleAction()->isEnabled(), offered) << tab;
        EXPECT_EQ(window.isVisible(), offered) << tab;
    }
}

TEST_F(PatchProperties, TheProtectBoxActsOnAndFollowsTheActivePatchOnly)
{
    model.setActiveRegion(patch.get(), KwModel::Permanent);
    ASSERT_FALSE(window.protectBox()->isChecked());
    // click() toggles the box and emits clicked like a real press, so nothing has to be emitted by
    // hand here.
    window.protectBox()->click();
    EXPECT_TRUE(patch->isProtected());
    EXPECT_FALSE(other->isProtected());
    window.protectBox()->click();
    EXPECT_FALSE(patch->isProtected());

    // Changes made elsewhere: the active Patch's show, another Patch's do not.
    other->setProtected(true);
    // The box is unticked because the active Patch is unprotected, although the other one has just
    // become protected. A box that listened to every Patch would fail here.
    EXPECT_FALSE(window.protectBox()->isChecked());
    patch->setProtected(true);
    EXPECT_TRUE(window.protectBox()->isChecked());
    patch->setProtected(false);
    other->setProtected(false);
    ASSERT_TRUE(waitForIdle(thread));
}

TEST_F(PatchProperties, AnalyzingSeparatelyRunsOneAnalysisOfThePatchAndUntickingNone)
{
    model.setActiveRegion(patch.get(), KwModel::Permanent);
    // The fake session has the same 6 by 4 size as the Patch's mask.
    patch->segmentation().setSession(fake.makeSession(6, 4));
    ASSERT_FALSE(window.separateBox()->isChecked());
    QSignalSpy smeg(&model, &KwModel::smegChanged);
    QSignalSpy own(&model, &KwModel::ownSmegStatusChanged);
    // Only the number of entries is read, so a null is pushed for each analysis command the thread
    // starts; commands of other types fail the cast and are not counted.
    std::vector<SegmentationStuff*> analysed;
    QObject::connect(&thread, &SorvaneThread::commandStarted, [&](SorvaneCommand* command) {
        if (dynamic_cast<SvCmdAnalyseImage*>(command))
            analysed.push_back(nullptr);
    });
    EdgeDetectionOptions& panel = *window.edgePanel();
    // The slider moves before the box is ticked, so the value is only current at this point. The
    // check of applied after the tick then shows that ticking took over the 66.
    panel.sensitivitySlider()->setValue(66);
    EXPECT_EQ(patch->segmentation().options().sensitivity.current, 66) << "the panel edits the Patch's values";
    EXPECT_NE(model.segmentation()->options().sensitivity.current, 66);

    tickSeparately(true);
    EXPECT_TRUE(patch->segmentation().isChecked());
    EXPECT_EQ(patch->segmentation().options().sensitivity.applied, 66) << "analysed with the shown values";
    // Both signals are counted before any wait, so they must have been emitted by the time the
    // tick returns. The count of analyses needs the wait, as it grows when the thread starts a
    // command.
    EXPECT_EQ(smeg.count(), 1);
    ASSERT_EQ(own.count(), 1);
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(analysed.size(), 1u);
    EXPECT_EQ(own.first().at(0).value<KwRegion*>(), patch.get());

    // The spies start again from zero but analysed keeps its one entry, so a size that is still 1
    // after the wait means that unticking started no second analysis.
    smeg.clear();
    own.clear();
    tickSeparately(false);
    EXPECT_FALSE(patch->segmentation().isChecked());
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(analysed.size(), 1u) << "unticking analyses nothing";
    EXPECT_EQ(smeg.count(), 1);
    EXPECT_EQ(own.count(), 1);
}

TEST_F(PatchProperties, TheBlendingPageShowsAndEditsTheActivePatchsSettings)
{
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->tabText(1), QStringLiteral("Edge Blending"));
    CommonBlendOptsWidget& blend = *window.blendPanel();
    RegionBlendOptsWidget& complex = *window.complexBlendPanel();
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(&blend));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(&complex));
    EXPECT_FALSE(blend.isImageWide());

    // Two Patches with settings of their own: each shows when it becomes active.
    BlendingStuff& first = patch->blending();
    first.autoBlueWidthF_ = 0.0f; // None
    first.blendRatioF_ = 1.0f;    // 5:0
    first.isMembrane_ = true;
    // The page shows the stored float in slider steps, so 20 steps must read back as 20. The
    // second Patch keeps the defaults for these two fields, false and 0.5, which appear as an
    // unticked group and 50.
    first.membrane1F_ = 20 * RegionBlendOptsWidget::kStep;
    BlendingStuff& second = other->blending();
    second.autoBlueWidthF_ = 1.5f; // Thick
    second.blendRatioF_ = 0.0f;    // 0:5
    struct Shown {
        KwRegion* region;
        QString width;
        int ratio;
        bool edgeBlending;
        int smoothness;
    };
    // The first Patch is shown twice, with the other in between, so a page that wrote its old
    // values into the newly active Patch would fail on the last round. The ratio slider runs
    // against the stored value over 8 steps: 1.0 shows as 0 and 0.0 as 8.
    for (const Shown& s : {Shown{patch.get(), "None", 0, true, 20}, Shown{other.get(), "Thick", 8, false, 50},
             Shown{patch.get(), "None", 0, true, 20}}) {
        model.setActiveRegion(s.region, KwModel::Permanent);
        EXPECT_EQ(blend.widthBox()->currentText(), s.width);
        EXPECT_EQ(blend.ratioSlider()->value(), s.ratio);
        EXPECT_EQ(complex.edgeGroup()->isChecked(), s.edgeBlending);
        EXPECT_EQ(complex.smoothnessSlider()->value(), s.smoothness);
        // isEnabledTo looks only at the widgets between the group and the panel, so a disabled
        // ancestor further up cannot change the result.
        EXPECT_EQ(blend.ratioGroup()->isEnabledTo(&blend), !s.edgeBlending) << "complex blending replaces the ratio";
    }

    // Changes go to the active Patch only.
    model.setActiveRegion(other.get(), KwModel::Permanent);
    // A copy, not a reference, so that the image's own settings can be compared with what they
    // were before the edits below.
    const BlendingStuff image = *model.blending();
    blend.widthBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted here. The sliders need no such help, since setValue emits valueChanged itself.
    emit blend.widthBox()->activated(1);
    blend.ratioSlider()->setValue(4);
    complex.edgeGroup()->setChecked(true);
    emit complex.edgeGroup()->clicked(true);
    complex.smoothnessSlider()->setValue(70);
    EXPECT_FLOAT_EQ(second.autoBlueWidthF_, 0.15f);
    EXPECT_FLOAT_EQ(second.blendRatioF_, 0.5f);
    EXPECT_TRUE(second.isMembrane_);
    EXPECT_FLOAT_EQ(second.membrane1F_, 70 * RegionBlendOptsWidget::kStep);
    EXPECT_FALSE(blend.ratioGroup()->isEnabledTo(&blend));
    EXPECT_FLOAT_EQ(first.autoBlueWidthF_, 0.0f);
    EXPECT_FLOAT_EQ(first.membrane1F_, 20 * RegionBlendOptsWidget::kStep);
    EXPECT_FLOAT_EQ(model.blending()->autoBlueWidthF_, image.autoBlueWidthF_);
    EXPECT_FLOAT_EQ(model.blending()->blendRatioF_, image.blendRatioF_);
    EXPECT_FALSE(model.blending()->isMembrane_);

    // A Patch that tracks the image's ratio follows it on the page.
    other->addToModel(); // the image's ratio reaches the model's Patches
    second.isPatchBlendRatioTrackingImage_ = true;
    // Emitting the signal directly delivers a ratio of 0.25, which on the reversed 8-step slider
    // is 8 * (1 - 0.25) = 6.
    emit model.imageBlendRatioChanged(0.25f);
    EXPECT_EQ(blend.ratioSlider()->value(), 6);
    EXPECT_TRUE(blend.useImageBox()->isChecked());
}

} // namespace

namespace {

class PatchPropertiesEngine : public ::testing::Test {
protected:
    // This body runs after the model and thread are built but before a test creates its window, so
    // the window finds no settings stored by an earlier test.
    PatchPropertiesEngine() { QSettings().clear(); }
    ~PatchPropertiesEngine() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    /// Status bytes under the Patch's mask (workspace pixels) with and without bit 32.
    std::pair<int, int> protectedUnderMask(const KwRegion& patch) const
    {
        // Mask coordinates start at 0 and are shifted by the mask's offset to reach the status
        // image: with offset (20, 12), mask pixel (0, 0) reads status pixel (20, 12). Nothing is
        // clipped, so the mask must lie wholly inside the image.
        const QImage& mask = patch.mask();
        const QImage& status = model.statusQImage();
        int with = 0, without = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (mask.constScanLine(y)[x])
                    (status.constScanLine(y + mask.offset().y())[x + mask.offset().x()] & 32 ? with : without)++;
        // The two counts add up to the number of non-zero mask pixels, so a pair such as {80, 0}
        // also shows that no pixel was left out.
        return {with, without};
    }

    KwModel model;
    SorvaneThread thread;
};

TEST_F(PatchPropertiesEngine, TheProtectBoxMarksAndClearsThePatchsPixels)
{
    RegionalProperties window(nullptr, nullptr, QStringLiteral("F9"));
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(rampImage(64, 48))));
    ASSERT_TRUE(waitForIdle(thread));
    auto* patch = new KwRegion(&model);
    // The block covers x 20 to 29 and y 12 to 19, well inside the 64 by 48 image.
    patch->setMask(statusBlock(10, 8, 1, {20, 12}));
    patch->addToModel();
    // The Patch becomes active through its own sub-session here, not through setActiveRegion; the
    // assertions below confirm that the model and the window both followed.
    patch->beginSubSession();
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.activeRegion(), patch);
    ASSERT_EQ(window.pages()->currentIndex(), 1);
    // 10 * 8 = 80 pixels under the mask, none protected yet.
    EXPECT_EQ(protectedUnderMask(*patch), (std::pair{0, 80}));

    window.protectBox()->click();
    // The marks are read from the status image only once the thread is idle, so a command still
    // running cannot give a half-finished count.
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(protectedUnderMask(*patch), (std::pair{80, 0}));
    EXPECT_EQ(model.statusQImage().constScanLine(5)[5] & 32, 0) << "outside the Patch";
    window.protectBox()->click();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(protectedUnderMask(*patch), (std::pair{0, 80}));
}

} // namespace

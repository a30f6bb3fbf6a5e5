// The edge-finding panel over the fake engine: restored and shown values, the width across
// workspace resolutions, when object edges may be shown, the buttons' enabledness through
// edits, Apply, Revert and Defaults, and the advanced toggle.

#include "tools/ToolsFixture.h"

#include "model/EDOs.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageEdgeFinder.h"
#include "support/PersistentOptions.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QIcon>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <optional>

namespace {

using toolstest::ToolsFixture;

// The order is that of the first four arguments of beginSession, so {40, 4, 1, 1} stands for the
// fixture's session.
struct Values {
    int sensitivity, width, contrast, texture;
    bool operator==(const Values&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the four numbers when a comparison
// fails, instead of raw bytes.
void PrintTo(const Values& v, std::ostream* out)
{
    *out << "{" << v.sensitivity << ", " << v.width << ", " << v.contrast << ", " << v.texture << "}";
}

// Reads the edited values, which can differ from the applied ones until Apply is pressed.
Values current(const EDOs& o)
{
    return {o.sensitivity.current, o.width.current, o.contrast.current, o.texture.current};
}

class EdgeOptions : public ToolsFixture {
protected:
    EdgeOptions()
    {
        // A begun session: its values are the defaults, applied and saved.
        model.segmentation()->options().beginSession(40, 4, 1, 1, true);
    }
    EDOs& options() { return model.segmentation()->options(); }

    // Calling this again is allowed: emplace destroys the former object before it builds the next,
    // so each call starts from fresh preferences.
    void setRestoreFromLastSession(bool on)
    {
        preferences.emplace();
        preferences->persistOptions = on;
    }

    // Stays empty until a test calls setRestoreFromLastSession, then lives until the fixture ends.
    std::optional<PersistentOptions> preferences;
};

// Each row builds a panel over prepared settings, compares the options with every control, then
// destroys the panel and looks at what was stored.
TEST_F(EdgeOptions, StartUpTakesRestoredControlsOnlyWhenRestoringAndStoresThemBackAtTheEnd)
{
    struct Case {
        const char* name;
        bool restore;
        bool persists;
        std::vector<std::pair<const char*, QVariant>> stored;
        Values expected;
        bool writesBack;
    };
    // In the row of stored positions, High set with Medium cleared gives contrast 2, and Coarse
    // set with Medium cleared gives texture 2. The last two rows store 70 for the sensitivity and
    // still expect the session's 40.
    const Case cases[] = {
        {"nothing stored: the controls' defaults", true, true, {}, {10, 8, 1, 1}, true},
        {"stored positions",
            true,
            true,
            {{"EdgeDetectionOptions/NumberofEdges", 70}, {"EdgeDetectionOptions/EdgeWidthThreshold", 12},
                {"EdgeDetectionOptions/EdgeContrast/High", true}, {"EdgeDetectionOptions/EdgeContrast/Medium", false},
                {"EdgeDetectionOptions/Filtering/Medium", false}, {"EdgeDetectionOptions/Filtering/Coarse", true}},
            {70, 12, 2, 2},
            true},
        {"\"Use Defaults\": the session's values shown", false, true, {{"EdgeDetectionOptions/NumberofEdges", 70}},
            {40, 4, 1, 1}, false},
        {"a Patch's panel never restores", true, false, {{"EdgeDetectionOptions/NumberofEdges", 70}}, {40, 4, 1, 1},
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, preferences and session must all be in place before the panel is built,
        // because the values are checked right after its construction.
        QSettings().clear();
        for (const auto& [key, value] : c.stored)
            QSettings().setValue(key, value);
        setRestoreFromLastSession(c.restore);
        // The row before left its own edits in the options, so the session is begun anew for each
        // row.
        options().beginSession(40, 4, 1, 1, true);
        {
            // The panel lives in an inner block so that its destructor has run before the settings
            // are read back.
            EdgeDetectionOptions panel(c.persists);
            EXPECT_EQ(current(options()), c.expected);
            EXPECT_EQ(panel.sensitivitySlider()->value(), c.expected.sensitivity);
            EXPECT_EQ(panel.widthSpinBox()->value(), c.expected.width);
            EXPECT_EQ(panel.contrastButtons()->checkedId(), c.expected.contrast);
            EXPECT_EQ(panel.textureButtons()->checkedId(), c.expected.texture);
            // No row stores or expects 33, so finding it in the settings later proves that this
            // panel wrote it.
            panel.sensitivitySlider()->setValue(33);
        }
        const QVariant written = QSettings().value("EdgeDetectionOptions/NumberofEdges");
        // Validity alone would not do: in the rows that write nothing back, the stored 70 is still
        // there and valid, but it is not 33.
        EXPECT_EQ(written.isValid() && written.toInt() == 33, c.writesBack) << written.toInt();
    }
}

// The shown width is the image pixels divided by the divisor, held within 1 to 32, and the image
// pixels are then recomputed from it. So 100 at 1:2 gives 50, is cut to 32 and kept as 64; 1 at
// 1:2 gives 0, is raised to 1 and kept as 2.
TEST_F(EdgeOptions, TheWidthFollowsTheResolutionThroughItsImagePixels)
{
    struct Step {
        int width;         ///< set first (0: leave)
        // The -1 of the first case is not zero, so it is stored like any other value.
        int inImage;       ///< stored image pixels first (0: leave)
        int from, to;      ///< the divisor change
        int shown;         ///< the width shown after
        int inImageAfter;  ///< the image pixels kept after
    };
    struct Case {
        const char* name;
        // The steps of one case build on each other: the second step of the first case sets
        // nothing and starts from the 2 image pixels the first step left.
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"3 at 1:1 halves to 1, which is 2 image pixels, and comes back as 2",
            {{3, -1, 1, 2, 1, 2}, {0, 0, 2, 1, 2, 2}}},
        {"100 image pixels at 1:2 are clamped to 32", {{5, 100, 1, 2, 32, 64}}},
        {"1 image pixel at 1:2 shows 1, not 0", {{5, 1, 1, 2, 1, 2}}},
    };
    EdgeDetectionOptions panel(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setResolutionDivisor(1);
        for (const Step& step : c.steps) {
            if (step.width)
                panel.widthSlider()->setValue(step.width);
            // This comes after the slider, so the row's image pixels replace whatever the slider's
            // change stored.
            if (step.inImage)
                options().widthInImageCoords = step.inImage;
            model.setResolutionDivisor(step.to);
            // The signal is sent by hand with the row's two divisors, when the model already holds
            // the new one.
            emit model.resolutionChanged(step.from, step.to);
            EXPECT_EQ(panel.widthSpinBox()->value(), step.shown);
            EXPECT_EQ(options().width.current, step.shown);
            EXPECT_EQ(options().widthInImageCoords, step.inImageAfter);
        }
    }
    // The last case leaves the divisor at 2.
    model.setResolutionDivisor(1);
}

TEST_F(EdgeOptions, ObjectEdgesMayBeShownBelowTheHighestSensitivityOnly)
{
    ImageEdgeFinder window(nullptr, nullptr, QStringLiteral("F7"));
    EdgeDetectionOptions& panel = *window.panel();
    // Apply is not pressed in this loop, so the edited value alone decides the answer.
    for (const auto& [sensitivity, allowed] : {std::pair{100, false}, {99, true}, {1, true}}) {
        panel.sensitivitySlider()->setValue(sensitivity);
        EXPECT_EQ(window.showEdgesAllowed(), allowed) << sensitivity;
    }
    removeImage(); // unlinks the set
    // The slider was left at 1, which allowed edges a moment ago, so the refusal comes from the
    // missing image.
    EXPECT_FALSE(window.showEdgesAllowed());
    EXPECT_FALSE(panel.isEnabled());
}

TEST_F(EdgeOptions, ButtonsFollowEditsApplyRevertAndDefaults)
{
    EdgeDetectionOptions panel(false);
    struct Enabled {
        // Expected triples below read in this order: Defaults, Revert, Apply.
        bool defaults, revert, apply;
        bool operator==(const Enabled&) const = default;
    };
    const auto buttons = [&] {
        return Enabled{panel.defaultsButton()->isEnabled(), panel.revertButton()->isEnabled(),
            panel.applyButton()->isEnabled()};
    };
    EXPECT_EQ(buttons(), (Enabled{false, false, true})) << "nothing analysed yet: Apply is on";
    markSegmented(true);
    // No analysis command has run here, only the fake's state has changed, so the buttons are
    // brought up to date by a direct call.
    panel.setEnablednessOfButtons();
    EXPECT_EQ(buttons(), (Enabled{false, false, false})) << "analysed, all values defaults";

    panel.sensitivitySlider()->setValue(60);
    EXPECT_EQ(buttons(), (Enabled{true, true, true}));
    // The count of calls so far lets the later checks look only at what this panel's clicks cause.
    const std::size_t mark = fake.calls().size();
    panel.applyButton()->click();
    EXPECT_EQ(options().sensitivity.applied, 60);
    // Checked before the wait below: the click itself has already moved 60 into the applied value.
    EXPECT_EQ(buttons(), (Enabled{true, false, false})) << "while the analysis waits";
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(since(mark, "SvAnalyseImage").size(), 1u);
    EXPECT_EQ(buttons(), (Enabled{true, false, false})) << "after it";

    panel.contrastButtons()->button(2)->click();
    EXPECT_EQ(options().contrast.current, 2);
    EXPECT_EQ(buttons(), (Enabled{true, true, true}));
    panel.revertButton()->click();
    // Revert takes contrast from 2 back to the applied 1 but keeps the sensitivity at the applied
    // 60, not at the default 40.
    EXPECT_EQ(current(options()), (Values{60, 4, 1, 1}));
    EXPECT_EQ(panel.contrastButtons()->checkedId(), 1);
    EXPECT_EQ(buttons(), (Enabled{true, false, false}));

    panel.defaultsButton()->click();
    EXPECT_EQ(current(options()), (Values{40, 4, 1, 1}));
    EXPECT_EQ(panel.sensitivitySlider()->value(), 40);
    // The shown 40 now equals the default but differs from the applied 60, which is why Defaults
    // goes off while the other two come on.
    EXPECT_EQ(buttons(), (Enabled{false, true, true})) << "Defaults only edits; nothing analysed until Apply";
    EXPECT_EQ(since(mark, "SvAnalyseImage").size(), 1u);

    // Without a segmentation Apply stays on after Apply; Revert needs the analysis flag.
    markSegmented(false);
    panel.applyButton()->click();
    ASSERT_TRUE(waitForIdle(thread));
    // The values are now both the defaults and the applied ones, so Apply is on purely for want of
    // a segmentation.
    EXPECT_EQ(buttons(), (Enabled{false, false, true}));
    model.segmentation()->setChecked(false);
    panel.sensitivitySlider()->setValue(41);
    // 41 differs from the default 40, so Defaults comes on. It differs from the applied 40 too,
    // yet Revert stays off because the set is no longer checked.
    EXPECT_EQ(buttons(), (Enabled{true, false, true}));
}

TEST_F(EdgeOptions, TitlesAndTheAdvancedToggle)
{
    QSettings().clear();
    // Restoring from emptied settings gives the controls' own defaults, hence the 10 % and 8px
    // below rather than the session's 40 and 4.
    setRestoreFromLastSession(true);
    EdgeDetectionOptions panel(true);
    panel.show();
    EXPECT_EQ(panel.sensitivityGroup()->title(), QStringLiteral("Number of Edges:    10 %"));
    EXPECT_EQ(panel.widthSpinBox()->text(), QStringLiteral("8px"));
    EXPECT_TRUE(panel.contrastGroup()->isHidden());
    EXPECT_TRUE(panel.textureGroup()->isHidden());
    EXPECT_EQ(panel.textureGroup()->title(), QStringLiteral("Filter-out Texture"));

    // QIcon has no comparison of its own, so the icons are compared by their rendered pixels.
    const auto iconIs = [&](const char* path) {
        return panel.advancedButton()->icon().pixmap(16).toImage() == QIcon(path).pixmap(16).toImage();
    };
    // If the resource were missing, both sides of iconIs would be null images, which compare
    // equal, and the checks would prove nothing.
    ASSERT_FALSE(QIcon(":images/2arrow-show-icon-16x16.png").pixmap(16).isNull());
    EXPECT_TRUE(iconIs(":images/2arrow-show-icon-16x16.png"));
    panel.advancedButton()->click();
    EXPECT_FALSE(panel.contrastGroup()->isHidden());
    EXPECT_FALSE(panel.textureGroup()->isHidden());
    EXPECT_EQ(panel.advancedButton()->toolTip(), QStringLiteral("Hide the advanced options"));
    EXPECT_TRUE(iconIs(":images/2arrow-hide-icon-16x16.png"));
    panel.advancedButton()->click();
    EXPECT_TRUE(panel.contrastGroup()->isHidden());
    EXPECT_EQ(panel.advancedButton()->toolTip(), QStringLiteral("Show the advanced options"));
    EXPECT_TRUE(iconIs(":images/2arrow-show-icon-16x16.png"));
}

TEST_F(EdgeOptions, ANewSessionIsAnalysedWithTheShownValuesByEveryPanel)
{
    EdgeDetectionOptions first(false);
    EdgeDetectionOptions second(false);
    // Written straight into the options, so the sliders take 77 only when the session signal
    // reaches the panels.
    options().sensitivity.current = 77;
    QSignalSpy begun(&model, &KwModel::imageAnalysisHasBegun);
    QSignalSpy cancelling(&thread, &SorvaneThread::commandCancelling);
    QSignalSpy discarded(&thread, &SorvaneThread::commandDiscarded);
    emit model.sessionHasBegun();
    EXPECT_EQ(first.sensitivitySlider()->value(), 77);
    EXPECT_EQ(second.sensitivitySlider()->value(), 77);
    EXPECT_EQ(options().sensitivity.applied, 77);
    EXPECT_EQ(begun.count(), 2) << "each panel asks";
    // The first request may still be queued or already be running when the second arrives. It is
    // then discarded or cancelled, so the test checks the sum of both signals.
    EXPECT_EQ(cancelling.count() + discarded.count(), 1) << "the second request replaces the first";
    ASSERT_TRUE(waitForIdle(thread));
}

TEST_F(EdgeOptions, TheImagePanelStandsAsideForAPatchAnalysedSeparately)
{
    EdgeDetectionOptions panel(false);
    KwRegion patch(&model);
    emit model.activeRegionChanged(&patch, KwModel::Permanent);
    // The Patch still shares the image's analysis here, so making it active changes nothing for
    // the panel.
    EXPECT_TRUE(panel.isEnabled());
    patch.segmentation().setChecked(true);
    // The signal is sent by hand after the flag is set, while the Patch is the active region.
    emit model.ownSmegStatusChanged(&patch);
    EXPECT_FALSE(panel.isEnabled());
    emit model.activeRegionChanged(nullptr, KwModel::Permanent);
    EXPECT_TRUE(panel.isEnabled());

    // A panel linked to the Patch's settings is left alone.
    panel.link(&patch.segmentation());
    // The Patch is still checked, and the same signal would disable a panel linked to the image's
    // settings.
    emit model.activeRegionChanged(&patch, KwModel::Permanent);
    EXPECT_TRUE(panel.isEnabled());
}

} // namespace

// The blending panels over a document without engine: what the Intelligent Blending and
// blend mask width controls show and store, tracking of the image's ratio by Patches, and
// the complex methods of the Patch panel with their speed warning.

#include "settings/SettingsTestSupport.h"
#include "support/AppTestSupport.h"

#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/TsSourceImage.h"
#include "model/BlendingStuff.h"
#include "shell/CommonBlendOptsWidget.h"
#include "support/PersistentOptions.h"
#include "shell/RegionBlendOptsWidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Checks how the blend panels and the BlendingStuff records of the image and its Patches keep each
// other up to date. Loading a panel snaps the record's values to what its controls can show and
// writes them back; moving a control writes to the record and, for the image's ratio, signals the
// model so that tracking Patches follow. Stored settings matter only while PersistentOptions asks
// for them, so tests set that option and the model's values before they build a panel.
// ComplexBlending adds a scripted prompter that answers the message boxes.
class BlendPanels : public ::testing::Test {
protected:
    BlendPanels() { QSettings().clear(); }

    /// A Patch of the document (no shape: its blend settings are all that matter here).
    KwRegion* addPatch(bool tracking)
    {
        patches.push_back(std::make_unique<KwRegion>(&model));
        KwRegion* patch = patches.back().get();
        patch->addToModel();
        patch->blending().isPatchBlendRatioTrackingImage_ = tracking;
        return patch;
    }

    KwModel model;
    TsSourceImage source{rampImage(8, 8)};
    // Owns the Patches. Declared after the model, so they are destroyed while it still exists.
    std::vector<std::unique_ptr<KwRegion>> patches;
};

TEST_F(BlendPanels, TheImagePanelShowsSnapsAndRestoresTheSettings)
{
    struct Case {
        const char* what;
        float width;
        float ratio;
        bool restore;
        // Written to the settings before the panel is built; empty leaves the key absent, which is
        // a different case from a text that the box doesn't know.
        std::optional<QString> storedText;
        QString shownText;
        float widthAfter;
        int position;
        float ratioAfter;
    };
    // The slider has eight steps and runs against the ratio: ratio = 1 - position / 8. A ratio of
    // 0.2 gives 6.4, which becomes position 6 and is written back as 0.25; -7 is held at position
    // 8, ratio 0. Widths go to the nearest entry: 0.5 is 0.25 away from Medium (0.75) but 0.35
    // from Thin (0.15).
    const Case cases[] = {
        {"0.5 is nearest Medium", 0.5f, 0.2f, false, {}, "Medium", 0.75f, 6, 0.25f},
        {"0.4 is nearest Thin", 0.4f, 0.2f, false, {}, "Thin", 0.15f, 6, 0.25f},
        {"defaults shown when not restoring", 0.75f, 0.2f, false, {}, "Medium", 0.75f, 6, 0.25f},
        {"restoring without settings writes the widgets' defaults", 0.75f, 0.2f, true, {}, "Thin", 0.15f, 0, 1.0f},
        {"an unknown stored text leaves the first entry", 0.75f, 0.2f, true, "Bogus", "None", 0.0f, 0, 1.0f},
        {"a ratio outside 0..1 stays on the slider", 0.75f, -7.0f, false, {}, "Medium", 0.75f, 8, 0.0f},
    };
    for (const Case& c : cases) {
        // Clears what the panel of the previous case may have stored.
        QSettings().clear();
        if (c.storedText)
            QSettings().setValue("BlendingOptions/BlendMaskWidth", *c.storedText);
        PersistentOptions options;
        options.persistOptions = c.restore;
        model.blending()->autoBlueWidthF_ = c.width;
        model.blending()->blendRatioF_ = c.ratio;
        CommonBlendOptsWidget panel(true, true);
        EXPECT_EQ(panel.widthBox()->currentText(), c.shownText) << c.what;
        EXPECT_EQ(panel.widthBox()->count(), 4) << c.what;
        EXPECT_FLOAT_EQ(model.blending()->autoBlueWidthF_, c.widthAfter) << c.what;
        EXPECT_EQ(panel.ratioSlider()->value(), c.position) << c.what;
        EXPECT_FLOAT_EQ(model.blending()->blendRatioF_, c.ratioAfter) << c.what;
    }
}

TEST_F(BlendPanels, TheRatioTitleAndTheWidthSettingsKeysFollowTheControls)
{
    PersistentOptions options;
    options.persistOptions = true;
    {
        CommonBlendOptsWidget panel(true, true);
        model.blending()->blendRatioF_ = 0.2f; // the panel stored the restored 1 when built
        panel.loadFrom(model.blending());     // 0.2: position 6
        // The title gives the two shares of the blend: 0.25 to 0.75 is 1:3.
        EXPECT_EQ(panel.ratioGroup()->title(), "Intelligent Blending:    1:3");
        QSignalSpy spread(&model, &KwModel::imageBlendRatioChanged);
        panel.ratioSlider()->setValue(2);
        EXPECT_FLOAT_EQ(model.blending()->blendRatioF_, 0.75f);
        ASSERT_EQ(spread.size(), 1);
        EXPECT_FLOAT_EQ(spread.first().first().toFloat(), 0.75f);
        panel.widthBox()->setCurrentIndex(3);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
        // has to emit it for the panel to take the width.
        emit panel.widthBox()->activated(3);
        EXPECT_FLOAT_EQ(model.blending()->autoBlueWidthF_, 1.5f);
        panel.setAutoBlueWidthToMid();
        EXPECT_FLOAT_EQ(model.blending()->autoBlueWidthF_, 0.75f);
        EXPECT_EQ(panel.widthBox()->currentText(), "Thick"); // the box is not changed
    }
    // The text stored is the box's, even though the model's width was set back to 0.75 afterwards.
    // For the ratio it is the slider's position that is stored, not the fraction.
    EXPECT_EQ(QSettings().value("BlendingOptions/BlendMaskWidth").toString(), "Thick");
    EXPECT_EQ(QSettings().value("BlendingOptions/IntelligentBlending").toInt(), 2);

    options.persistOptions = false; // turned off during the run: nothing is written back
    {
        CommonBlendOptsWidget panel(true, true);
        // Moves to another position than the stored 2, so that a write would show.
        panel.ratioSlider()->setValue(7);
    }
    EXPECT_EQ(QSettings().value("BlendingOptions/IntelligentBlending").toInt(), 2);
}

TEST_F(BlendPanels, TheImageSliderMovesTrackingPatchesAndThePatchSliderEndsTheTracking)
{
    KwRegion* tracking = addPatch(true);
    KwRegion* own = addPatch(false);
    own->blending().blendRatioF_ = 0.5f;
    // Makes this Patch the one whose settings the Patch panel changes.
    model.setActiveRegion(tracking, KwModel::Permanent);
    CommonBlendOptsWidget imagePanel(false, true);
    CommonBlendOptsWidget patchPanel(false, false);
    // As Patch Properties connects them.
    QObject::connect(&model, SIGNAL(imageBlendRatioChanged(float)), &patchPanel, SLOT(imageBlendRatioChangedSlot(float)));
    patchPanel.loadFrom(&tracking->blending());
    ASSERT_TRUE(patchPanel.useImageBox()->isChecked());

    // Position 2 is 1 - 2/8 = 0.75. The tracking Patch takes it over, and the Patch panel's slider
    // follows through the signal. That programmed move must not count as the user's, so the check
    // box stays on.
    imagePanel.ratioSlider()->setValue(2);
    EXPECT_FLOAT_EQ(tracking->blending().blendRatioF_, 0.75f);
    EXPECT_FLOAT_EQ(own->blending().blendRatioF_, 0.5f);
    EXPECT_EQ(patchPanel.ratioSlider()->value(), 2);
    EXPECT_TRUE(patchPanel.useImageBox()->isChecked());

    // Moved on the Patch's own panel, the slider unchecks the box and sets only this Patch, to 1 -
    // 5/8 = 0.375; the image keeps 0.75.
    patchPanel.ratioSlider()->setValue(5);
    EXPECT_FALSE(patchPanel.useImageBox()->isChecked());
    EXPECT_FLOAT_EQ(tracking->blending().blendRatioF_, 0.375f);
    EXPECT_FLOAT_EQ(model.blending()->blendRatioF_, 0.75f);
}

TEST_F(BlendPanels, PanelsAreEnabledOnlyWhileThereIsAnImage)
{
    CommonBlendOptsWidget panel(true, true);
    EXPECT_FALSE(panel.isEnabled());
    // Emitting the signal is enough; the panel reacts to the pointer it carries, and null disables
    // it again.
    emit model.tellImageChanged(&source);
    EXPECT_TRUE(panel.isEnabled());
    emit model.tellImageChanged(nullptr);
    EXPECT_FALSE(panel.isEnabled());
}

class ComplexBlending : public BlendPanels {
protected:
    // The layout is built before any test touches the sliders, labels and groups.
    ComplexBlending() { panel.buildLayout(); }

    // Calls the slot by name through Qt's meta-object system, as a click on the group would,
    // without needing the widget itself. The name has to match a slot that takes one bool.
    void click(const char* slot, bool on) { QMetaObject::invokeMethod(&panel, slot, Q_ARG(bool, on)); }

    // Declared before the panel, so it is in place before the panel is built and outlives it.
    settingstest::ScriptedPrompter prompter;
    RegionBlendOptsWidget panel;
};

TEST_F(ComplexBlending, StoredFractionsShowOnTheOneInNinetyNineGrid)
{
    BlendingStuff& image = *model.blending();
    // On a scale of 0 to 99, 0.5 falls on 49.5 and is shown as 50. Loading writes the snapped
    // value, about 0.505, back to the record. Labels count from 1, so positions 0, 50 and 99 read
    // 1, 51 and 100.
    image.choices1F_ = 0.5f;
    image.choices2F_ = 0.0f;
    image.membrane1F_ = 1.0f;
    panel.loadFrom(&image);
    EXPECT_EQ(panel.keepPaletteSlider()->value(), 50);
    EXPECT_EQ(panel.keepPaletteLabel()->text(), "Keep Mask Color Palette Size:    51");
    EXPECT_FLOAT_EQ(image.choices1F_, 50 * RegionBlendOptsWidget::kStep);
    EXPECT_EQ(panel.deletePaletteLabel()->text(), "Delete Mask Color Palette Size:    1");
    EXPECT_EQ(panel.smoothnessSlider()->value(), 99);
    EXPECT_EQ(panel.smoothnessLabel()->text(), "Edge Smoothness:    100");
}

TEST_F(ComplexBlending, EdgeAndHairExcludeEachOtherAndSwitchStandardBlending)
{
    KwRegion* patch = addPatch(false);
    model.setActiveRegion(patch, KwModel::Permanent);
    BlendingStuff& stuff = patch->blending();
    stuff.isChoices_ = true;
    panel.loadFrom(&stuff);
    ASSERT_TRUE(panel.hairGroup()->isChecked());
    QSignalSpy standard(&panel, &RegionBlendOptsWidget::enableStandardBlending);

    // Switching one method on clears the other's flag and group, sets both the fg and bg flags,
    // and tells the standard blending controls once to go off. Switching it off clears the flags
    // and turns those controls on again.
    click("membraneClickedSlot", true);
    EXPECT_TRUE(stuff.isMembrane_);
    EXPECT_FALSE(stuff.isChoices_);
    EXPECT_FALSE(panel.hairGroup()->isChecked());
    EXPECT_TRUE(stuff.fgChecked_ && stuff.bgChecked_);
    ASSERT_EQ(standard.size(), 1);
    EXPECT_FALSE(standard.last().first().toBool());

    click("membraneClickedSlot", false);
    EXPECT_FALSE(stuff.isMembrane_);
    EXPECT_FALSE(stuff.fgChecked_ || stuff.bgChecked_);
    EXPECT_TRUE(standard.last().first().toBool());
    EXPECT_FALSE(model.blending()->isMembrane_); // the Patch's settings, not the image's

    // With no active Patch, the panel's changes go to the image's settings instead.
    model.setActiveRegion(nullptr, KwModel::Permanent);
    panel.smoothnessSlider()->setValue(9);
    EXPECT_FLOAT_EQ(model.blending()->membrane1F_, 9 * RegionBlendOptsWidget::kStep);
}

TEST_F(ComplexBlending, TheSpeedWarningStaysAwayAfterDontTellMeAgain)
{
    const QString key = "BlendingOptions/Complex Hair BlendingSpeedWarning";
    // An answer is the button pressed and the state of the check box. Left unchecked, the key is
    // stored as true and the warning comes again the next time.
    prompter.messageAnswers.push_back({QMessageBox::Ok, false});
    click("choicesClickedSlot", true);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Complex Hair Blending");
    EXPECT_EQ(prompter.messages[0].checkBoxText, "Don't tell me again.");
    EXPECT_TRUE(QSettings().value(key).toBool());
    EXPECT_TRUE(model.blending()->isChoices_);

    prompter.messageAnswers.push_back({QMessageBox::Ok, true});
    click("choicesClickedSlot", true);
    EXPECT_EQ(prompter.messages.size(), 2u);
    // The default of true makes a missing key fail here as well; only a stored false passes.
    EXPECT_FALSE(QSettings().value(key, true).toBool());
    click("choicesClickedSlot", false);
    click("choicesClickedSlot", true); // an unscripted box would fail the test
    EXPECT_EQ(prompter.messages.size(), 2u);
}

} // namespace

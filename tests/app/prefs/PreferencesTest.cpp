/*
 * Checks how the settings dialog and the PersistentOptions object behind it exchange values. The
 * dialog works on the current instance, so a test needs a live options object before it builds
 * one. Switches reach the options only through OK, while colours change at once and are rolled
 * back by Cancel. Destroying the options writes them to the stored settings, which is why several
 * tests reset the pointer before they look there.
 */
#include "settings/SettingsTestSupport.h"

#include "support/PersistentOptions.h"
#include "shell/TsAppPrefsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

namespace preferences_test {

using namespace settingstest;

namespace {

class PreferencesTest : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the options are constructed in the environment it
        // prepares.
        SettingsTest::SetUp();
        options = std::make_unique<PersistentOptions>();
    }
    // Resetting is harmless when a test has already destroyed the options itself.
    void TearDown() override { options.reset(); }

    // Presses OK or Cancel as a user would, then runs the step that follows the modal loop.
    static void press(TsAppPrefsDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        // The click sets the dialog's result without exec() ever running, so the result is handed
        // to applyResult by hand.
        dialog.buttonBox()->button(which)->click();
        dialog.applyResult(dialog.result());
    }

    // The reference belongs to the current options object and must not be used after
    // options.reset().
    KwColor& keep() { return options->colour(PersistentOptions::KeepMask); }

    ScriptedPrompter prompter;
    std::unique_ptr<PersistentOptions> options;
};

TEST_F(PreferencesTest, FirstRunDefaults)
{
    EXPECT_EQ(PersistentOptions::instance(), options.get());
    EXPECT_FALSE(options->persistOptions);
    EXPECT_TRUE(options->useTabletPressure);
    EXPECT_EQ(keep().color(), QColor(0, 255, 0));

    TsAppPrefsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Workspace Settings");
    EXPECT_EQ(dialog.tabs()->tabText(0), "General");
    EXPECT_EQ(dialog.tabs()->tabText(1), "Colors");
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_TRUE(dialog.useDefaultsButton()->isChecked());
    EXPECT_FALSE(dialog.restoreFromLastSessionButton()->isChecked());
    EXPECT_TRUE(dialog.tabletPressureBox()->isChecked());
    // The pen-pressure switch is the General page's one check box.
    const QList<QCheckBox*> boxes = dialog.tabs()->widget(0)->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), dialog.tabletPressureBox());
}

TEST_F(PreferencesTest, OkTakesTheSwitchesAndCancelLeavesThem)
{
    {
        TsAppPrefsDialog dialog;
        // Both switches are moved away from their first-run values, so a Cancel that let either
        // through would show below.
        dialog.restoreFromLastSessionButton()->setChecked(true);
        dialog.tabletPressureBox()->setChecked(false);
        press(dialog, QDialogButtonBox::Cancel);
    }
    EXPECT_FALSE(options->persistOptions);
    EXPECT_TRUE(options->useTabletPressure);
    {
        TsAppPrefsDialog dialog;
        dialog.restoreFromLastSessionButton()->setChecked(true);
        // Checking one radio button has to clear the other.
        EXPECT_FALSE(dialog.useDefaultsButton()->isChecked());
        dialog.tabletPressureBox()->setChecked(false);
        press(dialog, QDialogButtonBox::Ok);
    }
    EXPECT_TRUE(options->persistOptions);
    EXPECT_FALSE(options->useTabletPressure);
    // A new dialog must take its state from the options, not from the widgets of the one before.
    TsAppPrefsDialog dialog;
    EXPECT_TRUE(dialog.restoreFromLastSessionButton()->isChecked());
    EXPECT_FALSE(dialog.tabletPressureBox()->isChecked());
}

TEST_F(PreferencesTest, CancelRestoresAndAnnouncesTheColoursOkKeepsThem)
{
    const QColor chosen(1, 2, 3);
    // The second pass presses Restore Defaults before Cancel, which must still return to the
    // colours the dialog opened with.
    for (bool restoreDefaultsFirst : {false, true}) {
        SCOPED_TRACE(restoreDefaultsFirst);
        // The blend colour tells the two outcomes apart: it opens as (1, 2, 3), whereas the keep
        // colour opens at its default, so going back to either would look the same.
        KwColor& blend = options->colour(PersistentOptions::BlendMask);
        chooseThroughDialog(prompter, blend, chosen);
        blend.commitChangeSlot();   // the colour the dialog opens with
        TsAppPrefsDialog dialog;
        ColourSpy keepSpy(keep());
        ColourSpy blendSpy(blend);
        // The answer is queued before the click, because the click asks the prompter for a colour.
        prompter.colourAnswers.push_back(QColor(7, 7, 7));
        keep().toolButton()->click();
        EXPECT_EQ(keep().color(), QColor(7, 7, 7));   // in use at once
        if (restoreDefaultsFirst)
            dialog.restoreDefaultsButton()->click();
        press(dialog, QDialogButtonBox::Cancel);
        EXPECT_EQ(keep().color(), QColor(0, 255, 0));
        EXPECT_EQ(blend.color(), chosen);
        // The last colour announced counts: listeners that followed the trial colours must end on
        // the restored one.
        EXPECT_EQ(keepSpy.seen.back(), QColor(0, 255, 0));
        EXPECT_EQ(blendSpy.seen.back(), chosen);
    }
    {
        TsAppPrefsDialog dialog;
        chooseThroughDialog(prompter, keep(), QColor(7, 7, 7));
        press(dialog, QDialogButtonBox::Ok);
    }
    EXPECT_EQ(keep().committedColor(), QColor(7, 7, 7));
    // Destroying the options writes the colours. From here keep() has no object to work on, so the
    // check reads the stored settings.
    options.reset();
    EXPECT_EQ(storedSettings()->value("Colors/Keep Mask").value<QColor>(), QColor(7, 7, 7));
}

TEST_F(PreferencesTest, TheLastTabShowsAgain)
{
    // Tab 1 comes first because a first run opens on tab 0 anyway. Going back to 0 then shows that
    // the remembered tab is replaced and not stuck.
    for (int tab : {1, 0}) {
        {
            // This dialog is destroyed at the end of the block, before the next one opens and
            // reads the tab.
            TsAppPrefsDialog dialog;
            dialog.tabs()->setCurrentIndex(tab);
        }
        TsAppPrefsDialog dialog;
        EXPECT_EQ(dialog.tabs()->currentIndex(), tab);
    }
}

TEST_F(PreferencesTest, ColoursFillTheGridTwoARow)
{
    TsAppPrefsDialog dialog;
    QGridLayout* grid = dialog.colorsGrid();
    EXPECT_EQ(grid->rowCount(), 4);
    for (int i = 0; i < PersistentOptions::ColourCount; ++i) {
        SCOPED_TRACE(i);
        KwColor& colour = *options->colours[i];
        const int row = i / 2;
        // Each colour takes two cells, its button and then its label. For i = 5 the row is 2, the
        // button's column 5 % 2 * 2 = 2 and the label's column 3.
        const int column = i % 2 * 2;
        ASSERT_NE(grid->itemAtPosition(row, column), nullptr);
        EXPECT_EQ(grid->itemAtPosition(row, column)->widget(), colour.toolButton());
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, column + 1)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), colour.description());
        EXPECT_EQ(label->toolTip(), colour.description());
    }
    // The seventh colour opens the fourth row.
    EXPECT_EQ(grid->itemAtPosition(3, 0)->widget(),
              options->colour(PersistentOptions::ColorWorkspaceHighlight).toolButton());
    // With seven colours the right half of the last row stays empty.
    EXPECT_EQ(grid->itemAtPosition(3, 2), nullptr);
}

TEST_F(PreferencesTest, ToolButtonsSurviveTheDialog)
{
    // A QPointer turns null when its object is deleted, so it can tell a surviving button from a
    // destroyed one.
    QPointer<QToolButton> button;
    {
        TsAppPrefsDialog dialog;
        button = keep().toolButton();
        EXPECT_NE(button->parent(), nullptr);
    }
    ASSERT_FALSE(button.isNull());
    // Qt deletes children with their parent, so the button must have been detached before the
    // dialog went.
    EXPECT_EQ(button->parent(), nullptr);
    TsAppPrefsDialog dialog;
    // The next dialog takes up the very same button, at the first place in the grid.
    EXPECT_EQ(dialog.colorsGrid()->itemAtPosition(0, 0)->widget(), button.data());
}

TEST_F(PreferencesTest, SwitchesAreWrittenOnlyAtDestruction)
{
    {
        TsAppPrefsDialog dialog;
        dialog.restoreFromLastSessionButton()->setChecked(true);
        dialog.tabletPressureBox()->setChecked(false);
        press(dialog, QDialogButtonBox::Ok);
    }
    // OK has changed the options in memory, but nothing is stored until they are destroyed.
    EXPECT_FALSE(storedSettings()->contains("Preferences/PersistOptions"));
    EXPECT_FALSE(storedSettings()->contains("Preferences/UseTabletPressure"));
    options.reset();
    EXPECT_EQ(PersistentOptions::instance(), nullptr);
    const auto stored = storedSettings();
    EXPECT_TRUE(stored->value("Preferences/PersistOptions").toBool());
    EXPECT_FALSE(stored->value("Preferences/UseTabletPressure").toBool());
    EXPECT_EQ(stored->allKeys().filter("Preferences/"),
        QStringList({"Preferences/PersistOptions", "Preferences/UseTabletPressure"}));

    // A second object starts from what the first one stored, which closes the round trip.
    options = std::make_unique<PersistentOptions>();
    EXPECT_TRUE(options->persistOptions);
    EXPECT_FALSE(options->useTabletPressure);
}

// There is no fixture here, so no options object is created. The assertion comes first because a
// leftover instance would let the dialog build.
TEST(PreferencesDialog, RefusesToBuildWithoutOptions)
{
    ASSERT_EQ(PersistentOptions::instance(), nullptr);
    EXPECT_THROW(TsAppPrefsDialog(), std::logic_error);
}

} // namespace

} // namespace preferences_test

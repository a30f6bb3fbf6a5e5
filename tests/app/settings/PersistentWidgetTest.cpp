/*
 * Checks the widgets that load their value from the settings when built and, if told to persist,
 * write it when destroyed. Tests therefore end a block to force the write, then look at a copy of
 * the INI file or build a second widget on the same key. Widgets used for reading back pass false
 * for persist, so they leave the store alone. The last tests cover the combo box helpers, which an
 * owner needs after replacing the restored item with its own list.
 */
#include "settings/SettingsTestSupport.h"

#include "support/PersistentWidget.h"

#include <memory>

namespace persistent_widget_test {

using namespace settingstest;

namespace {

using PersistentCombo = PersistentWidget<QComboBox, QString>;
using PersistentSlider = PersistentWidget<QSlider, int>;
using PersistentSpin = PersistentWidget<QSpinBox, int>;
using PersistentRadio = PersistentWidget<QRadioButton, bool>;
using PersistentCheck = PersistentWidget<QCheckBox, bool>;

class PersistentWidgetTest : public SettingsTest {};

// Blanks and hyphens go from both the group and the name, while slashes stay as group separators:
// "View-Options" and "Mask - Opacity" give ViewOptions/MaskOpacity.
TEST_F(PersistentWidgetTest, KeyDropsBlanksAndHyphensAndReachesTheStore)
{
    struct Case {
        const char* group;
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"BlendingOptions", "Blend Mask Width", "BlendingOptions/BlendMaskWidth"},
        {"EdgeDetectionOptions/Edge Contrast", "High", "EdgeDetectionOptions/EdgeContrast/High"},
        {"EdgeDetectionOptions", "Number of Edges", "EdgeDetectionOptions/NumberofEdges"},
        {"View-Options", "Mask - Opacity", "ViewOptions/MaskOpacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        {
            PersistentSpin spin(c.group, c.name, 7, true);
            EXPECT_EQ(spin.key(), c.key);
            EXPECT_EQ(spin.objectName(), c.key);
            // A spin box clamps setValue() to its range, so the range must admit 42 before the
            // value is set.
            spin.setRange(0, 100);
            spin.setValue(42);
        }
        EXPECT_EQ(storedSettings()->value(c.key).toInt(), 42);
    }
}

// A value restored while the range is the value alone is kept by the owner's real range
// when it lies inside and clamped when it does not.
template <class Widget>
void expectRestoredIntoOwnersRange(int stored, int expected)
{
    store("Options/Level", stored);
    Widget widget("Options", "Level", 0, false);
    // The range is shrunk to the stored value so that nothing is lost before the owner sets its
    // own. Under the toolkit's default slider range of 0 to 99, a stored 150 would already have
    // become 99.
    EXPECT_EQ(widget.minimum(), stored);
    EXPECT_EQ(widget.maximum(), stored);
    // The clamping happens here: 150 becomes 100, -3 becomes 1 and 40 stays.
    widget.setRange(1, 100);
    EXPECT_EQ(widget.value(), expected);
}

TEST_F(PersistentWidgetTest, RestoredNumberIsKeptOrClampedByTheOwnersRange)
{
    for (const auto& [stored, expected] : {std::pair{150, 100}, {40, 40}, {-3, 1}}) {
        SCOPED_TRACE(stored);
        expectRestoredIntoOwnersRange<PersistentSlider>(stored, expected);
        expectRestoredIntoOwnersRange<PersistentSpin>(stored, expected);
    }
}

TEST_F(PersistentWidgetTest, EveryKindWritesItsValueAndReadsItBack)
{
    {
        // Each widget ends with a value other than its default, so a default cannot pass for a
        // stored value below.
        PersistentCombo combo("G", "Combo", "Thin", true);
        EXPECT_EQ(combo.currentText(), "Thin");
        addComboItem(combo, "Thick");
        selectComboItemByText(combo, "Thick");
        PersistentSlider slider("G", "Slider", 3, true);
        slider.setRange(0, 8);
        slider.setValue(6);
        PersistentRadio radio("G", "Radio", false, true);
        radio.setChecked(true);
        PersistentCheck check("G", "Check", true, true);
        EXPECT_TRUE(check.isChecked());
        check.setChecked(false);
    }
    const auto stored = storedSettings();
    EXPECT_EQ(stored->value("G/Combo").toString(), "Thick");
    EXPECT_EQ(stored->value("G/Slider").toInt(), 6);
    EXPECT_TRUE(stored->value("G/Radio").toBool());
    EXPECT_FALSE(stored->value("G/Check").toBool());

    PersistentCombo combo("G", "Combo", "Thin", false);
    EXPECT_EQ(combo.currentText(), "Thick");
    // Reads 6 without a setRange(), because the restored value brings its own range.
    EXPECT_EQ(PersistentSlider("G", "Slider", 3, false).value(), 6);
    EXPECT_TRUE(PersistentRadio("G", "Radio", false, false).isChecked());
    EXPECT_FALSE(PersistentCheck("G", "Check", true, false).isChecked());
}

TEST_F(PersistentWidgetTest, WithoutPersistTheStoredValueStays)
{
    store("G/Check", true);
    {
        PersistentCheck check("G", "Check", false, false);
        check.setChecked(false);
    }
    {
        // The owner may take the flag back before destruction.
        PersistentCheck check("G", "Check", false, true);
        check.setChecked(false);
        // The flag counts as it stands at destruction, so the unchecked state is not written
        // although the widget was built to persist.
        check.setPersist(false);
    }
    EXPECT_TRUE(storedSettings()->value("G/Check").toBool());
    // The default is false, so the check mark comes from the store: persist governs writing, not
    // loading.
    EXPECT_TRUE(PersistentCheck("G", "Check", false, false).isChecked());
}

TEST_F(PersistentWidgetTest, StoredStringsConvertByTheVariantRules)
{
    // A stored text that is no number becomes 0, not the default 5, and the text "false" becomes
    // false. The default serves for a missing key, not for one that converts badly.
    store("G/Slider", "many");
    store("G/Check", "false");
    EXPECT_EQ(PersistentSlider("G", "Slider", 5, false).value(), 0);
    EXPECT_FALSE(PersistentCheck("G", "Check", true, false).isChecked());
}

// What an owner does with a restored combo box: take the restored text, put in its own
// items, select the text again.
QString ownersSelection(const QString& storedText)
{
    store("BlendingOptions/BlendMaskWidth", storedText);
    PersistentCombo combo("BlendingOptions", "Blend Mask Width", "Thin", false);
    // The restored text exists just as the combo's single item, so it must be copied before that
    // item is removed.
    const QString restored = combo.currentText();
    combo.removeItem(0);
    for (const char* item : {"None", "Thin", "Medium", "Thick"})
        addComboItem(combo, item);
    // Has to follow the adding of the items; with no match the helper falls back to index 0, here
    // "None".
    selectComboItemByText(combo, restored);
    return combo.currentText();
}

TEST_F(PersistentWidgetTest, StoredComboTextMatchingNoItemLeavesTheFirstItem)
{
    EXPECT_EQ(ownersSelection("Medium"), "Medium");
    // The result is the first item, not the "Thin" given as the constructor's default.
    EXPECT_EQ(ownersSelection("medium"), "None");   // case counts
    EXPECT_EQ(ownersSelection("Huge"), "None");
}

TEST(ComboHelpers, SelectReportsTheMatchAndAddCarriesNoData)
{
    QComboBox box;
    // An empty box has no first item to fall back to, so the index stays -1.
    EXPECT_FALSE(selectComboItemByText(box, "A"));
    EXPECT_EQ(box.currentIndex(), -1);
    addComboItem(box, "A");
    addComboItem(box, "B");
    EXPECT_FALSE(box.itemData(1).isValid());
    EXPECT_TRUE(selectComboItemByText(box, "B"));
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_FALSE(selectComboItemByText(box, "C"));
    // A failed selection moves the box from "B" back to "A"; a caller that wants to keep the old
    // choice must remember it.
    EXPECT_EQ(box.currentIndex(), 0);
}

} // namespace

} // namespace persistent_widget_test

/*
 * Checks which colour a KwColor holds as current, committed and default, and what of it and of the
 * dialog's custom colours reaches the settings store. The fixture empties the store; a test then
 * seeds it where needed, builds the KwColor and triggers its action, and the ScriptedPrompter
 * answers the dialog with the next queued colour. Results are read from the object, from a
 * ColourSpy that lists the announced changes, or from a copy of the INI file. Seeding has to come
 * before the construction or the dialog that reads the value.
 */
#include "settings/SettingsTestSupport.h"

#include "model/BlendingStuff.h"
#include "support/KwColor.h"
#include "support/PersistentOptions.h"

#include <QAction>
#include <QToolButton>

namespace kw_color_test {

using namespace settingstest;

namespace {

class KwColorTest : public SettingsTest {
protected:
    ScriptedPrompter prompter;
};

TEST_F(KwColorTest, TheNineNamedColoursWithTheirDefaultsPersistedOrNot)
{
    struct Case {
        const char* keyName;
        QColor defaultColour;
        int persist;
    };
    const Case cases[] = {
        {"Keep Mask", QColor(0, 255, 0), 1},
        {"Delete Mask", QColor(255, 0, 0), 1},
        {"Blend Mask", QColor(0, 0, 255), 1},
        {"Patch Protection", QColor(255, 255, 255), 1},
        {"Patch or Forced Edge", QColor(128, 128, 0), 1},
        {"Active Patch or Forced Edge", QColor(255, 255, 0), 1},
        {"Color Workspace Highlight", QColor(255, 255, 0), 1},
        {"Foreground Override", QColor(255, 255, 255), 0},
        {"Background Override", QColor(0, 0, 0), 0},
    };
    const QColor chosen(10, 20, 30);
    {
        // Both owners die at the end of this block, so even a write made in a destructor has
        // happened before the store is read back.
        PersistentOptions options;
        BlendingStuff blending;
        std::vector<KwColor*> nine;
        for (auto& colour : options.colours)
            nine.push_back(colour.get());
        nine.push_back(blending.fgOverride_.get());
        nine.push_back(blending.bgOverride_.get());
        // Must stop the test on a mismatch: the loop below runs to the size of nine and would read
        // past the table.
        ASSERT_EQ(nine.size(), std::size(cases));
        for (size_t i = 0; i < nine.size(); ++i) {
            SCOPED_TRACE(cases[i].keyName);
            EXPECT_EQ(nine[i]->keyName(), cases[i].keyName);
            EXPECT_EQ(nine[i]->description(), cases[i].keyName);
            EXPECT_EQ(nine[i]->persist(), cases[i].persist);
            EXPECT_EQ(nine[i]->defaultColor(), cases[i].defaultColour);
            EXPECT_EQ(nine[i]->color(), cases[i].defaultColour);
            EXPECT_EQ(nine[i]->color().alpha(), 255);
            chooseThroughDialog(prompter, *nine[i], chosen);
        }
    }
    const auto stored = storedSettings();
    PersistentOptions again;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].keyName);
        const QString key = QStringLiteral("Colors/") + cases[i].keyName;
        EXPECT_EQ(stored->contains(key), cases[i].persist == 1);
        // The check also bounds the index: again.colours supplies the first seven rows, while rows
        // 7 and 8, the overrides, have persist 0.
        if (cases[i].persist == 1) {
            EXPECT_EQ(stored->value(key).value<QColor>(), chosen);
            EXPECT_EQ(again.colours[i]->color(), chosen);
            // A colour loaded from the store is the committed one too, so a revert has a starting
            // point before any commit.
            EXPECT_EQ(again.colours[i]->committedColor(), chosen);
        }
    }
}

TEST_F(KwColorTest, StoredValueThatIsNoColourGivesTheDefault)
{
    // The text converts to an invalid QColor, which must not become the current colour.
    store("Colors/Keep Mask", "not a colour");
    EXPECT_EQ(KwColor("Keep Mask", "Keep Mask", 1, Qt::green).color(), QColor(Qt::green));
}

TEST_F(KwColorTest, CancelledDialogChangesNothingButLoadsCustomColoursOnceAndClearsTheMessage)
{
    store("Colors/NumCustomColors", 2);
    store("Colors/CustomColor0", uint(qRgba(1, 2, 3, 4)));
    store("Colors/CustomColor1", uint(qRgba(5, 6, 7, 8)));
    KwColor colour("Keep Mask", "Keep Mask", 1, Qt::green);
    ColourSpy spy(colour);

    // An invalid answer stands for Cancel. Opening the dialog twice separates what happens at each
    // opening from what happens at the first alone.
    chooseThroughDialog(prompter, colour, QColor());
    chooseThroughDialog(prompter, colour, QColor());

    EXPECT_TRUE(spy.seen.empty());
    EXPECT_EQ(colour.color(), QColor(Qt::green));
    // Two openings made one pass over slots 0 and 1, so the second did not overwrite what the
    // dialog held by then.
    EXPECT_EQ(prompter.customColoursSet, (std::vector<int>{0, 1}));
    EXPECT_EQ(prompter.custom[1].rgba(), qRgba(5, 6, 7, 8));
    ASSERT_EQ(prompter.colourCalls.size(), 2u);
    EXPECT_EQ(prompter.colourCalls[0].initial, QColor(Qt::green));
    EXPECT_EQ(prompter.colourCalls[0].statusWhileOpen, "Select Keep Mask color");
    EXPECT_TRUE(StatusMessageSink::instance().currentMessage().isEmpty());
    // Cancel leaves the stored count at 2; OK would have raised it to 16, as the next test shows.
    EXPECT_EQ(storedSettings()->value("Colors/NumCustomColors").toInt(), 2);
}

TEST_F(KwColorTest, CustomColoursReadAtMostSixteenAndOkWritesAllSixteen)
{
    // The count exceeds the sixteen slots, so CustomColor16 to CustomColor19 must be ignored on
    // loading.
    store("Colors/NumCustomColors", 20);
    for (int i = 0; i < 20; ++i)
        store(QStringLiteral("Colors/CustomColor%1").arg(i), uint(qRgba(i, 0, 0, 255)));
    store("Colors/CustomColor3", "junk");
    KwColor colour("Blend Mask", "Blend Mask", 1, Qt::blue);
    ColourSpy spy(colour);
    // The user adds a translucent custom colour while the dialog is open.
    prompter.duringDialog = [this] { prompter.setCustomColor(15, QColor(9, 8, 7, 6)); };

    chooseThroughDialog(prompter, colour, QColor(200, 100, 50));

    ASSERT_EQ(prompter.customColoursSet.size(), 17u);   // 16 loaded, 1 set by the user
    // "junk" converts to the number 0, which is transparent black. A default-constructed QColor
    // would give opaque black, 0xff000000, so the 0 shows that the slot was really set.
    EXPECT_EQ(prompter.custom[3].rgba(), 0u);
    EXPECT_EQ(spy.seen, (std::vector<QColor>{QColor(200, 100, 50)}));
    EXPECT_EQ(colour.color(), QColor(200, 100, 50));
    // OK in the dialog changes the current colour but does not commit it.
    EXPECT_EQ(colour.committedColor(), QColor(Qt::blue));
    const auto stored = storedSettings();
    EXPECT_EQ(stored->value("Colors/NumCustomColors").toInt(), 16);
    // Alpha survives the round trip: slot 15 holds the user's colour with alpha 6, slot 3 the 0
    // made from "junk", and a slot such as 5 its loaded value qRgba(5, 0, 0, 255).
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stored->value(QStringLiteral("Colors/CustomColor%1").arg(i)).toUInt(),
                  i == 15 ? qRgba(9, 8, 7, 6) : i == 3 ? 0u : qRgba(i, 0, 0, 255))
            << i;
}

TEST_F(KwColorTest, RevertReturnsToTheCommittedColourAndRestoreToTheDefault)
{
    // Differs from the default green, so the first revert shows whether it goes to the loaded
    // colour or to the default.
    store("Colors/Keep Mask", QColor(1, 1, 1));
    KwColor colour("Keep Mask", "Keep Mask", 1, Qt::green);
    ColourSpy spy(colour);
    const QColor a(10, 0, 0);
    const QColor b(20, 0, 0);

    chooseThroughDialog(prompter, colour, a);
    colour.revertChangeSlot();
    EXPECT_EQ(colour.color(), QColor(1, 1, 1));   // nothing committed: the starting colour

    chooseThroughDialog(prompter, colour, a);
    colour.commitChangeSlot();
    chooseThroughDialog(prompter, colour, b);
    colour.revertChangeSlot();
    EXPECT_EQ(colour.color(), a);

    // Restoring moves the current colour alone; the committed one stays a.
    colour.restoreDefaultSlot();
    EXPECT_EQ(colour.color(), QColor(Qt::green));
    EXPECT_EQ(colour.committedColor(), a);
    // Reverting and restoring announce their colour just as choosing does, while the commit
    // between the second a and b adds no entry.
    EXPECT_EQ(spy.seen, (std::vector<QColor>{a, QColor(1, 1, 1), a, b, a, QColor(Qt::green)}));
}

// Samples the middle of the icon, away from any frame at its edge. The icon must yield at least 17
// pixels each way, or the point lies outside the image and the colour is invalid.
QColor swatchColour(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().pixelColor(16, 16);
}

TEST_F(KwColorTest, ActionAndToolButtonShowTheCurrentColour)
{
    KwColor colour("Delete Mask", "Delete Mask", 0, Qt::red);
    QAction* action = colour.action();
    // A second call returns the same object, so callers share one action and its icon.
    EXPECT_EQ(colour.action(), action);
    EXPECT_EQ(action->text(), "Change Delete Mask color");
    EXPECT_EQ(action->parent(), &colour);
    EXPECT_EQ(swatchColour(action->icon()), QColor(Qt::red));

    QToolButton* button = colour.toolButton();
    EXPECT_EQ(colour.toolButton(), button);
    // The button has no parent at first, unlike the action, which belongs to the KwColor and dies
    // with it.
    EXPECT_EQ(button->parent(), nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->defaultAction(), action);
    EXPECT_EQ(button->toolTip(), "Change Delete Mask color");

    // A QToolButton follows its default action, so the new icon set on the action has to appear on
    // the button as well.
    chooseThroughDialog(prompter, colour, Qt::cyan);
    EXPECT_EQ(swatchColour(action->icon()), QColor(Qt::cyan));
    EXPECT_EQ(swatchColour(button->icon()), QColor(Qt::cyan));
}

TEST_F(KwColorTest, ProjectMapRoundTrips)
{
    KwColor colour("Foreground Override", "Foreground Override", 0, Qt::white);
    chooseThroughDialog(prompter, colour, QColor(3, 4, 5, 6));
    const QVariantMap map = colour.toVariant();
    // The map keys are spelled out here, so renaming one in toVariant() fails this test even if
    // reading and writing still agree with each other.
    EXPECT_EQ(map.value("qColor_").value<QColor>(), QColor(3, 4, 5, 6));
    EXPECT_EQ(map.value("default_").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(map.value("keyname_").toString(), "Foreground Override");
    EXPECT_EQ(map.value("desc_").toString(), "Foreground Override");
    EXPECT_EQ(map.value("persist_").toInt(), 0);

    KwColor restored(map);
    EXPECT_EQ(restored.toVariant(), map);
    // The chosen colour was never committed in the first object, yet the restored one takes it as
    // committed.
    EXPECT_EQ(restored.committedColor(), QColor(3, 4, 5, 6));
}

} // namespace

} // namespace kw_color_test

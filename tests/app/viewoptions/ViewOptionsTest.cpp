// The status bar's view options (edges, mask opacity, workspace resolution and what of them
// is stored) and the background picker's swatches, clicks and brush.
#include "settings/SettingsTestSupport.h"

#include "canvas/CanvasHooks.h"
#include "canvas/KwZoomWidget.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/TsSourceImage.h"
#include "shell/BackgroundPicker.h"
#include "support/CursorFromBitmaps.h"
#include "support/PersistentOptions.h"
#include "shell/ViewOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace {

using settingstest::clearStoredSettings;
using settingstest::storedSettings;

// The model is a singleton shared by the whole test process and the settings outlive a panel. Both
// are therefore reset before a test, or a divisor or stored choice from an earlier one would leak
// in.
class ViewOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStoredSettings();
        model().changeResolution(1);
    }
    void TearDown() override { clearStoredSettings(); }

    static KwModel& model() { return *KwModel::instance(); }

    /// "Restore from Last Session" as stored before the preferences are read.
    std::unique_ptr<PersistentOptions> preferences(bool restore)
    {
        settingstest::store(QStringLiteral("Preferences/PersistOptions"), restore);
        return std::make_unique<PersistentOptions>();
    }
};

// The static opacity has to work without a panel, where it is 0.5. A living panel takes over with
// its slider's value, and destroying it brings 0.5 back.
TEST_F(ViewOptionsTest, FreshStartShowsTheDefaults)
{
    EXPECT_EQ(ViewOptions::instance(), nullptr);
    EXPECT_EQ(ViewOptions::maskOpacity(), 0.5);
    {
        ViewOptions panel;
        EXPECT_EQ(ViewOptions::instance(), &panel);
        EXPECT_TRUE(panel.showEdgesBox()->isChecked());
        // 153 of 255 is the 60% on the label. The opacity is measured from the slider's minimum of
        // 26 instead: (153 - 26) / (255 - 26) = 127 / 229, about 0.55.
        EXPECT_EQ(panel.opacitySlider()->value(), 153);
        EXPECT_EQ(panel.opacityLabel()->text(), QStringLiteral("Mask Opacity: 60%"));
        EXPECT_EQ(panel.resolutionBox()->currentText(), QStringLiteral("1:1"));
        QStringList items;
        for (int i = 0; i < panel.resolutionBox()->count(); ++i)
            items << panel.resolutionBox()->itemText(i);
        EXPECT_EQ(items, (QStringList{"1:1", "1:2", "1:4", "1:8"}));
        EXPECT_DOUBLE_EQ(ViewOptions::maskOpacity(), 127.0 / 229.0);
        EXPECT_DOUBLE_EQ(model().statusArray()->maskOpacity(), 127.0 / 229.0);
    }
    EXPECT_EQ(ViewOptions::instance(), nullptr);
    EXPECT_EQ(ViewOptions::maskOpacity(), 0.5);
}

TEST_F(ViewOptionsTest, SliderDrivesLabelOpacityAndOverlay)
{
    struct Case {
        int value;
        const char* label;
        double opacity;
    };
    // Label and opacity use different zero points. 26 shows as 10% (26 / 255) but gives opacity 0,
    // and 255 gives 100% and 1. The order matters too: a slider signals only real changes, so the
    // 10 that is clamped to 26 must not directly follow the 26.
    const Case cases[] = {{26, "Mask Opacity: 10%", 0.0}, {153, "Mask Opacity: 60%", 127.0 / 229.0},
                          {255, "Mask Opacity: 100%", 1.0}, {10, "Mask Opacity: 10%", 0.0}};
    ViewOptions panel;
    QSignalSpy relayed(&panel, &ViewOptions::opacityChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        panel.opacitySlider()->setValue(c.value);
        EXPECT_EQ(panel.opacityLabel()->text(), QString::fromLatin1(c.label));
        EXPECT_DOUBLE_EQ(ViewOptions::maskOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(model().statusArray()->maskOpacity(), c.opacity);
    }
    ASSERT_EQ(relayed.count(), 4);
    EXPECT_EQ(relayed[3][0].toInt(), 26); // below the range: clamped
}

// No preferences object exists in this test, so storing these two values does not depend on the
// restore option.
TEST_F(ViewOptionsTest, EdgesAndOpacityAreAlwaysStored)
{
    {
        ViewOptions panel;
        panel.showEdgesBox()->click();
        panel.opacitySlider()->setValue(200);
    }
    // Read after the block because the panel has to be destroyed before its values can be expected
    // in the settings.
    const auto stored = storedSettings();
    EXPECT_EQ(stored->value(QStringLiteral("ViewOptions/ShowObjectEdges")).toBool(), false);
    EXPECT_EQ(stored->value(QStringLiteral("ViewOptions/MaskOpacity")).toInt(), 200);
    ViewOptions next;
    EXPECT_FALSE(next.showEdgesBox()->isChecked());
    EXPECT_EQ(next.opacitySlider()->value(), 200);
}

TEST_F(ViewOptionsTest, WithoutRestoreTheResolutionFollowsTheModelAndIsNotStored)
{
    const auto prefs = preferences(false);
    {
        ViewOptions panel;
        QSignalSpy modified(&panel, &ViewOptions::modified);
        // Selecting an entry changes the model's divisor at once and reports a single
        // modification.
        panel.resolutionBox()->setCurrentText(QStringLiteral("1:4"));
        EXPECT_EQ(model().resolutionDivisor(), 4);
        EXPECT_EQ(modified.count(), 1);
    }
    EXPECT_FALSE(storedSettings()->contains(QStringLiteral("ViewOptions/WorkspaceResolution")));
    // The divisor changes while no panel exists. A new panel must show 1:2 from the model; 1:4
    // would mean that the old panel's choice had survived.
    model().changeResolution(2);
    ViewOptions next;
    EXPECT_EQ(next.resolutionBox()->currentText(), QStringLiteral("1:2"));
    // Building the panel must only read the divisor, not write one back.
    EXPECT_EQ(model().resolutionDivisor(), 2);
}

// The stored text is matched against the four entries and the result is pushed into the model. A
// text without an entry, such as 2:1, falls back to 1:1 and divisor 1.
TEST_F(ViewOptionsTest, WithRestoreTheStoredResolutionIsApplied)
{
    struct Case {
        const char* stored;
        const char* shown;
        int divisor;
    };
    const Case cases[] = {{"1:4", "1:4", 4}, {"1:8", "1:8", 8}, {"2:1", "1:1", 1}, {"", "1:1", 1}};
    const auto prefs = preferences(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        settingstest::store(QStringLiteral("ViewOptions/WorkspaceResolution"), QString::fromLatin1(c.stored));
        // No case expects divisor 2, so a panel that left the model alone would fail in each of
        // them.
        model().changeResolution(2);
        {
            ViewOptions panel;
            EXPECT_EQ(panel.resolutionBox()->currentText(), QString::fromLatin1(c.shown));
            // An unknown text must not be added to the box as a fifth entry.
            EXPECT_EQ(panel.resolutionBox()->count(), 4);
            EXPECT_EQ(model().resolutionDivisor(), c.divisor);
        }
        // The panel writes back what it shows, so a stored 2:1 is replaced by 1:1.
        EXPECT_EQ(storedSettings()->value(QStringLiteral("ViewOptions/WorkspaceResolution")).toString(),
                  QString::fromLatin1(c.shown));
    }
}

TEST_F(ViewOptionsTest, TheSwitchAtExitDecidesWhetherTheResolutionIsWritten)
{
    const auto prefs = preferences(false);
    {
        ViewOptions panel;
        panel.resolutionBox()->setCurrentText(QStringLiteral("1:8"));
        // The panel was built with the option off. Its resolution is written all the same, so the
        // flag is read when the panel goes and not remembered from its start.
        prefs->persistOptions = true; // turned on in the preferences during the run
    }
    EXPECT_EQ(storedSettings()->value(QStringLiteral("ViewOptions/WorkspaceResolution")).toString(),
              QStringLiteral("1:8"));
}

TEST_F(ViewOptionsTest, ModelDivisorSelectsItsEntry)
{
    ViewOptions panel;
    // Only the first element names std::pair, which fixes the element type for the others. Divisor
    // 3 has no entry and selects 1:1; it follows 8, so the selection really has to move.
    for (auto [divisor, text] : {std::pair{2, "1:2"}, {4, "1:4"}, {8, "1:8"}, {3, "1:1"}, {1, "1:1"}}) {
        SCOPED_TRACE(divisor);
        panel.syncResolutionSlot(0, divisor);
        EXPECT_EQ(panel.resolutionBox()->currentText(), QString::fromLatin1(text));
    }
}

// While disabled the box shows no tick, but the user's choice is remembered and comes back when it
// is enabled. These changes come from the program, so neither signal is sent.
TEST_F(ViewOptionsTest, DisabledEdgesBoxKeepsTheUsersChoice)
{
    {
        ViewOptions panel;
        QSignalSpy modified(&panel, &ViewOptions::modified);
        QSignalSpy edges(&panel, &ViewOptions::showVectorEdges);
        QCheckBox* box = panel.showEdgesBox();
        panel.setShowVectorEdgesEnabled(true); // already enabled: nothing
        EXPECT_TRUE(box->isChecked());
        panel.setShowVectorEdgesEnabled(false);
        EXPECT_FALSE(box->isChecked());
        // Asks about the box relative to the panel, so the state of anything above the panel plays
        // no part.
        EXPECT_FALSE(box->isEnabledTo(&panel));
        // A second disable must do nothing. Saving the choice again at this point would record the
        // unticked box and lose the user's tick.
        panel.setShowVectorEdgesEnabled(false);
        panel.setShowVectorEdgesEnabled(true);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(edges.count(), 0);

        box->click(); // the user hides the edges
        EXPECT_EQ(modified.count(), 1);
        ASSERT_EQ(edges.count(), 1);
        EXPECT_FALSE(edges[0][0].toBool());
        // The same round trip with the box unticked: enabling restores the user's choice and does
        // not simply tick the box.
        panel.setShowVectorEdgesEnabled(false);
        panel.setShowVectorEdgesEnabled(true);
        EXPECT_FALSE(box->isChecked());

        box->click();
        panel.setShowVectorEdgesEnabled(false); // still disabled at exit
    }
    // At exit the box was disabled and unticked, yet true is stored, because the remembered choice
    // is what gets written.
    EXPECT_TRUE(storedSettings()->value(QStringLiteral("ViewOptions/ShowObjectEdges")).toBool());
}

TEST_F(ViewOptionsTest, TheMenuActionSetsTheBoxSilently)
{
    ViewOptions panel;
    QSignalSpy modified(&panel, &ViewOptions::modified);
    QSignalSpy edges(&panel, &ViewOptions::showVectorEdges);
    // Box and static query follow the call, but no signal goes out, so a caller that already knows
    // the new state gets no echo.
    panel.setShowVectorEdges(false);
    EXPECT_FALSE(panel.showEdgesBox()->isChecked());
    EXPECT_FALSE(ViewOptions::showObjectEdges());
    EXPECT_EQ(modified.count() + edges.count(), 0);
}

// ---- Background picker ----

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStoredSettings();
        picker = std::make_unique<BackgroundPicker>();
        // 50 by 50 is the picker's minimum size. The click positions and pixels in the tests below
        // are worked out for it.
        picker->resize(50, 50);
    }
    void TearDown() override
    {
        // The picker has to go before the settings are cleared, since destroying it can store its
        // colours again.
        picker.reset();
        clearStoredSettings();
    }

    // Calls the handler by name through the meta-object, so the argument type must match its
    // declared signature. Picker and test share a thread, so the call is direct and the local
    // event lives long enough.
    void click(QPoint p)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(p), QPointF(p), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QMetaObject::invokeMethod(picker.get(), "singleClickEvent", Q_ARG(const QMouseEvent*, &event));
    }
    QColor frontColour() const { return picker->activeBackground().color(); }
    // The two backgrounds are told apart by texture: the checker brush has one, the plain colour
    // does not.
    bool checkerInFront() const { return !picker->activeBackground().texture().isNull(); }

    std::unique_ptr<BackgroundPicker> picker;
};

TEST_F(PickerTest, SwatchesStepByOneCell)
{
    EXPECT_EQ(picker->minimumSizeHint(), QSize(50, 50));
    // A cell is 16 pixels and a swatch spans two of them. A QRect built from two points includes
    // both, so this one is 33 pixels wide.
    EXPECT_EQ(picker->swatchRect(0), QRect(QPoint(0, 0), QPoint(32, 32)));
    EXPECT_EQ(picker->swatchRect(1), QRect(QPoint(16, 16), QPoint(48, 48)));
    picker->resize(80, 50); // wider: the square is centred horizontally
    EXPECT_EQ(picker->swatchRect(0), QRect(QPoint(5, 0), QPoint(37, 32)));
    // Growing one side keeps the swatch size and moves only the coordinate along that side: at 80
    // by 50 the front swatch's x goes from 0 to 5, and here the back swatch's y goes from 16 to
    // 21.
    picker->resize(50, 81);
    EXPECT_EQ(picker->swatchRect(1), QRect(QPoint(16, 21), QPoint(48, 53)));
}

TEST_F(PickerTest, ClicksSwapEditOrDoNothing)
{
    struct Case {
        QPoint at;
        bool swapped;
        bool dialog;
    };
    // The front swatch covers 0 to 32 and the back one 16 to 48 in both directions. (20, 20) lies
    // in both, and (32, 10) is on the front swatch's last column, which counts as outside and
    // therefore swaps.
    const Case cases[] = {
        {{40, 5}, true, false},   // right of the swatches
        {{8, 40}, false, false},  // left, below the front swatch
        {{20, 20}, false, true},  // on the front swatch
        {{40, 40}, false, true},  // on the back swatch: still the front colour is edited
        {{32, 10}, true, false},  // on the front swatch's edge: not a hit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x() * 100 + c.at.y());
        // Gives each case a fresh picker with blue in front. The new picker is built before the
        // assignment destroys the old one, so anything the old one stores on its way out comes too
        // late to be read.
        SetUp();
        settingstest::ScriptedPrompter prompter;
        // An answer is queued only where a dialog is expected; the count of calls below catches
        // one that opens in the other cases.
        if (c.dialog)
            prompter.colourAnswers.push_back(QColor(10, 200, 30));
        QSignalSpy changed(picker.get(), &BackgroundPicker::activeBrushChanged);
        click(c.at);
        EXPECT_EQ(checkerInFront(), c.swapped);
        EXPECT_EQ(changed.count(), c.swapped || c.dialog ? 1 : 0);
        ASSERT_EQ(prompter.colourCalls.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            // The dialog starts from the front colour, blue, even when the click was on the back
            // swatch.
            EXPECT_EQ(prompter.colourCalls[0].initial, QColor(0, 0, 255));
            EXPECT_EQ(frontColour(), QColor(10, 200, 30));
        }
    }
}

TEST_F(PickerTest, CancelledDialogStillAnnounces)
{
    settingstest::ScriptedPrompter prompter;
    // An invalid colour is what a cancelled colour dialog returns. The old colour stays, but the
    // change signal is sent anyway.
    prompter.colourAnswers.push_back(QColor());
    QSignalSpy changed(picker.get(), &BackgroundPicker::activeBrushChanged);
    click({10, 10});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(frontColour(), QColor(0, 0, 255));
}

TEST_F(PickerTest, CheckerEntryKeepsItsTileWhenItsColourChanges)
{
    // Brings the checker entry to the front. It carries a colour besides its texture, and the
    // dialog edits that colour.
    picker->rotate();
    ASSERT_TRUE(checkerInFront());
    const QImage tile = picker->activeBackground().textureImage();
    settingstest::ScriptedPrompter prompter;
    prompter.colourAnswers.push_back(QColor(250, 0, 0));
    click({10, 10});
    ASSERT_EQ(prompter.colourCalls.size(), 1u);
    EXPECT_EQ(prompter.colourCalls[0].initial, QColor(160, 160, 164));
    // Choosing a colour must not turn the checker into a plain background, so the texture has to
    // be identical afterwards.
    EXPECT_EQ(picker->activeBackground().textureImage(), tile);
    // A second turn leads back to the plain entry, still blue: there are two entries, and editing
    // one leaves the other alone.
    picker->rotate();
    EXPECT_FALSE(checkerInFront());
    EXPECT_EQ(frontColour(), QColor(0, 0, 255));
}

TEST_F(PickerTest, ColoursAreStoredTheOrderIsNot)
{
    settingstest::ScriptedPrompter prompter;
    prompter.colourAnswers.push_back(QColor(1, 2, 3));
    click({10, 10});
    // Leaves the checker in front when the picker is destroyed. The next picker starts with the
    // plain colour in front again, so the edited colour persists and the turn does not.
    picker->rotate();
    picker.reset();
    EXPECT_EQ(storedSettings()->value(QStringLiteral("Colors/BackgroundPicker/Primary Background")).value<QColor>(),
              QColor(1, 2, 3));
    BackgroundPicker next;
    EXPECT_EQ(next.activeBackground().color(), QColor(1, 2, 3));
    EXPECT_TRUE(next.activeBackground().texture().isNull());
}

// Reduces an image to its distinct colours, so painted areas can be compared without regard to
// where the pattern starts or how often it repeats.
QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

TEST_F(PickerTest, PaintsFrontSwatchOnTop)
{
    picker->rotate();
    // RGB32 pixels read back as opaque, which lets them compare equal to qRgb values.
    const QImage painted = picker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted.pixel(0, 0), qRgb(255, 255, 255)); // the front swatch's frame
    // 40 lies beyond the front swatch's edge at 32 but inside the back one, which ends at 48.
    EXPECT_EQ(painted.pixel(40, 40), qRgb(0, 0, 255));   // the back swatch, blue
    // The overlap belongs to the front swatch: checker colours only.
    const QSet<QRgb> tile = coloursOf(picker->activeBackground().textureImage().convertToFormat(QImage::Format_RGB32));
    // The copied square covers 18 to 29 in both directions, inside both swatches and away from
    // their edges. Taking the checker's colours out leaves nothing unless the back swatch's blue
    // shows through.
    EXPECT_TRUE(coloursOf(painted.copy(18, 18, 12, 12)).subtract(tile).isEmpty());
}

TEST_F(PickerTest, CutoutViewShowsTheFrontBackground)
{
    // Both images are fully transparent, so whatever colour the canvas shows comes from the
    // background brush.
    QImage clear(64, 48, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    TsSourceImage source(clear);
    TsSourceImage cutout(clear);
    KwModel::instance()->setImages(&source, &cutout);
    canvashooks::Hooks hooks;
    // The hook asks the picker when it is called and keeps no copy of the brush, so turning the
    // picker shows up in the next grab.
    hooks.backgroundBrush = [this] { return picker->activeBackground(); };
    canvashooks::setHooks(hooks);
    QWidget host;
    host.resize(64, 48);
    auto* canvas = new KwZoomWidget;
    canvas->setParent(&host);
    canvas->setZoom(true, 1.0);
    canvas->viewTabChangedSlot(4);
    const auto shown = [&] { return coloursOf(canvas->grab().toImage().convertToFormat(QImage::Format_RGB32)); };

    // Exactly one colour: neither the image nor an unpainted edge may add another.
    EXPECT_EQ(shown(), QSet<QRgb>{qRgb(0, 0, 255)});
    picker->rotate();
    // Registers the built-in images first; without them the checker would load as a null image and
    // give an empty set.
    initPanelResources();
    const QSet<QRgb> tile = coloursOf(QImage(QStringLiteral(":images/background_checker.png"))
                                          .convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shown(), tile);
    // Guards the comparison above, which would prove little if the tile had loaded empty or in a
    // single colour.
    EXPECT_GE(tile.size(), 2);

    // The canvas goes first, while the hook and images it draws with still exist. Then the hook is
    // cleared because it captures this fixture, and the images are withdrawn because the shared
    // model outlives the local ones.
    delete canvas;
    canvashooks::setHooks({});
    KwModel::instance()->setImages(nullptr, nullptr);
}

} // namespace

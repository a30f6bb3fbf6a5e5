// The window's tool palette, navigator, options bar, view options and background picker:
// each is built and reaches what it drives.
#include "WindowFixture.h"

#include "canvas/ArrowTool.h"
#include "canvas/CanvasHooks.h"
#include "canvas/CleanTool.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/KwTool.h"
#include "canvas/PanTool.h"
#include "canvas/RegionRectTool.h"
#include "canvas/TestRenderTool.h"
#include "canvas/ZoomTool.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "model/KwRegion.h"
#include "shell/BackgroundPicker.h"
#include "shell/NavigatorWindow.h"
#include "shell/ToolOptions.h"
#include "shell/ToolPalette.h"
#include "shell/ToolPaletteButton.h"
#include "shell/ViewOptions.h"
#include "shell/WebAddresses.h"

#include <QCheckBox>
#include "colour/ColourWorkspace.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The palette's pieces in reading order: a button by its default action's text, the picker
// as "picker", the screen-mode buttons as "screen modes", a separator as "-"; with each its
// cell.
struct PalettePiece {
    QString name;
    // The span counts columns only; the row span is read from the grid but not kept.
    int row, column, span;
    // Borrowed from the palette, so the pieces can be used only as long as the window lives.
    QWidget* widget;
};

// Walks the grid by item index, which says nothing about the place on screen, and then sorts by
// cell. A widget that is none of the known kinds is named "-", so it turns up in the result as an
// extra separator instead of being skipped.
std::vector<PalettePiece> paletteReadingOrder(const ToolPalette& palette)
{
    std::vector<PalettePiece> pieces;
    QGridLayout* grid = palette.grid();
    for (int i = 0; i < grid->count(); ++i) {
        // The grid has to hold widgets only: a spacer or a nested layout gives null here, and the
        // name lookup below uses the pointer.
        QWidget* w = grid->itemAt(i)->widget();
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        QString name = QStringLiteral("-");
        if (auto* button = dynamic_cast<ToolPaletteButton*>(w))
            name = button->defaultAction()->text();
        else if (qobject_cast<BackgroundPicker*>(w))
            name = QStringLiteral("picker");
        else if (w->objectName() == QStringLiteral("Screen Mode Buttons"))
            name = QStringLiteral("screen modes");
        pieces.push_back({name, r, c, cs, w});
    }
    // Pairs compare by row first and by column second, so cell (0, 1) comes before (1, 0).
    std::sort(pieces.begin(), pieces.end(),
        [](const PalettePiece& a, const PalettePiece& b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
    return pieces;
}

// Counts the pixels that show at all, with any alpha above 0, so soft edges count too. A null
// pixmap becomes an image of size 0 x 0 and gives 0, which lets one threshold catch both missing
// and fully transparent icons.
int opaquePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 0;
    return opaque;
}

// Compares the palette's order with a list built from the tools' own texts, and checks in the same
// pass that the two columns fill without gaps and that each button has a picture.
TEST_F(WindowTest, PaletteHoldsEveryToolInOrderWithIconsAndNothingMisaligned)
{
    makeWindow();
    auto* palette = window->findChild<ToolPalette*>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->objectName(), QStringLiteral("DockWidget: Tools"));
    // The brush rows run Keep, Delete, Blend, Erase within a reach, four to a reach, so Keep and
    // Delete are rows 0 and 1, then 4 and 5, then 8 and 9. Blend and Erase appear once each, by
    // rows 2 and 3 of the first reach. The checks further down pick groups by their index in this
    // list, so a new entry near the front shifts them.
    QStringList expected;
    for (int row : {0, 1, 4, 5, 8, 9}) // Keep and Delete in each reach
        expected << window->brush(row)->action()->text();
    expected << window->brush(3)->action()->text() << window->brush(2)->action()->text() // Erase, Blend groups
             << toolText<RegionRectTool>(window) << toolText<ForcedEdgeTool>(window)
             << toolText<ColourWorkspaceSelectTool>(window) << toolText<TestRenderTool>(window)
             << toolText<CleanTool>(window) << toolText<ArrowTool>(window) << toolText<PanTool>(window)
             << window->zoomTool()->action()->text() << "-" << "picker" << "-" << window->action(TsMainWindow::GenerateMaskAction)->text()
             << window->colourWorkspace()->toggleAction()->text() << "screen modes";

    const std::vector<PalettePiece> pieces = paletteReadingOrder(*palette);
    QStringList names;
    int column = 0; // where the piece would go in rows filled two by two
    for (const PalettePiece& piece : pieces) {
        names << piece.name;
        // A piece across both columns has to start a fresh row. After an odd number of buttons it
        // would leave an empty cell beside the last one, which shows here as column still being 1.
        if (piece.span == 2 && piece.name != "-") {
            EXPECT_EQ(column, 0) << piece.name.toStdString() << " comes after an odd number of buttons";
            EXPECT_EQ(piece.column, 0);
        } else if (piece.span == 1) {
            // Single buttons must go 0, 1, 0, 1. The sixteen tools thus make eight full rows; if
            // one cell were skipped, the next button would sit in the other column than the one
            // expected.
            EXPECT_EQ(piece.column, column) << piece.name.toStdString();
            column = 1 - column;
        }
        if (piece.name == "-")
            column = 0;
        // findChildren leaves out the widget itself, so a piece that is a button is added by hand.
        // The screen-mode holder brings in its inner buttons, and a piece without buttons leaves
        // the list empty and is not checked.
        QList<QToolButton*> buttons = piece.widget->findChildren<QToolButton*>();
        if (auto* button = qobject_cast<QToolButton*>(piece.widget))
            buttons << button;
        for (QToolButton* button : buttons)
            EXPECT_GT(opaquePixels(button->icon().pixmap(button->iconSize())), 20)
                << piece.name.toStdString() << " has a blank icon";
    }
    EXPECT_EQ(names, expected);

    // The maker's logo on top, lit up under the mouse, linking to the web site.
    ToolPaletteButton* logo = palette->headerButton();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(palette->headerLink(), web::siteAddress());
    EXPECT_EQ(logo->toolTip(), QStringLiteral("Go To Brennick Homepage"));
    EXPECT_GT(opaquePixels(logo->icon().pixmap(logo->iconSize())), 100);
    // The pictures are compared as images because QPixmap has no comparison of its own.
    EXPECT_NE(logo->icon().pixmap(logo->iconSize(), QIcon::Active).toImage(),
        logo->icon().pixmap(logo->iconSize()).toImage());

    // Gives the first piece of that name, or null if there is none. The cast is unchecked, so only
    // names of palette buttons may be passed, not "picker", "-" or "screen modes".
    const auto groupOf = [&](const QString& name) {
        for (const PalettePiece& piece : pieces)
            if (piece.name == name)
                return static_cast<ToolPaletteButton*>(piece.widget);
        return static_cast<ToolPaletteButton*>(nullptr);
    };
    // Entries 6, 7 and 8 are the Erase, Blend and region rectangle buttons, each of which gathers
    // three actions.
    for (const QString& group : {expected[6], expected[7], expected[8]})
        EXPECT_EQ(groupOf(group)->actions().size(), 3) << group.toStdString();
    EXPECT_EQ(groupOf(toolText<PanTool>(window))->secondAction(), window->action(TsMainWindow::FitOnScreenAction));
    EXPECT_EQ(groupOf(window->zoomTool()->action()->text())->secondAction(),
        window->action(TsMainWindow::ActualPixelsAction));
    // The colour workspace's button tells its key in its help.
    ToolPaletteButton* colours = groupOf(window->colourWorkspace()->toggleAction()->text());
    ASSERT_NE(colours, nullptr);
    EXPECT_TRUE(colours->defaultAction()->whatsThis().contains(QStringLiteral(" (C)")));

    // The starting colour has to be read before rotate(), which moves the picker on to a
    // background with a texture. The brush comes from the canvas hooks, so this shows that the
    // picker's choice gets out of the palette.
    EXPECT_EQ(canvashooks::backgroundBrush().color(), QColor(0, 0, 255));
    palette->findChild<BackgroundPicker*>()->rotate();
    EXPECT_FALSE(canvashooks::backgroundBrush().texture().isNull());
}

// The window's own actions show their pictures; the status bar's cancel button, the one way
// to stop a long command by mouse, shows the red cross its help speaks of.
TEST_F(WindowTest, WindowActionsAndTheCancelButtonShowTheirIcons)
{
    makeWindow();
    for (TsMainWindow::ActionId id : {TsMainWindow::UndoAction, TsMainWindow::RedoAction, TsMainWindow::CancelAction,
             TsMainWindow::PreferencesAction, TsMainWindow::ZoomInAction, TsMainWindow::ZoomOutAction,
             TsMainWindow::CleanAllAction, TsMainWindow::CleanKeepAction, TsMainWindow::CleanDeleteAction,
             TsMainWindow::CleanComplexAction, TsMainWindow::CleanLastSelectionAction}) {
        QAction* a = window->action(id);
        ASSERT_NE(a, nullptr);
        // More than 40 of the 576 pixels have to show, enough to tell a drawn icon from an empty
        // one.
        EXPECT_GT(opaquePixels(a->icon().pixmap(QSize(24, 24))), 40) << a->text().toStdString() << " has no icon";
    }
    QToolButton* cancel = nullptr;
    // The button is recognised by the action it carries, since that is what ties it to cancelling.
    for (auto* button : window->statusBar()->findChildren<QToolButton*>())
        if (button->defaultAction() == window->action(TsMainWindow::CancelAction))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    // Asks for the disabled look, which a button shows while its action is off; the normal picture
    // could be fine while this one is empty.
    const QImage shown = cancel->icon().pixmap(cancel->iconSize(), QIcon::Disabled).toImage();
    EXPECT_GT(opaquePixels(QPixmap::fromImage(shown)), 40) << "a blank square while nothing runs";
}

// Searches all descendants for an exact text, ampersands included, and gives the first match or
// null.
QAction* actionWithText(TsMainWindow& window, const char* text)
{
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QLatin1String(text))
            return a;
    return nullptr;
}

// A screen-mode button switches its mode; a mode chosen elsewhere checks its button.
TEST_F(WindowTest, ScreenModeButtonsAndModesFollowEachOther)
{
    makeWindow();
    auto* holder = window->findChild<QWidget*>(QStringLiteral("Screen Mode Buttons"));
    ASSERT_NE(holder, nullptr);
    // The buttons are paired with the modes by index below, so they have to come in the order
    // standard, full screen with menu, full screen.
    const QList<QToolButton*> buttons = holder->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    std::vector<QAction*> modes;
    for (const char* text : {"Standard Screen Mode", "Full Screen with Menu Mode", "Full Screen Mode"})
        modes.push_back(actionWithText(*window, text));
    // Reads the buttons afresh at each call, so that one comparison shows both that the right
    // button is down and that the other two are up.
    const auto checked = [&] {
        std::vector<bool> states;
        for (QToolButton* b : buttons)
            states.push_back(b->isChecked());
        return states;
    };
    for (int i = 0; i < 3; ++i) {
        // Asserted before use, as the lookup by text gives null when an action has been renamed.
        ASSERT_NE(modes[i], nullptr);
        EXPECT_TRUE(buttons[i]->isCheckable() && buttons[i]->autoRaise());
        EXPECT_EQ(buttons[i]->size(), QSize(16, 16)) << "the 13 x 12 icon with room around it";
        EXPECT_EQ(buttons[i]->toolTip(), modes[i]->toolTip()) << "no keys of its own, so no brackets";
    }
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));

    buttons[1]->click();
    EXPECT_EQ(window->screenMode(), 1);
    EXPECT_TRUE(modes[1]->isChecked());
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    // A checkable button on its own would pop up on a second click and leave no mode marked.
    buttons[1]->click(); // the current mode's button stays down
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));

    // Now the other direction: first through the mode's action, then through the window's slot,
    // neither of which touches a button.
    modes[2]->trigger();
    EXPECT_EQ(window->screenMode(), 2);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    window->setScreenModeNormalSlot();
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
}

TEST_F(WindowTest, ChosenToolShowsInTheOptionsBar)
{
    makeWindow();
    openImage();
    auto* bar = window->findChild<ToolOptions*>();
    ASSERT_NE(bar, nullptr);
    KwTool* brush = window->brush(0);
    brush->selectToolSlot();
    // The tip on the icon label is the visible sign that the tool's selection has reached the bar.
    EXPECT_EQ(bar->iconLabel()->toolTip(), QStringLiteral("Current Tool: %1").arg(brush->displayName()));
}

// Reads the navigator's zoom box after triggering the window's actions, so a passing test shows
// that the two are connected and not just that the actions exist.
TEST_F(WindowTest, ZoomActionsGoThroughTheNavigator)
{
    makeWindow();
    auto* nav = window->findChild<NavigatorWindow*>(QStringLiteral("navigatorWindow_"));
    ASSERT_NE(nav, nullptr);
    QAction* zoomIn = window->action(TsMainWindow::ZoomInAction);
    QAction* zoomOut = window->action(TsMainWindow::ZoomOutAction);
    // Without an image there is nothing to zoom, so the action has to start disabled.
    EXPECT_FALSE(zoomIn->isEnabled());
    openImage(4000, 3000);
    ASSERT_TRUE(zoomIn->isEnabled());
    const double before = nav->zoomBox()->value();
    zoomIn->trigger();
    // One step multiplies by 1.25 and the step back divides by it: 40 would go to 50 and back to
    // 40. The tolerance leaves room for rounding in the box.
    EXPECT_NEAR(nav->zoomBox()->value(), before * 1.25, 0.01);
    zoomOut->trigger();
    EXPECT_NEAR(nav->zoomBox()->value(), before, 0.01);
    // All the way in: the action turns itself off.
    nav->zoomBox()->setValue(1600);
    // The value was set in the box and not by the action, so the action has to follow the zoom
    // itself and not count its own steps.
    EXPECT_FALSE(zoomIn->isEnabled());
}

TEST_F(WindowTest, ViewOptionsSitInTheStatusBarAndFollowTheImage)
{
    makeWindow();
    // The instance is fetched after makeWindow, because it is the window's own view options that
    // are wanted, as the parent check below confirms.
    ViewOptions* options = ViewOptions::instance();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->parentWidget(), window->statusBar());
    EXPECT_FALSE(options->showEdgesBox()->isEnabled());
    openImage();
    EXPECT_TRUE(options->showEdgesBox()->isEnabled());
    EXPECT_TRUE(options->showEdgesBox()->isChecked());
    // The box and the menu action keep each other in step.
    options->showEdgesBox()->click();
    // The click went to the box and is read from the action; the trigger that follows goes the
    // other way and is read from the box.
    EXPECT_FALSE(window->action(TsMainWindow::ShowEdgesAction)->isChecked());
    window->action(TsMainWindow::ShowEdgesAction)->trigger();
    EXPECT_TRUE(options->showEdgesBox()->isChecked());
}

// The view shows one scope's edges over the whole image, the image's or those of the active
// Patch when it is analysed separately: a change of scope repaints the whole view while
// "Show Object Edges" is on, and only the Patches' bounds while it is off.
TEST_F(WindowTest, AChangeOfTheEdgesShownRepaintsTheWholeView)
{
    makeWindow();
    openImage(40, 30);
    markAnalysed();
    // Three points as x, y pairs: (1, 1), (5, 1) and (5, 3). Both sessions point to this one local
    // outline, since the test needs only that each scope has edges, not that they differ.
    float points[] = {1, 1, 5, 1, 5, 3};
    SvOutline outline{points, 3, 0};
    SvSession* imageSession = model().segmentation()->analysisSession();
    imageSession->outlines = &outline;
    imageSession->outlineCount = 1;
    // The outlines were written straight into the session, so the segmentation has to be told to
    // take them up.
    model().segmentation()->refreshOutlines();
    SvSession* ownSession = fake.makeSession(40, 30);
    ownSession->outlines = &outline;
    ownSession->outlineCount = 1;
    KwRegion separate(&model()); // "Analyze Patch Separately", its own edges found
    separate.segmentation().setChecked(true);
    separate.segmentation().setAnalysisSession(ownSession);
    // Its separate analysis is left off, which puts it in the image's scope.
    KwRegion inImage(&model()); // shows the image's edges

    QAction* edges = window->action(TsMainWindow::ShowEdgesAction);
    ASSERT_TRUE(edges->isChecked());
    EXPECT_TRUE(model().showsCurrentEdges());
    // Set up after the image is open and the outlines are in place, so that none of that
    // preparation is recorded.
    QSignalSpy dirty(&model(), &KwModel::rectDirty);
    const auto wholeRepaints = [&] {
        // Counts only signals with exactly the image's rectangle, 40 x 30 from the origin, and the
        // exact hint. Repaints of a Patch's bounds pass through the spy uncounted.
        const auto n = std::count_if(dirty.begin(), dirty.end(), [](const QList<QVariant>& r) {
            return r.at(0).value<ImageRectF>() == ImageRectF(0, 0, 40, 30) && r.at(1).value<DirtyHint>() == DirtyExact;
        });
        dirty.clear();
        return n;
    };
    // The steps build on each other, as each starts from the Patch the one before left active.
    // Going from the separate Patch to the other changes the scope and repaints once; going on
    // from there to none stays with the image's edges and gives 0. The last step leaves no Patch
    // active, so the model does not keep a pointer to a local one.
    const struct {
        const char* name;
        KwRegion* active;
        bool edgesOn;
        long wholeRepaints;
    } steps[] = {
        {"the separate Patch made active", &separate, true, 1},
        {"left for a Patch in the image's scope", &inImage, true, 1},
        {"left for none: still the image's edges", nullptr, true, 0},
        {"made active again", &separate, true, 1},
        {"left for none", nullptr, true, 1},
        {"edges hidden: made active", &separate, false, 0},
        {"edges hidden: left", nullptr, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (edges->isChecked() != step.edgesOn)
            edges->trigger(); // F2, which repaints the view itself
        EXPECT_EQ(model().showsCurrentEdges(), step.edgesOn);
        // Drops what switching the edges has just recorded, so that only the change of the active
        // Patch is counted.
        dirty.clear();
        model().setActiveRegion(step.active, KwModel::Permanent);
        EXPECT_EQ(wholeRepaints(), step.wholeRepaints);
    }
    // The status bar's box drives it too.
    ViewOptions::instance()->showEdgesBox()->click();
    // The last step left the edges off, so the single click turned them on.
    EXPECT_TRUE(model().showsCurrentEdges());
    // The outline lives on this function's stack while the sessions outlast it, so both have to
    // let go of it before the test returns.
    imageSession->outlines = nullptr;
    imageSession->outlineCount = 0;
    ownSession->outlines = nullptr;
    ownSession->outlineCount = 0;
}

} // namespace

namespace {

// Like actionWithText, but takes only a checkable action that belongs to a group, so another
// action with the same text is passed over.
QAction* resolutionAction(TsMainWindow& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text && a->isCheckable() && a->actionGroup())
            return a;
    return nullptr;
}

TEST_F(WindowTest, ResolutionMenuMirrorsTheComboBox)
{
    makeWindow();
    QComboBox* box = ViewOptions::instance()->resolutionBox();
    QAction* quarter = resolutionAction(*window, QStringLiteral("1:4"));
    ASSERT_NE(quarter, nullptr);
    EXPECT_TRUE(resolutionAction(*window, QStringLiteral("1:1"))->isChecked());
    // Triggering "1:4" has to reach both the box and the model, whose divisor becomes 4.
    quarter->trigger();
    EXPECT_EQ(box->currentText(), QStringLiteral("1:4"));
    EXPECT_EQ(model().resolutionDivisor(), 4);
    // The way back, from the box to the menu. The text has to be one of the box's entries, since a
    // box that cannot be edited ignores any other. Checking "1:2" also has to release "1:4", so
    // that one resolution is marked at a time.
    box->setCurrentText(QStringLiteral("1:2"));
    EXPECT_TRUE(resolutionAction(*window, QStringLiteral("1:2"))->isChecked());
    EXPECT_FALSE(quarter->isChecked());
}

} // namespace

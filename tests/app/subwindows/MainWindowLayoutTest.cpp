// The main window's layout on a plain main window: first start, the stored layout, the
// default placement of the panels, the screen modes and the Tab key. Offscreen there is no
// window manager: maximised and full screen are states and flags, not real sizes.
#include "subwindows/SubWindowFixture.h"

#include "widgets/Browser.h"
#include "shell/MainWindowLayout.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using subwindowtest::Panel;

/// A window with the four dockable panels (the tip window the real one), the two free ones,
/// an "Options" bar and the screen-mode actions, and its layout.
struct LayoutWindow {
    // The member initialisers have already built the window and the panels when this body runs. It
    // adds the bar, the actions and the tip window's dock, and creates the layout last, from parts
    // that are all complete.
    LayoutWindow()
    {
        options = w.main.addToolBar(QStringLiteral("Options"));
        options->addAction(QStringLiteral("o"));
        modes = new QActionGroup(&w.main);
        // The actions are added in the order of the mode numbers, so an action's index in the
        // group is its mode.
        for (const char* text : {"Standard Screen Mode", "Full Screen with Menu Mode", "Full Screen Mode"}) {
            QAction* a = modes->addAction(QString::fromLatin1(text));
            a->setCheckable(true);
        }
        // This text is what the tip window is expected to show in full-screen mode.
        modes->actions().at(2)->setWhatsThis(QStringLiteral("<p>Press F to leave full screen</p>"));
        w.main.menuBar()->addMenu(&w.menu);
        // Window::panel() gives the other dockable panels their dock; the tip window is made
        // directly and needs it set here.
        tip->setFakeDock(w.dock);
        MainWindowParts parts;
        parts.window = &w.main;
        parts.dock = w.dock;
        parts.navigator = nav.get();
        parts.edgeFinding = edges.get();
        parts.edgeBlending = blend.get();
        parts.tip = tip.get();
        parts.colourWorkspace = colours.get();
        parts.patchProperties = patch.get();
        parts.subWindows = {nav.get(), edges.get(), blend.get(), tip.get(), colours.get(), patch.get()};
        parts.optionsBar = options;
        parts.screenModes = modes;
        parts.fullScreenAction = modes->actions().at(2);
        layout = std::make_unique<MainWindowLayout>(parts);
    }
    QList<KwSubWindow*> dockables() const { return {nav.get(), edges.get(), blend.get(), tip.get()}; }
    // The result is -1 when no action is checked, since a null action is not in the list.
    int checkedMode() const { return int(modes->actions().indexOf(modes->checkedAction())); }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The order of the members matters. The window comes first because the panels' initialisers
    // use it, and it is destroyed last, after the panels that are its children. The layout stands
    // at the end, so it goes before everything it points to.
    subwindowtest::Window w;
    QToolBar* options = nullptr;
    QActionGroup* modes = nullptr;
    std::unique_ptr<Panel> nav = w.panel(QStringLiteral("Navigator"));
    std::unique_ptr<Panel> edges = w.panel(QStringLiteral("Edge Finding"));
    std::unique_ptr<Panel> blend = w.panel(QStringLiteral("Edge Blending"));
    std::unique_ptr<TipWindow> tip = std::make_unique<TipWindow>(&w.main, &w.menu, QStringLiteral("Ctrl+T"));
    std::unique_ptr<Panel> colours = w.panel(QStringLiteral("Colours"), true);
    std::unique_ptr<Panel> patch = w.panel(QStringLiteral("Patch Properties"), true);
    std::unique_ptr<MainWindowLayout> layout;
};

// Clears the application's settings on both sides of a test, so that no layout saved by one test
// is restored by the next. A test that needs a second start builds another LayoutWindow within its
// own body.
class MainWindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(MainWindowLayoutTest, FirstStartDocksAndWantsTheDockablesInAMaximisedStandardWindow)
{
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    // The normal geometry is the one the window would return to, so it can be checked while the
    // window is maximised.
    EXPECT_EQ(x.w.main.normalGeometry(), MainWindowLayout::insetArea(LayoutWindow::available()));
    EXPECT_TRUE(x.w.main.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(x.layout->screenMode(), MainWindowLayout::Standard);
    EXPECT_EQ(x.checkedMode(), 0);
    EXPECT_TRUE(x.w.main.menuBar()->isVisible());
    for (KwSubWindow* sub : x.dockables()) {
        SCOPED_TRACE(sub->objectName().toStdString());
        EXPECT_EQ(sub->parentWidget(), x.w.dock);
        EXPECT_TRUE(sub->wantedVisible());
        EXPECT_TRUE(sub->isVisible());
    }
    EXPECT_TRUE(x.w.dock->isVisible());
    // The free windows have to be asked for by the user, even on the first start.
    for (KwSubWindow* free : {static_cast<KwSubWindow*>(x.colours.get()), static_cast<KwSubWindow*>(x.patch.get())}) {
        EXPECT_FALSE(free->wantedVisible());
        EXPECT_FALSE(free->isVisible());
    }
    x.layout->saveWindowLayout();
    EXPECT_TRUE(QSettings().value("UI/Maximized").toBool()) << "the next start is maximised too";
}

TEST_F(MainWindowLayoutTest, InsetAndFitArithmetic)
{
    // A tenth of the width and of the height goes on each side: 80 and 60 here, which leaves 640
    // by 480.
    EXPECT_EQ(MainWindowLayout::insetArea({0, 0, 800, 600}), QRect(80, 60, 640, 480));
    // The margins 100.5 and 70.5 round up to 101 and 71. The left edge is 10 + 101 = 111 and the
    // width 1005 - 202 = 803; the top is 20 + 71 = 91 and the height 705 - 142 = 563.
    EXPECT_EQ(MainWindowLayout::insetArea({10, 20, 1005, 705}), QRect(111, 91, 803, 563)) << "qRound of 100.5 and 70.5";

    const QRect area(0, 0, 800, 600);
    struct Row {
        QRect geometry, fitted;
    };
    // The size is cut to the area and the position moved only as far as needed. In the third row
    // 600 + 400 passes the right edge by 200, so the left edge comes back to 400; 500 + 300 passes
    // the bottom by 200, so the top becomes 300.
    const Row rows[] = {
        {{100, 50, 400, 300}, {100, 50, 400, 300}},    // inside: unchanged
        {{-50, -40, 1200, 900}, {0, 0, 800, 600}},     // larger than the screen: cut, moved onto it
        {{600, 500, 400, 300}, {400, 300, 400, 300}},  // past the right and bottom edges
        {{-30, 100, 200, 100}, {0, 100, 200, 100}},    // past the left edge
        {{300, -20, 200, 700}, {300, 0, 200, 600}},    // too tall, above the top
    };
    for (const Row& row : rows)
        EXPECT_EQ(MainWindowLayout::fittedInto(row.geometry, area), row.fitted) << row.geometry.x();

    // Corners at the int limits, where a QRect's width and height overflow an int.
    const auto corners = [](int left, int top, int right, int bottom) {
        // The usual QRect constructor takes a width and a height, which could not express these
        // rectangles, so the corners are set directly.
        QRect r;
        r.setCoords(left, top, right, bottom);
        return r;
    };
    // QRect's corners are inclusive: 10 to 20 is 11 high, and INT_MAX - 5 to INT_MAX is 6 wide,
    // which puts the third rectangle at 800 - 6 = 794 and 600 - 6 = 594. The last one is 10 wide
    // and lies far to the left and above, so it moves to the origin at full size.
    const Row extremes[] = {
        {corners(INT_MIN, INT_MIN, INT_MAX, INT_MAX), area},
        {corners(INT_MIN, 10, INT_MAX - 1, 20), {0, 10, 800, 11}},
        {corners(INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX), {794, 594, 6, 6}},
        {corners(INT_MIN, INT_MIN, INT_MIN + 9, INT_MIN + 9), {0, 0, 10, 10}},
    };
    for (const Row& row : extremes)
        EXPECT_EQ(MainWindowLayout::fittedInto(row.geometry, area), row.fitted) << row.geometry.x();
}

// A normal geometry stored at the int limits comes back fitted onto the screen.
TEST_F(MainWindowLayoutTest, StoredNormalGeometryAtTheIntLimitsIsFittedOntoTheScreen)
{
    QRect huge;
    // The width is right - left + 1 = 2147483646 + 2147483648 + 1 = 4294967295, which is -1 in 32
    // bits. A check for large widths alone would therefore let it pass.
    huge.setCoords(INT_MIN, INT_MIN, INT_MAX - 1, INT_MAX - 1); // stored as x, y, -1, -1
    {
        QSettings settings;
        // The stored layout is only used when this version matches; with 1 in its place, as in the
        // next test, the defaults would apply and the geometry below would never be read.
        settings.setValue("PersistVersion", 0);
        settings.setValue("UI/ScreenMode", 0);
        settings.setValue("UI/Maximized", false);
        settings.setValue("UI/NormalGeometry", huge);
    }
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    const QRect area = LayoutWindow::available();
    // Checked once straight after the restore and once after a full round of the three modes,
    // which brings the window back to Standard through the remembered normal geometry.
    for (int toggles : {0, 3}) {
        for (int i = 0; i < toggles; ++i)
            x.layout->toggleScreenModeSlot();
        EXPECT_EQ(x.w.main.geometry().size(), area.size());
        EXPECT_TRUE(area.contains(x.w.main.geometry().topLeft()));
    }
}

TEST_F(MainWindowLayoutTest, SavedLayoutComesBackAndAnotherVersionIsIgnored)
{
    QByteArray tipState;
    {
        LayoutWindow x;
        x.layout->restoreWindowLayout();
        // The first start leaves the window maximised. It has to be normal before the geometry is
        // set, so that 120, 90, 500, 400 becomes the normal geometry and the saved maximised flag
        // is false.
        x.w.main.showNormal();
        x.w.main.setGeometry(120, 90, 500, 400);
        x.tip->closeViewSlot();
        // The mode changes after the geometry is set, so the save happens while the window covers
        // the screen. What must be stored is the geometry from before the change, not the current
        // one.
        x.layout->setScreenMode(MainWindowLayout::FullScreenWithMenu, false);
        x.layout->saveWindowLayout();
        tipState = QSettings().value("UI/SubWindows/DockWidget: Tip").toByteArray();
    }
    // Reading the first byte below needs an array that is not empty.
    ASSERT_FALSE(tipState.isEmpty());
    EXPECT_EQ(tipState.at(0), 0) << "the tip window is no longer wanted";
    {
        LayoutWindow x;
        x.layout->restoreWindowLayout();
        EXPECT_EQ(x.layout->screenMode(), MainWindowLayout::FullScreenWithMenu);
        EXPECT_EQ(x.checkedMode(), 1);
        EXPECT_TRUE(x.w.main.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(x.layout->normalGeometry(), QRect(120, 90, 500, 400)) << "the last Standard mode's";
        EXPECT_FALSE(x.layout->wasMaximized());
        EXPECT_TRUE(x.nav->wantedVisible());
        EXPECT_FALSE(x.tip->wantedVisible());
        EXPECT_TRUE(x.nav->isWindow()) << "floating in a full-screen mode";
        EXPECT_TRUE(x.nav->isVisible());
    }

    // Only the version changes; the other keys still hold the layout saved above. Its full-screen
    // mode, unwanted tip window and normal window state all differ from the defaults, so each
    // check below tells an ignored layout from a restored one.
    QSettings().setValue("PersistVersion", 1);
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    EXPECT_EQ(x.layout->screenMode(), MainWindowLayout::Standard) << "the whole layout is ignored";
    EXPECT_TRUE(x.tip->wantedVisible());
    EXPECT_EQ(x.tip->parentWidget(), x.w.dock);
    EXPECT_TRUE(x.w.main.windowState().testFlag(Qt::WindowMaximized));
}

/// Content whose size hint is taller than its minimum, as a panel of sliders and buttons.
QWidget* contentTallerThanItsMinimum(int extra)
{
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->addWidget(new QLabel(QStringLiteral("content")));
    // A Preferred spacer asks for its full height but may shrink to nothing, so the content's size
    // hint exceeds its minimum height by the extra pixels.
    rows->addSpacerItem(new QSpacerItem(10, extra, QSizePolicy::Minimum, QSizePolicy::Preferred));
    return content;
}

// The side panels' places for when they float: a column from the screen's right edge, each
// below the one before by the height it takes floating, a new column where one would reach
// past the screen's bottom. Floating, none covers another.
TEST_F(MainWindowLayoutTest, DefaultPlacementStacksTheSidePanelsOffEachOther)
{
    LayoutWindow x;
    // With a hint well above the minimum, a placement that reckoned with minimum heights would put
    // the next panel too high, under this one.
    x.nav->setWidget(contentTallerThanItsMinimum(120));
    // Tall enough that the edge-blending window starts a second column.
    x.edges->widget()->setMinimumHeight(LayoutWindow::available().height() / 3);
    // A third and 45 per cent already take 78 per cent of the screen's height, before the
    // navigator, the space above the column and the gaps are counted.
    x.blend->widget()->setMinimumHeight(LayoutWindow::available().height() * 45 / 100);
    x.layout->restoreWindowLayout();
    EXPECT_EQ(x.nav->floatingSize(), QSize(-1, -1)) << "the placement waits for the idle event loop";
    // Runs the placement that the restore left for the event loop.
    QCoreApplication::processEvents();
    ASSERT_NE(x.nav->floatingSize(), QSize(-1, -1));
    x.layout->setDefaultSubWindowStateSlot(); // again, over the window's settled geometry
    EXPECT_EQ(x.nav->parentWidget(), x.w.dock) << "docked windows are only told their place";

    const QRect area = LayoutWindow::available();
    int column = 0;
    // The whole column shares one left edge, set by the widest of the dockable panels.
    for (KwSubWindow* sub : x.dockables())
        column = std::max(column, sub->sizeHint().width());
    // The top of a column is 12 pixels below the "Options" bar, in screen coordinates, as the
    // floating positions are.
    const int y0 = x.options->mapToGlobal(QPoint(0, x.options->height())).y() + 12;
    // QRect::right() is the last pixel inside, one less than left plus width. On a screen 800 wide
    // starting at 0, a column of 200 would begin at 799 - 26 - 200 = 573.
    EXPECT_EQ(x.nav->floatingPosition(), QPoint(area.right() - 26 - column, y0));
    EXPECT_EQ(x.edges->floatingPosition().x(), x.nav->floatingPosition().x());
    EXPECT_LT(x.blend->floatingPosition().x(), x.nav->floatingPosition().x()) << "a new column";
    EXPECT_EQ(x.blend->floatingPosition().y(), y0);

    // This mode makes the docked panels float, which puts the places they were told to use.
    x.layout->setScreenMode(MainWindowLayout::FullScreenWithMenu, false);
    const QList<KwSubWindow*> panels = x.dockables();
    for (qsizetype i = 0; i < panels.size(); ++i) {
        const QRect frame = panels.at(i)->frameGeometry();
        SCOPED_TRACE(panels.at(i)->objectName().toStdString());
        ASSERT_TRUE(panels.at(i)->isWindow() && panels.at(i)->isVisible());
        EXPECT_EQ(panels.at(i)->height(), panels.at(i)->floatingSize().height()) << "floats at the height placed for";
        EXPECT_TRUE(area.contains(frame));
        // Starting at i + 1 compares each pair once and never a panel with itself.
        for (qsizetype j = i + 1; j < panels.size(); ++j)
            EXPECT_FALSE(frame.intersects(panels.at(j)->frameGeometry())) << panels.at(j)->objectName().toStdString();
    }
}

// The free windows start beside the palette's place below the "Options" bar, the Patch
// properties below the colour workspace, or beside it where it would not fit: wholly on the
// screen and off each other either way.
TEST_F(MainWindowLayoutTest, DefaultPlacementPutsTheFreeWindowsOnTheScreenOffEachOther)
{
    struct Row {
        const char* name;
        int colourHeight;
        bool below;
    };
    // The Patch properties take at least a third of the screen's height. Under a colour workspace
    // of 60 that fits; under one of 70 per cent the two together exceed the screen, so the window
    // has to go beside it.
    const Row rows[] = {{"room below", 60, true}, {"no room below", LayoutWindow::available().height() * 7 / 10, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayoutWindow x;
        // The minimum heights are set before the restore, since the placement that runs from the
        // event loop reads the sizes.
        x.colours->widget()->setMinimumHeight(row.colourHeight);
        x.patch->widget()->setMinimumHeight(LayoutWindow::available().height() / 3);
        x.layout->restoreWindowLayout();
        QCoreApplication::processEvents();
        // The free windows are not wanted by default, so they are shown explicitly; the second
        // pass through the event loop lets their geometry settle before it is measured.
        x.colours->userShow();
        x.patch->userShow();
        QCoreApplication::processEvents();

        const QRect area = LayoutWindow::available();
        // What the frame adds to the main window's height. The expected left edge of the colour
        // workspace lies this much further in, on top of the 8 pixels.
        const int g = x.w.main.frameGeometry().height() - x.w.main.geometry().height();
        const int y0 = x.options->mapToGlobal(QPoint(0, x.options->height())).y() + 12;
        const QRect colours = x.colours->frameGeometry();
        const QRect patch = x.patch->frameGeometry();
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(patch.x()).arg(patch.y()).arg(patch.width()).arg(patch.height()).toStdString());
        EXPECT_EQ(colours.topLeft(), QPoint(area.left() + 8 + g, y0));
        EXPECT_EQ(x.colours->size(), x.colours->sizeHint()) << "free windows are resized and moved at once";
        EXPECT_TRUE(area.contains(colours));
        EXPECT_TRUE(area.contains(patch));
        EXPECT_FALSE(colours.intersects(patch));
        if (row.below)
            EXPECT_EQ(patch.left(), colours.left());
        else
            EXPECT_EQ(patch.top(), colours.top()) << "beside it";
    }

    // A free window with a stored place keeps it.
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    QCoreApplication::processEvents();
    // The window floats before it is moved, so that the position is a floating one and becomes
    // part of the saved state.
    x.colours->setFloatingMode(true, true);
    x.colours->move(300, 200);
    // Restoring its own state gives the window a stored place without going through the settings.
    // The default placement must then leave it at 300, 200.
    x.colours->restoreState(x.colours->saveState());
    x.layout->setDefaultSubWindowStateSlot();
    EXPECT_EQ(x.colours->pos(), QPoint(300, 200));
}

TEST_F(MainWindowLayoutTest, ScreenModesSetFlagsStatesAndMenuBar)
{
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    struct Row {
        int mode;
        bool frameless, fullScreen, maximised, menuBar, floating;
    };
    // The window starts in Standard, so the order 1, 2, 0 makes every row a real change, and the
    // last row shows that the maximised state and the docked panels return.
    const Row rows[] = {
        {1, true, false, false, true, true},
        {2, false, true, false, false, true},
        {0, false, false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        x.layout->setScreenMode(row.mode, false);
        EXPECT_EQ(x.layout->screenMode(), row.mode);
        EXPECT_EQ(x.checkedMode(), row.mode);
        EXPECT_EQ(x.w.main.windowFlags().testFlag(Qt::FramelessWindowHint), row.frameless);
        EXPECT_EQ(x.w.main.windowState().testFlag(Qt::WindowFullScreen), row.fullScreen);
        EXPECT_EQ(x.w.main.windowState().testFlag(Qt::WindowMaximized), row.maximised);
        EXPECT_EQ(x.w.main.menuBar()->isVisible(), row.menuBar);
        EXPECT_TRUE(x.w.main.isVisible());
        for (KwSubWindow* sub : x.dockables()) {
            EXPECT_EQ(sub->isWindow(), row.floating) << sub->objectName().toStdString();
            EXPECT_TRUE(sub->isVisible()) << "a wanted window stays shown";
        }
        // The first full-screen mode is not the window system's: a frameless window is laid over
        // the available area, and the menu bar stays.
        if (row.mode == 1) {
            EXPECT_EQ(x.w.main.geometry(), LayoutWindow::available());
        }
        // The text is the What's This text of the full-screen action, shown without its markup.
        if (row.mode == 2) {
            EXPECT_EQ(x.tip->browser()->toPlainText(), QStringLiteral("Press F to leave full screen"));
        }
    }
    // The modes run from 0 to 2, so 3 is the first number past them. The mode must stay at the 0
    // left by the last row.
    x.layout->setScreenMode(3, false);
    EXPECT_EQ(x.layout->screenMode(), 0) << "an unknown mode is refused";
}

TEST_F(MainWindowLayoutTest, ThreeTogglesReturnToStandardWithTheOldNormalGeometry)
{
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    // A geometry set on a maximised window would not be its normal one, so the window leaves that
    // state first.
    x.w.main.showNormal();
    const QRect normal(100, 80, 520, 410);
    x.w.main.setGeometry(normal);
    for (int expected : {1, 2, 0}) {
        x.layout->toggleScreenModeSlot();
        EXPECT_EQ(x.layout->screenMode(), expected);
    }
    EXPECT_EQ(x.w.main.geometry(), normal);
    EXPECT_FALSE(x.w.main.windowState().testFlag(Qt::WindowMaximized));

    // An oversized normal geometry comes back cut onto the screen.
    const QRect area = LayoutWindow::available();
    // On a screen of 800 by 600 this is 1040 by 780, starting 40 to the left and 30 above. Three
    // toggles leave Standard and come back to it, and the way back is where the geometry is
    // fitted.
    x.w.main.setGeometry(area.adjusted(-40, -30, 200, 150));
    for (int i = 0; i < 3; ++i)
        x.layout->toggleScreenModeSlot();
    EXPECT_EQ(x.w.main.geometry().size(), area.size());
    EXPECT_TRUE(area.contains(x.w.main.geometry().topLeft()));
}

TEST_F(MainWindowLayoutTest, TabHidesEveryPanelShiftTabTheSubWindows)
{
    struct Row {
        const char* keys; // t Tab, s Shift+Tab
        int hidden;
        bool optionsShown, subWindowsShown;
    };
    // The hidden state is 0 for nothing, 1 for the bar and the sub-windows, and 2 for the
    // sub-windows alone. Either key repeated undoes itself, while the other key switches between 1
    // and 2: "st" goes 0, 2, 1 and "ts" goes 0, 1, 2, which brings the "Options" bar back.
    const Row rows[] = {
        {"t", 1, false, false}, {"tt", 0, true, true}, {"s", 2, true, false},
        {"st", 1, false, false}, {"ss", 0, true, true}, {"ts", 2, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        // A fresh window for each row starts the key sequence from state 0.
        LayoutWindow x;
        x.layout->restoreWindowLayout();
        for (const char* k = row.keys; *k; ++k)
            x.layout->tabPressed(*k == 's');
        EXPECT_EQ(x.layout->panelsHidden(), row.hidden);
        EXPECT_EQ(x.options->isVisible(), row.optionsShown);
        for (KwSubWindow* sub : x.dockables())
            EXPECT_EQ(sub->isVisible(), row.subWindowsShown);
    }
    LayoutWindow x;
    x.layout->restoreWindowLayout();
    x.layout->tabPressed(true);
    // Triggering flips the action, so it has to be unchecked beforehand for the trigger to mean
    // "show".
    ASSERT_FALSE(x.tip->toggleAction()->isChecked());
    x.tip->toggleAction()->trigger(); // shown again although the others stay hidden
    EXPECT_TRUE(x.tip->isVisible());
    EXPECT_FALSE(x.nav->isVisible());
}

} // namespace

// Sub-windows on a plain main window: docking and floating, the title bar, the toggle action,
// saved states and the visibility rule.
#include "subwindows/SubWindowFixture.h"

#include "canvas/ImageView.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "widgets/FakeDock.h"
#include "widgets/KwSubWindow.h"
#include "widgets/KwSubWindowLayout.h"
#include "widgets/TitleButton.h"
#include "widgets/TitleWidget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using subwindowtest::Window;

TEST(SubWindow, DocksUnderCyanTitleAndFloatsWithoutIt)
{
    Window w;
    auto panel = w.panel(QStringLiteral("Edges"));
    // Marks the panel as wanted first; docking then keeps it shown, because a change between
    // docked and floating does not alter that wish.
    panel->toggleViewSlot(true);
    panel->setFloatingMode(false, false);
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), w.dock);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(w.dock->isVisible());
    EXPECT_TRUE(panel->titleWidget()->isVisible());
    EXPECT_EQ(panel->titleWidget()->palette().color(QPalette::Window), QColor(0, 189, 242));
    EXPECT_EQ(panel->titleWidget()->label()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(panel->titleWidget()->label()->text(), QStringLiteral("Edges"));
    EXPECT_EQ(panel->objectName(), QStringLiteral("DockWidget: Edges"));
    EXPECT_EQ(panel->toolTip(), QStringLiteral("Edges (Ctrl+T)"));

    panel->setFloatingMode(true, false);
    // The Qt::Tool flag makes the panel a window of its own although it still has the main window
    // as its parent.
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), &w.main);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel->isVisible()) << "a wanted window stays shown across float";
    EXPECT_FALSE(panel->titleWidget()->isVisible());
    EXPECT_FALSE(w.dock->isVisible()) << "the empty dock hides";

    panel->setFloatingMode(false, false);
    EXPECT_TRUE(panel->isVisible()) << "and across dock";
    EXPECT_TRUE(panel->titleWidget()->isVisible());
}

TEST(SubWindow, TitleButtonHidesAndActionShowsAgain)
{
    Window w;
    auto panel = w.panel(QStringLiteral("Blend"));
    panel->setFloatingMode(false, false);
    // The action starts unchecked, so the first trigger shows the panel.
    panel->toggleAction()->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->toggleAction()->isChecked());
    // The button must also uncheck the action. Were it left checked, the next trigger would flip
    // it to off and the panel would stay hidden.
    QTest::mouseClick(panel->titleWidget()->button(), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->wantedVisible());
    EXPECT_FALSE(panel->toggleAction()->isChecked());
    panel->toggleAction()->trigger();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->toggleAction()->isChecked());
}

// wanted, hidden by Tab, action enabled (tab allowed) -> shown
TEST(SubWindow, VisibilityTruthTable)
{
    struct Row { bool wanted, byTab, tabAllowed, shown; };
    // A panel is shown only when it is wanted, not hidden by Tab and allowed on the current tab;
    // one failing condition is enough to hide it.
    const Row rows[] = {
        {false, false, true, false}, {true, false, true, true}, {true, true, true, false},
        {true, false, false, false}, {true, true, false, false}, {false, true, false, false},
    };
    Window w;
    for (const Row& row : rows) {
        auto panel = w.panel(QStringLiteral("Colours"), true); // viewTabs: the Workspace tab only
        panel->setFloatingMode(true, true);
        panel->viewTabChangedSlot(row.tabAllowed ? ImageView::Workspace : ImageView::Cutout);
        panel->toggleViewSlot(row.wanted);
        // Tab's hiding is set after the toggle, because toggling a panel on clears it. In the
        // opposite order the row that is wanted, hidden by Tab and allowed would come out shown.
        panel->setHiddenByTab(row.byTab);
        EXPECT_EQ(panel->isVisible(), row.shown)
            << row.wanted << row.byTab << row.tabAllowed;
    }
    auto panel = w.panel(QStringLiteral("Tip"));
    panel->setFloatingMode(true, true);
    panel->setHiddenByTab(true);
    panel->toggleViewSlot(true);
    EXPECT_TRUE(panel->isVisible()) << "toggling on clears Tab's hiding";
    panel->viewTabChangedSlot(0);
    panel->userShow();
    EXPECT_TRUE(panel->isVisible()) << "userShow shows in any case";
}

TEST(SubWindow, SaveAndRestoreStates)
{
    Window w;
    auto panel = w.panel(QStringLiteral("Nav"));
    // These are the values to fall back on when a state carries no geometry of its own.
    panel->setFloatingSize(QSize(150, 120));
    panel->setFloatingPosition(QPoint(30, 40));

    // An empty state means there is nothing stored: the panel is not wanted and has no floating
    // geometry.
    panel->restoreState(QByteArray());
    EXPECT_FALSE(panel->wantedVisible());
    EXPECT_TRUE(panel->floatingGeometry().isEmpty());

    panel->restoreState(QByteArray(1, 1));
    EXPECT_TRUE(panel->wantedVisible());
    EXPECT_EQ(panel->size(), QSize(150, 120)) << "one byte: the floating size and position";
    EXPECT_EQ(panel->pos(), QPoint(30, 40));

    // The panel has to be floating before the move, so that the saved state holds a floating
    // position.
    panel->setFloatingMode(true, true);
    panel->updateVisibility();
    panel->move(60, 70);
    // A full state is one byte for the wanted flag followed by the geometry, which is why the
    // geometry is compared with everything from the second byte on.
    const QByteArray full = panel->saveState();
    ASSERT_GT(full.size(), 1);
    EXPECT_EQ(full.at(0), 1);

    auto other = w.panel(QStringLiteral("Nav2"));
    other->restoreState(full);
    EXPECT_TRUE(other->wantedVisible());
    EXPECT_EQ(other->floatingGeometry(), full.mid(1));
    EXPECT_EQ(other->size(), panel->size());

    auto colours = w.panel(QStringLiteral("Colours"), true);
    colours->restoreState(full);
    EXPECT_FALSE(colours->wantedVisible()) << "free-floating windows never restore visibility";
}

TEST(SubWindow, NarrowDockGrowsToWiderWindow)
{
    Window w;
    auto narrow = w.panel(QStringLiteral("A"));
    auto wide = w.panel(QStringLiteral("B"));
    // The dock is squeezed to about 100 below, far less than this panel needs.
    wide->widget()->setMinimumWidth(300);
    narrow->toggleViewSlot(true);
    narrow->setFloatingMode(false, false);
    w.splitter->setSizes({700, 100});
    // The total is read back after setSizes(), since the splitter spreads the requested sizes over
    // the width it really has.
    const int total = w.splitter->sizes().at(0) + w.splitter->sizes().at(1);
    wide->toggleViewSlot(true);
    wide->setFloatingMode(false, false);
    // Called directly so that the dock adjusts its width before the sizes are read.
    w.dock->childVisibilityChanged();
    EXPECT_GE(w.splitter->sizes().at(1), wide->minimumSizeHint().width());
    EXPECT_EQ(w.splitter->sizes().at(0) + w.splitter->sizes().at(1), total) << "the width comes from the image view";
}

TEST(SubWindow, EscapeIsSignalledBackspaceDeletesTheActivePatchOtherKeysGoOn)
{
    KwModel model;
    Window w;
    auto panel = w.panel(QStringLiteral("Edges"));
    panel->toggleViewSlot(true);
    panel->setFloatingMode(false, false);
    int escapes = 0;
    QObject::connect(panel.get(), &KwSubWindow::escapeKeyPressed, [&escapes](QKeyEvent*) { ++escapes; });

    // The QPointer turns null when the region is deleted, which is how the test sees the deletion
    // without touching freed memory.
    QPointer<KwRegion> patch(new KwRegion(&model));
    patch->addToModel();
    // The region is in the model but not active, so the key must leave it alone; the same key is
    // pressed again once it is active.
    QTest::keyClick(panel.get(), Qt::Key_Backspace);
    EXPECT_FALSE(patch.isNull()) << "no active Patch: nothing is deleted";
    model.setActiveRegion(patch, KwModel::Permanent);
    QTest::keyClick(panel.get(), Qt::Key_Backspace);
    EXPECT_TRUE(patch.isNull());
    EXPECT_TRUE(model.regions().isEmpty());

    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // keyClick() makes its own event, whose state could not be read afterwards, so this one is
    // built and sent by hand. An event starts out accepted, and finding it not accepted means that
    // the panel ignored it.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(panel.get(), &other);
    EXPECT_FALSE(other.isAccepted()) << "left to the parent";
}

TEST(SubWindow, LayoutAndButtonHints)
{
    KwSubWindowLayout layout;
    layout.addSpacing(20);
    const int natural = layout.sizeHint().width();
    // A width hint set from outside replaces the width computed from the contents, and -1 gives
    // the computed one back.
    layout.widthHint = natural + 50;
    EXPECT_EQ(layout.sizeHint().width(), natural + 50);
    layout.widthHint = -1;
    EXPECT_EQ(layout.sizeHint().width(), natural);

    TitleButton button;
    button.setIcon(QIcon());
    // An empty icon yields no pixmap, so only the 4 pixels of padding remain.
    EXPECT_EQ(button.sizeHint(), QSize(4, 4));
    QPixmap pixmap(10, 6);
    pixmap.fill(Qt::red);
    button.setIcon(QIcon(pixmap));
    const int small = button.style()->pixelMetric(QStyle::PM_SmallIconSize);
    // QIcon does not enlarge a pixmap. With a small icon size of 16, the 10 by 6 pixmap stays as
    // it is, the longer side gives 10, and the button asks for a square of 14 by 14.
    const int s = qMax(QIcon(pixmap).pixmap(small).width(), QIcon(pixmap).pixmap(small).height());
    EXPECT_EQ(button.sizeHint(), QSize(s + 4, s + 4));
    EXPECT_EQ(button.minimumSizeHint(), button.sizeHint());
}

} // namespace

// The main window's View menu: the view tabs, "Show Object &Edges", zooming through the
// navigator and the zoom tool, and the view-tab forwards of the tools' hooks.

#include "shell/TsMainWindowActionRow.h"

#include "canvas/ImageView.h"
#include "canvas/ZoomTool.h"
#include "model/KwRegion.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/Navigator.h"
#include "shell/NavigatorWindow.h"
#include "shell/RegionalProperties.h"
#include "shell/ViewOptions.h"

#include <QMenu>

#include <tuple>

void TsMainWindow::createViewActions()
{
    using Row = TsMainWindowActionRow;
    // The zoom keys' tips do not name them. Their target, the navigator, comes with its own
    // window (createNavigator).
    static const Row rows[] = {
        {.id = ZoomInAction, .text = QT_TR_NOOP("Zoom &In"), .keys = QT_TR_NOOP("=; +; Ctrl+=; Ctrl++"),
            .keysInTip = false, .icon = ":images/stock_zoom-in.png",
            .handler = Row::ByName{Row::Navigator, SLOT(zoomInSlot())}},
        {.id = ZoomOutAction, .text = QT_TR_NOOP("Zoom &Out"), .keys = QT_TR_NOOP("-; Ctrl+-"), .keysInTip = false,
            .icon = ":images/stock_zoom-out.png", .handler = Row::ByName{Row::Navigator, SLOT(zoomOutSlot())}},
        {.id = FitOnScreenAction, .text = QT_TR_NOOP("&Fit on Screen"), .keys = QT_TR_NOOP("Ctrl+0"),
            .handler = Row::ByName{Row::View, SLOT(fitImageOnScreenSlot())}},
        {.id = ActualPixelsAction, .text = QT_TR_NOOP("Actual Pixels"), .keys = QT_TR_NOOP("Alt+Ctrl+0"),
            .handler = Row::ByName{Row::View, SLOT(zoomTo100PercentSlot())}},
        {.id = ShowEdgesAction, .text = QT_TR_NOOP("Show Object &Edges"), .keys = QT_TR_NOOP("F2"), .checkable = true,
            .handler = qOverload<>(&KwModel::signalDirtyImageSlot)},
    };
    makeActions(rows);
}

void TsMainWindow::createViewMenu()
{
    QMenu* view = menus_[ViewMenu];
    // The view's three tab actions come first; addTabAction inserts later ones before the
    // separator that follows them.
    view->addActions(imageView_->tabActions());
    viewTabSeparator_ = view->addSeparator();
    addExisting(view, {ShowEdgesAction});
    view->addSeparator();
    createScreenModeMenu(view);
    view->addSeparator();
    addExisting(view, {ZoomInAction, ZoomOutAction, ActualPixelsAction, FitOnScreenAction});
    view->addSeparator();
    // The hand and zoom tools add themselves.
}

void TsMainWindow::addTabAction(QAction* action)
{
    if (action && viewTabSeparator_)
        menus_[ViewMenu]->insertAction(viewTabSeparator_, action);
}

// ---- View tabs ---------------------------------------------------------------------------

int TsMainWindow::currentViewTab() const
{
    return imageView_->currentViewTab();
}

void TsMainWindow::ensureViewTab(int allowed, int target)
{
    imageView_->ensureViewTab(allowed, ImageView::ViewTab(target));
}

void TsMainWindow::setCurrentViewTab(int tab)
{
    imageView_->ensureViewTab(tab, ImageView::ViewTab(tab));
}

// ---- Object edges ------------------------------------------------------------------------

void TsMainWindow::updateShowEdgesSlot()
{
    // A Patch analysed separately asks the Patch panel, else the Edge Finding window
    // answers; the menu action and the status bar's check box follow.
    QAction* edges = actions_[ShowEdgesAction];
    if (!edges || !KwModel::instance()->sourceImage())
        return;
    KwRegion* active = KwModel::instance()->activeRegion();
    bool allowed = false;
    if (active && active->segmentation().isChecked()) {
        if (!patchProperties_)
            return;
        allowed = patchProperties_->edgePanel()->showEdgesAllowed();
    } else if (edgeFinder_) {
        allowed = edgeFinder_->showEdgesAllowed();
    } else {
        return;
    }
    edges->setEnabled(allowed);
    if (viewOptions_)
        viewOptions_->setShowVectorEdgesEnabled(allowed);
}

// ---- Navigator and zoom tool -------------------------------------------------------------

void TsMainWindow::createNavigator()
{
    navigatorWindow_ = new NavigatorWindow(this, menus_[WindowMenu], tr("F6"));
    navigatorWindow_->setObjectName(QStringLiteral("navigatorWindow_"));
    navigatorWindow_->setFakeDock(fakeDock_);
    NavigatorWindow* nav = navigatorWindow_;
    Navigator* thumbnail = nav->navigator();
    connect(KwModel::instance(), &KwModel::tellImageChanged, thumbnail, &Navigator::updateImage);
    connect(thumbnail, &Navigator::rectChanged, imageView_, &ImageView::moveImageViewportToSlot);
    // Direct: the view recentres and answers with its new rectangle inside the press.
    connect(thumbnail, &Navigator::rectCenterChanged, imageView_, &ImageView::centreViewportOnSlot,
        Qt::DirectConnection);
    connect(imageView_, &ImageView::sayViewportRectChanged, nav, &NavigatorWindow::setRectSlot);
    connect(nav, &NavigatorWindow::requestZoomTo, imageView_, &ImageView::zoomToSlot);
    connectZoomActions();
}

// The zoom actions were made before their target, the navigator, existed.
void TsMainWindow::connectZoomActions()
{
    NavigatorWindow* nav = navigatorWindow_;
    for (auto [id, slot, enabling] : {std::tuple{ZoomInAction, &NavigatorWindow::zoomInSlot, &NavigatorWindow::zoomInEnabled},
             std::tuple{ZoomOutAction, &NavigatorWindow::zoomOutSlot, &NavigatorWindow::zoomOutEnabled}}) {
        QAction* a = actions_[id];
        if (!a)
            continue;
        untargeted_.removeAll(a);
        connect(a, &QAction::triggered, nav, slot);
        connect(nav, enabling, a, &QAction::setEnabled);
    }
}

void TsMainWindow::createZoomTool()
{
    zoomTool_ = new ZoomTool(menus_[ViewMenu], nullptr);
    ZoomTool* zoom = zoomTool_;
    connect(zoom, &ZoomTool::zoomToRectSignal, imageView_, &ImageView::minCheckedMoveImageViewportToSlot);
    connect(zoom, &ZoomTool::actualPixelsSignal, imageView_, &ImageView::zoomTo100PercentSlot);
    connect(zoom, &ZoomTool::fitScreenSignal, imageView_, &ImageView::fitImageOnScreenSlot);
    if (NavigatorWindow* nav = navigatorWindow_) {
        connect(zoom, &ZoomTool::zoomInSignal, nav, &NavigatorWindow::zoomInSlot);
        connect(zoom, &ZoomTool::zoomOutSignal, nav, &NavigatorWindow::zoomOutSlot);
        connect(nav, &NavigatorWindow::zoomInEnabled, zoom, &ZoomTool::zoomInEnabledSlot);
        connect(nav, &NavigatorWindow::zoomOutEnabled, zoom, &ZoomTool::zoomOutEnabledSlot);
        connect(nav, &NavigatorWindow::zoomSliderChange, zoom, &ZoomTool::setZoomSliderValue);
        connect(zoom, &ZoomTool::zoomSliderChanged, nav, &NavigatorWindow::syncBoxFromSliderSlot);
        // The navigator's flags may have changed before the tool existed.
        zoom->zoomInEnabledSlot(nav->zoomInPossible());
        zoom->zoomOutEnabledSlot(nav->zoomOutPossible());
    }
}

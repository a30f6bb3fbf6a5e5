// The main window's tool palette: the tools' buttons in their groups, the zoom pairs, the
// background picker whose background the Cut-out view shows, the cut-out button, and the
// colour workspace's button.

#include "shell/TsMainWindow.h"

#include "canvas/ArrowTool.h"
#include "canvas/CleanTool.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/PanTool.h"
#include "canvas/RegionBrushTool.h"
#include "canvas/RegionPolyTool.h"
#include "canvas/RegionRectTool.h"
#include "canvas/TestRenderTool.h"
#include "canvas/ZoomTool.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "shell/BackgroundPicker.h"
#include "shell/ToolPalette.h"
#include "shell/WebAddresses.h"
#include "widgets/TipWindow.h"

#include <QAction>

namespace {

// The first tool of the window's list that is a T.
template <class T>
QAction* toolAction(const std::vector<KwTool*>& tools)
{
    for (KwTool* tool : tools)
        if (dynamic_cast<T*>(tool))
            return tool->action();
    return nullptr;
}

} // namespace

void TsMainWindow::fillToolPalette()
{
    toolPalette_ = new ToolPalette(this, menus_[WindowMenu], QStringLiteral("F5"));
    addAction(toolPalette_->toggleViewAction());
    toolPalette_->setHeaderLink(web::siteAddress(), QStringLiteral(":images/brennick-logo.png"),
        QStringLiteral(":images/brennick-logo-highlighted.png"), tr("Go To Brennick Homepage"));
    addToolButtons();
    // Each of the following starts a row of its own.
    toolPalette_->addSeparator();
    backgroundPicker_ = new BackgroundPicker;
    toolPalette_->placeWidget(2, backgroundPicker_, 1, Qt::AlignCenter);
    connect(backgroundPicker_, &BackgroundPicker::activeBrushChanged, KwModel::instance(),
        qOverload<>(&KwModel::signalDirtyImageSlot));
    toolPalette_->addSeparator();
    toolPalette_->addToolButton(actions_[GenerateMaskAction], 2, Qt::AlignCenter);
    addColourWorkspaceButton();
    addScreenModeButtons();
}

void TsMainWindow::addToolButtons()
{
    // Keep and Delete side by side for each reach; Erase, Blend and Patch as groups of three.
    for (int reach : {0, 4, 8})
        for (int kind : {0, 1})
            toolPalette_->addToolButton(brushes_[reach + kind]->action());
    for (int kind : {3, 2})
        toolPalette_->addToolGroup({brushes_[kind]->action(), brushes_[4 + kind]->action(), brushes_[8 + kind]->action()});
    toolPalette_->addToolGroup({toolAction<RegionRectTool>(tools_), toolAction<RegionPolyTool>(tools_),
        toolAction<RegionBrushTool>(tools_)});
    for (QAction* single : {toolAction<ForcedEdgeTool>(tools_), toolAction<ColourWorkspaceSelectTool>(tools_),
             toolAction<TestRenderTool>(tools_), toolAction<CleanTool>(tools_), toolAction<ArrowTool>(tools_)})
        toolPalette_->addToolButton(single);
    toolPalette_->addToolButtonWithSecond(toolAction<PanTool>(tools_), actions_[FitOnScreenAction]);
    toolPalette_->addToolButtonWithSecond(zoomTool_->action(), actions_[ActualPixelsAction]);
}

// A palette button that mirrors the colour workspace's show/hide action.
void TsMainWindow::addColourWorkspaceButton()
{
    if (!colourWorkspace_)
        return;
    QAction* toggle = colourWorkspace_->toggleAction();
    auto* mirror = new QAction(QIcon(QStringLiteral(":images/palette.png")), toggle->text(), this);
    mirror->setCheckable(toggle->isCheckable());
    mirror->setToolTip(colourWorkspace_->toolTip());
    QString help = colourWorkspace_->whatsThis();
    TipWindow::addShortcutToHelp(help, toggle->shortcut());
    mirror->setWhatsThis(help);
    connect(mirror, &QAction::triggered, toggle, &QAction::trigger);
    connect(toggle, &QAction::toggled, mirror, &QAction::setChecked);
    toolPalette_->addToolButton(mirror, 2, Qt::AlignCenter);
}

QBrush TsMainWindow::backgroundBrush() const
{
    if (backgroundPicker_)
        return backgroundPicker_->activeBackground();
    return QBrush(Qt::white);
}

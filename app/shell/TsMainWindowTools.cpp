// The main window's tools: making them in their menus, the brush-size keys, the tools' hooks,
// the fallbacks when a tool cannot work, and the keys the window hands to the current tool
// (Space for the hand tool, Escape, Backspace).

#include "shell/TsMainWindow.h"

#include "canvas/ArrowTool.h"
#include "canvas/CleanTool.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/PanTool.h"
#include "canvas/SelectTool.h"
#include "canvas/TestRenderTool.h"
#include "canvas/ZoomTool.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "model/KwRegion.h"
#include "shell/ToolOptions.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

// Builds the tools into their menus, keeps them in tools_, and decides which one is current and
// which keys reach it. createTools needs the menus and the image view beforehand, and the brush
// keys and numbered brush lookups depend on the order in which it fills brushes_. Tool code calls
// back into the window through the hooks, while the fallbacks choose the arrow or the empty tool
// when the wanted one cannot work. Key presses are handled by the window first and then passed to
// whichever tool is current afterwards; springLoadedTool_ links a Space press to its release.
void TsMainWindow::createTools()
{
    noTool_ = new NoTool;
    tools_.push_back(noTool_);
    // The empty tool is installed before the others are made; imageAnalysisHasBegunSlot later
    // reads it as "nothing chosen yet".
    noTool_->installSlot();
    createImageTools();
    QMenu* brushMenu = menus_[BrushMenu];
    // The order is fixed: Exact, Local, Global, each with Keep, Delete, Complex, Erase. Delete
    // Local is therefore 1 * 4 + 1 = 5, the row used by imageAnalysisHasBegunSlot, and Delete
    // Exact is 1, used by createBrushSizeKeys.
    brushes_ = {new KeepExactTool(brushMenu), new DeleteExactTool(brushMenu), new ComplexExactTool(brushMenu),
        new EraseExactTool(brushMenu), new KeepLocalTool(brushMenu), new DeleteLocalTool(brushMenu),
        new ComplexLocalTool(brushMenu), new EraseLocalTool(brushMenu), new KeepGlobalTool(brushMenu),
        new DeleteGlobalTool(brushMenu), new ComplexGlobalTool(brushMenu), new EraseGlobalTool(brushMenu)};
    tools_.insert(tools_.end(), brushes_.begin(), brushes_.end());
    createPatchTools();
    auto* pan = new PanTool(menus_[ViewMenu], nullptr);
    connect(pan, &PanTool::tellPan, imageView_, &ImageView::panImageViewportSlot);
    panTool_ = pan;
    tools_.push_back(pan);
    // Links the zoom tool to the navigator only if that window exists already, so createNavigator
    // belongs before this.
    createZoomTool();
    tools_.push_back(zoomTool_);
    tools_.push_back(new ColourWorkspaceSelectTool(colourWorkspace_, nullptr, menus_[ImageMenu], nullptr));
    createBrushSizeKeys();
    fillToolPalette();

    // The tool menus filled only now: their actions join the window as well.
    for (QMenu* m : {menus_[ImageMenu], brushMenu, menus_[PatchMenu], menus_[ViewMenu]})
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                addAction(a);
}

// The preview (with a separator after it), arrow, clean and forced-edge tools of the Image menu.
void TsMainWindow::createImageTools()
{
    QMenu* imageMenu = menus_[ImageMenu];
    tools_.push_back(new TestRenderTool(imageMenu, nullptr));
    imageMenu->addSeparator();
    // "Preview Cut-out" of a Patch renders through the preview tool.
    KwRegion::setPreviewRenderer([](KwRegion* region) {
        // The tool is looked up at each call, so the renderer keeps no pointer to it and does
        // nothing when there is none.
        if (TestRenderTool* preview = TestRenderTool::instance())
            preview->renderRegion(region);
    });
    auto* arrow = new ArrowTool(imageMenu);
    // Kept apart from tools_ because ensureEnabledTool and selectToolForTab fall back on it.
    arrowTool_ = arrow;
    connect(arrow, &ArrowTool::zoomToRectSignal, imageView_, &ImageView::moveImageViewportToSlot);
    connect(imageView_, &ImageView::activateArrowTargetAt, arrow, &ArrowTool::activateArrowTargetAtSlot);
    tools_.push_back(arrow);
    tools_.push_back(new CleanTool(imageMenu, nullptr));
    tools_.push_back(new ForcedEdgeTool(imageMenu));
}

// The brush size is shared by all brushes: the Delete Exact brush carries the keys.
void TsMainWindow::createBrushSizeKeys()
{
    // The cast is unchecked and the index fixed, so brushes_ must be filled first and keep its
    // order.
    auto* deleteExact = static_cast<BrushingTool*>(brushes_[1]);
    auto* increase = new QAction(tr("Increase Brush Size"), this);
    increase->setShortcut(QKeySequence(tr("]")));
    connect(increase, &QAction::triggered, deleteExact, &BrushingTool::increaseBrushSizeSlot);
    // These actions are in no menu; adding them to the window is what makes their keys work.
    addAction(increase);
    auto* decrease = new QAction(tr("Decrease Brush Size"), this);
    decrease->setShortcut(QKeySequence(tr("[")));
    connect(decrease, &QAction::triggered, deleteExact, &BrushingTool::decreaseBrushSizeSlot);
    addAction(decrease);
}

// The hooks capture the window, so it must outlive their use. The colour workspace and options bar
// are tested at each call, so they may be made later.
void TsMainWindow::installToolHooks()
{
    KwTool::Hooks hooks;
    hooks.ensureEnabledTool = [this] { ensureEnabledTool(); };
    hooks.currentViewTab = [this] { return currentViewTab(); };
    hooks.ensureViewTab = [this](int allowed, int target) { ensureViewTab(allowed, target); };
    // While Space holds the hand tool the view stays where it is, also on the way back.
    hooks.inToolSwitch = [this] { return !springLoadedTool_.isNull(); };
    hooks.clearColourHighlight = [this] {
        if (colourWorkspace_)
            colourWorkspace_->display()->unHighlight();
    };
    hooks.showInOptionsBar = [this](KwTool* tool) {
        if (toolOptions_)
            toolOptions_->setTool(tool);
    };
    KwTool::setHooks(std::move(hooks));
}

// ---- Fallbacks ---------------------------------------------------------------------------

KwTool* TsMainWindow::brush(int row) const
{
    // A row out of range gives null, which installTool ignores.
    return row >= 0 && row < int(brushes_.size()) ? brushes_[row] : nullptr;
}

// Acts only when the current tool has become disabled; no current tool at all is left as it is.
void TsMainWindow::ensureEnabledTool()
{
    KwTool* current = KwTool::currentTool();
    if (!current || current->isEnabled())
        return;
    if (arrowTool_ && arrowTool_->isEnabled())
        installTool(arrowTool_);
    else
        installTool(noTool_);
}

void TsMainWindow::selectToolForTab(KwTool* tool)
{
    const int tab = currentViewTab();
    // The tab is tested as bits of each tool's viewTabs: the wanted tool goes first, then the
    // arrow, and the empty tool stays if neither works there.
    KwTool* chosen = noTool_;
    if (tool && (tool->viewTabs() & tab))
        chosen = tool;
    else if (arrowTool_ && (arrowTool_->viewTabs() & tab))
        chosen = arrowTool_;
    // A tool that is already current is not installed again.
    if (chosen && chosen != KwTool::currentTool())
        installTool(chosen);
}

void TsMainWindow::installTool(KwTool* tool)
{
    if (tool)
        tool->installSlot();
}

void TsMainWindow::imageAnalysisHasBegunSlot()
{
    // A tool chosen before the analysis began is kept, and so is its view tab.
    if (KwTool::currentTool() != noTool_)
        return;
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    installTool(brush(5)); // Delete Local
}

// ---- Keys --------------------------------------------------------------------------------

void TsMainWindow::escapeKeyPressedSlot(QKeyEvent* event)
{
    keyPressEvent(event);
}

void TsMainWindow::keyPressEvent(QKeyEvent* event)
{
    // Repeats end here, so a held Backspace deletes one Patch and not one after another.
    if (event->isAutoRepeat())
        return;
    KwTool* tool = KwTool::currentTool();
    const int key = event->key();
    if (key == Qt::Key_Space) {
        if (event->modifiers() != Qt::NoModifier) {
            // Space with a modifier forgets the stored tool, so the coming release switches
            // nothing back.
            springLoadedTool_ = nullptr;
        } else if (panTool_ && panTool_ != tool && panTool_->isEnabled() && panTool_->worksInCurrentViewTab()) {
            // Stored before the switch, because the inToolSwitch hook reads this member while the
            // hand tool is being installed.
            springLoadedTool_ = tool;
            panTool_->installSlot();
        }
    } else if ((key == Qt::Key_Period && event->modifiers() == Qt::ControlModifier) || key == Qt::Key_Escape) {
        if (tool)
            tool->escapePressed();
    } else if (key == Qt::Key_Backspace) {
        KwModel* model = KwModel::instance();
        if (KwRegion* active = model->activeRegion())
            model->deleteRegion(active);
    }
    // Asked for again, since Space may have changed the tool: the hand tool then gets this press
    // itself.
    if (KwTool* now = KwTool::currentTool())
        now->keyEvent(event);
}

void TsMainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space && springLoadedTool_) {
        // If another tool was picked while Space was down, that choice stays.
        if (KwTool::currentTool() == panTool_)
            springLoadedTool_->installSlot();
        // Cleared only after the switch back, so inToolSwitch still reports true during it.
        springLoadedTool_ = nullptr;
    }
    if (KwTool* now = KwTool::currentTool())
        now->keyEvent(event);
}

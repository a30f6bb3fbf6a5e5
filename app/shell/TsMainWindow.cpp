#include "shell/TsMainWindow.h"

#include "canvas/ArrowTool.h"
#include "canvas/CanvasHooks.h"
#include "canvas/CleanTool.h"
#include "canvas/DragDropReceiver.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/PanTool.h"
#include "canvas/RegionBrushTool.h"
#include "canvas/RegionPolyTool.h"
#include "canvas/RegionRectTool.h"
#include "canvas/SelectTool.h"
#include "canvas/TestRenderTool.h"
#include "canvas/ZoomTool.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "engine/SorvaneThread.h"
#include "io/GasPipe.h"
#include "model/FileHandler.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "shell/BackgroundPicker.h"
#include "shell/ImageBlendingWindow.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/MainWindowHelp.h"
#include "shell/MainWindowLayout.h"
#include "shell/Navigator.h"
#include "shell/NavigatorWindow.h"
#include "shell/ProblemReports.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolOptions.h"
#include "shell/ToolPalette.h"
#include "shell/TsApp.h"
#include "shell/ViewOptions.h"
#include "shell/WebAddresses.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/RunMode.h"
#include "support/StatusMessageSink.h"
#include "widgets/FakeDock.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QSignalMapper>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <tuple>

namespace {
TsMainWindow* theWindow = nullptr;
// How long a finished command's full bar stays before the bar goes idle.
constexpr int kProgressEndShownMs = 600;
// How long the command line's file waits for a window just shown to reach the screen.
constexpr int kFirstFileExposeStepMs = 20;
constexpr int kFirstFileExposeTries = 25;
} // namespace

TsMainWindow::TsMainWindow()
{
    // Step 1.
    theWindow = this;
    setObjectName(QStringLiteral("TsMainWindow"));
    setWindowTitle(productName());
    setAttribute(Qt::WA_DeleteOnClose);
    setIconSize(QSize(24, 24));
    Prompter::setDialogParent(this);
    KwTool::setActionGroupParent(this);

    createCentralParts(); // steps 2 and 3
    createFileHandler();  // step 4
    createSorvaneThread(); // step 5
    createActions();      // step 6
    createStatusBar();    // step 7
    createMenus();        // step 8
    createSubWindows();   // step 9
    createTools();        // step 10
    connectModel();       // step 11
    setInitialEnabling();
    createLayout();       // step 12
    layout_->restoreWindowLayout();
    reloadControlFile();  // step 13
    handOverFirstImage(); // step 14
    checkProblemReports(this); // step 15, then the update and news checks
    if (TsApp* app = TsApp::instance())
        app->runStartUpChecks();
}

TsMainWindow::~TsMainWindow()
{
    KwTool::setHooks({});
    canvashooks::setHooks({});
    KwRegion::setPreviewRenderer({});
    // The file handler first, then the tools (NoTool last among them), then the drop receiver.
    delete fileHandler_;
    fileHandler_ = nullptr;
    for (auto it = tools_.rbegin(); it != tools_.rend(); ++it)
        if (*it != noTool_)
            delete *it;
    delete noTool_;
    tools_.clear();
    delete backgroundPicker_;
    delete dropReceiver_;
    if (theWindow == this)
        theWindow = nullptr;
}

TsMainWindow* TsMainWindow::instance()
{
    return theWindow;
}

// ---- Construction steps ----------------------------------------------------------------

void TsMainWindow::createCentralParts()
{
    imageView_ = new ImageView;
    imageView_->setObjectName(QStringLiteral("imageView_"));
    canvas_ = imageView_->canvas();
    // The view's own three tab actions head the View menu; later ones arrive here.
    connect(imageView_, &ImageView::addTabAction, this, &TsMainWindow::addTabAction);
    connect(imageView_, &ImageView::viewTabChanged, this, &TsMainWindow::viewTabChanged);
    splitter_ = new QSplitter;
    splitter_->setObjectName(QStringLiteral("Main Splitter"));
    splitter_->addWidget(imageView_);
    fakeDock_ = new FakeDock(splitter_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
}

void TsMainWindow::createSorvaneThread()
{
    thread_ = new SorvaneThread(this);
    SorvaneThread* t = thread_;
    connect(t, &SorvaneThread::commandStarted, this, &TsMainWindow::commandStartedSlot);
    connect(t, &SorvaneThread::commandFinished, this, &TsMainWindow::commandFinishedSlot);
    connect(t, &SorvaneThread::commandCancelling, this, &TsMainWindow::commandCancellingSlot);
    connect(t, &SorvaneThread::commandDiscarded, this, &TsMainWindow::commandDiscardedSlot);
    connect(t, &SorvaneThread::commandProgress, this, &TsMainWindow::commandProgressSlot);
    connect(t, &SorvaneThread::queueEmptied, this, &TsMainWindow::commandsIdleSlot);
    connect(t, &SorvaneThread::closureComplete, this, &TsMainWindow::commandsIdleSlot);
    connect(t, &SorvaneThread::stateChanged, this, &TsMainWindow::updateCancelEnabledness);
    connect(t, &SorvaneThread::deadLibrary, this, &TsMainWindow::deadLibrarySlot);
    connect(t, &SorvaneThread::submissionRejectedLibraryDead, this, &TsMainWindow::submissionRejectedOnDeadLibSlot);
    connect(t, &SorvaneThread::stateChanged, this, &TsMainWindow::updateGenerateMaskEnablednessSlot);
    connect(t, &SorvaneThread::stateChanged, this, &TsMainWindow::updateUndoRedoEnabledness);
}

void TsMainWindow::createStatusBar()
{
    if (QAction* cancel = actions_[CancelAction]) {
        cancelButton_ = new QToolButton;
        cancelButton_->setDefaultAction(cancel);
        cancelButton_->setSizePolicy(cancelButton_->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        statusBar()->addPermanentWidget(cancelButton_);
    }
    progressContainer_ = new QWidget;
    auto* layout = new QHBoxLayout(progressContainer_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, 100);
    showProgressIdle();
    progressIdleTimer_ = new QTimer(this);
    progressIdleTimer_->setSingleShot(true);
    progressIdleTimer_->setInterval(kProgressEndShownMs);
    connect(progressIdleTimer_, &QTimer::timeout, this, &TsMainWindow::showProgressIdle);
    progressBar_->setWhatsThis(mainwindowhelp::progressBar());
    layout->addWidget(progressBar_);
    statusBar()->addPermanentWidget(progressContainer_);
    viewOptions_ = new ViewOptions;
    statusBar()->addPermanentWidget(viewOptions_);
    viewOptions_->setShowVectorEdgesEnabled(false); // no image yet
    connect(viewOptions_, &ViewOptions::modified, KwModel::instance(), qOverload<>(&KwModel::signalDirtyImageSlot));
    if (QAction* edges = actions_[ShowEdgesAction]) {
        connect(edges, &QAction::toggled, viewOptions_, &ViewOptions::setShowVectorEdges);
        connect(viewOptions_, &ViewOptions::showVectorEdges, edges, &QAction::setChecked);
    }
    statusBar()->setSizePolicy(QSizePolicy::MinimumExpanding, statusBar()->sizePolicy().verticalPolicy());
    // The application's status texts reach the status bar through the sink.
    StatusMessageSink& sink = StatusMessageSink::instance();
    connect(&sink, &StatusMessageSink::messageShown, statusBar(), &QStatusBar::showMessage);
    connect(&sink, &StatusMessageSink::messageCleared, statusBar(), &QStatusBar::clearMessage);
    // A hovered menu entry shows its status tip there and an empty one when the menu closes:
    // while a command runs, the bar then says again what runs.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty() && !commandStatus_.isEmpty())
            statusBar()->showMessage(commandStatus_);
    });
}

void TsMainWindow::createSubWindows()
{
    QMenu* windowMenu = menus_[WindowMenu];
    tipWindow_ = new TipWindow(this, windowMenu, tr("Ctrl+T"));
    tipWindow_->setObjectName(QStringLiteral("tipWindow_"));
    tipWindow_->setFakeDock(fakeDock_);
    showWelcomeTip();
    createNavigator();
    edgeFinder_ = new ImageEdgeFinder(this, windowMenu, tr("F7"));
    edgeFinder_->setFakeDock(fakeDock_);
    auto* blending = new ImageBlendingWindow(this, windowMenu, tr("F8"));
    blending->setFakeDock(fakeDock_);
    // Floated again, both edge windows keep the width they were restored with.
    for (KwSubWindow* edges : {static_cast<KwSubWindow*>(edgeFinder_), static_cast<KwSubWindow*>(blending)})
        edges->setKeepWidth(true);
    createOptionsBar();
    // The colour workspace and the Patch properties always float: they get no dock.
    colourWorkspace_ = new ColourWorkspace(this, windowMenu, tr("C"));
    colourWorkspace_->setToolSelector([this](KwTool* tool) { selectToolForTab(tool); });
    if (viewOptions_)
        connect(viewOptions_, &ViewOptions::opacityChanged, colourWorkspace_, &ColourWorkspace::opacityChanged);
    patchProperties_ = new RegionalProperties(this, windowMenu, tr("F9"));
    for (KwSubWindow* floating : {static_cast<KwSubWindow*>(colourWorkspace_), static_cast<KwSubWindow*>(patchProperties_)})
        connect(floating, &KwSubWindow::escapeKeyPressed, this, &TsMainWindow::escapeKeyPressedSlot);
    subWindows_ = {colourWorkspace_, patchProperties_, navigatorWindow_, edgeFinder_, blending, tipWindow_};
    for (QAction* a : windowMenu->actions())
        addAction(a);
}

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
    // The zoom actions were made before their target existed.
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

void TsMainWindow::createOptionsBar()
{
    QToolBar* bar = addToolBar(tr("Options"));
    bar->setObjectName(QStringLiteral("ToolBar:") + tr("Options"));
    menus_[WindowMenu]->addSeparator();
    menus_[WindowMenu]->addAction(bar->toggleViewAction());
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Options Widget"));
    holder->setMinimumHeight(30);
    auto* layout = new QHBoxLayout(holder);
    layout->setObjectName(QStringLiteral("Options Layout"));
    layout->setAlignment(Qt::AlignHCenter);
    toolOptions_ = new ToolOptions;
    layout->addWidget(toolOptions_, 1);
    bar->addWidget(holder);
}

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

// One checkable button per screen mode, each following its action both ways.
QWidget* screenModeButtons(const QList<QAction*>& modes)
{
    static const char* const icons[] = {":images/scrn-mode-nrml-13x12.png", ":images/scrn-mode-full-menu-13x12.png",
        ":images/scrn-mode-full-13x12.png"};
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Screen Mode Buttons"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(holder);
    group->setExclusive(true);
    for (int i = 0; i < modes.size() && i < 3; ++i) {
        QAction* mode = modes[i];
        auto* button = new QToolButton;
        const QPixmap icon(QString::fromLatin1(icons[i]));
        button->setIcon(icon);
        button->setIconSize(icon.size());
        button->setFixedSize(icon.width() + 3, icon.height() + 4);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setChecked(mode->isChecked());
        // The screen-mode actions carry no keys of their own: no empty brackets then.
        const QString keys = mode->shortcut().toString(QKeySequence::NativeText);
        button->setToolTip(keys.isEmpty() ? mode->toolTip() : QStringLiteral("%1 (%2)").arg(mode->toolTip(), keys));
        group->addButton(button);
        layout->addWidget(button);
        QObject::connect(button, &QToolButton::clicked, mode, &QAction::trigger);
        QObject::connect(mode, &QAction::toggled, button, &QToolButton::setChecked);
    }
    return holder;
}

} // namespace

void TsMainWindow::fillToolPalette()
{
    toolPalette_ = new ToolPalette(this, menus_[WindowMenu], QStringLiteral("F5"));
    addAction(toolPalette_->toggleViewAction());
    toolPalette_->setHeaderLink(web::siteAddress(), QStringLiteral(":images/brennick-logo.png"),
        QStringLiteral(":images/brennick-logo-highlighted.png"), tr("Go To Brennick Homepage"));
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
    // Each of the following starts a row of its own.
    toolPalette_->addSeparator();
    backgroundPicker_ = new BackgroundPicker;
    toolPalette_->placeWidget(2, backgroundPicker_, 1, Qt::AlignCenter);
    connect(backgroundPicker_, &BackgroundPicker::activeBrushChanged, KwModel::instance(),
        qOverload<>(&KwModel::signalDirtyImageSlot));
    toolPalette_->addSeparator();
    toolPalette_->addToolButton(actions_[GenerateMaskAction], 2, Qt::AlignCenter);
    if (colourWorkspace_) {
        // A palette button that mirrors the colour workspace's show/hide action.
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
    if (screenModeGroup_)
        toolPalette_->placeWidget(2, screenModeButtons(screenModeGroup_->actions()), 1, Qt::AlignCenter);
}

void TsMainWindow::createTools()
{
    noTool_ = new NoTool;
    tools_.push_back(noTool_);
    noTool_->installSlot();
    QMenu* imageMenu = menus_[ImageMenu];
    tools_.push_back(new TestRenderTool(imageMenu, nullptr));
    imageMenu->addSeparator();
    // "Preview Cut-out" of a Patch renders through the preview tool.
    KwRegion::setPreviewRenderer([](KwRegion* region) {
        if (TestRenderTool* preview = TestRenderTool::instance())
            preview->renderRegion(region);
    });
    auto* arrow = new ArrowTool(imageMenu);
    arrowTool_ = arrow;
    connect(arrow, &ArrowTool::zoomToRectSignal, imageView_, &ImageView::moveImageViewportToSlot);
    connect(imageView_, &ImageView::activateArrowTargetAt, arrow, &ArrowTool::activateArrowTargetAtSlot);
    tools_.push_back(arrow);
    tools_.push_back(new CleanTool(imageMenu, nullptr));
    tools_.push_back(new ForcedEdgeTool(imageMenu));
    QMenu* brushMenu = menus_[BrushMenu];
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
    createZoomTool();
    tools_.push_back(zoomTool_);
    tools_.push_back(new ColourWorkspaceSelectTool(colourWorkspace_, nullptr, imageMenu, nullptr));
    createBrushSizeKeys();
    fillToolPalette();

    // The tool menus filled only now: their actions join the window as well.
    for (QMenu* m : {imageMenu, brushMenu, menus_[PatchMenu], menus_[ViewMenu]})
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                addAction(a);
}

void TsMainWindow::createPatchTools()
{
    QMenu* patchMenu = menus_[PatchMenu];
    for (KwTool* patchTool : std::initializer_list<KwTool*>{
             new RegionRectTool(patchMenu), new RegionPolyTool(patchMenu), new RegionBrushTool(patchMenu)}) {
        connect(patchTool, &KwTool::userCreatedRegion, this, &TsMainWindow::regionCreatedSlot);
        if (colourWorkspace_)
            connect(patchTool, &KwTool::userCreatedRegion, colourWorkspace_, &KwSubWindow::userShow);
        tools_.push_back(patchTool);
    }
    KwModel* model = KwModel::instance();
    patchMenu->addSeparator();
    for (auto which : {KwModel::DeletePatchAction, KwModel::EraseMaskAction, KwModel::ProtectPatchAction,
             KwModel::AutoFillKeepAction, KwModel::AutoFillDeleteAction, KwModel::PreviewPatchAction})
        if (QAction* a = model->action(which))
            patchMenu->addAction(a);
    if (QAction* a = model->action(KwModel::DeleteForcedEdgeAction))
        addAction(a);
}

// The brush size is shared by all brushes: the Delete Exact brush carries the keys.
void TsMainWindow::createBrushSizeKeys()
{
    auto* deleteExact = static_cast<BrushingTool*>(brushes_[1]);
    auto* increase = new QAction(tr("Increase Brush Size"), this);
    increase->setShortcut(QKeySequence(tr("]")));
    connect(increase, &QAction::triggered, deleteExact, &BrushingTool::increaseBrushSizeSlot);
    addAction(increase);
    auto* decrease = new QAction(tr("Decrease Brush Size"), this);
    decrease->setShortcut(QKeySequence(tr("[")));
    connect(decrease, &QAction::triggered, deleteExact, &BrushingTool::decreaseBrushSizeSlot);
    addAction(decrease);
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

void TsMainWindow::installCanvasHooks()
{
    canvashooks::Hooks hooks;
    hooks.backgroundBrush = [this] { return backgroundBrush(); };
    hooks.showObjectEdges = [this] { return actions_[ShowEdgesAction] && actions_[ShowEdgesAction]->isChecked(); };
    hooks.colourHighlightShown = [this] {
        return colourWorkspace_ && colourWorkspace_->isVisible() && !colourWorkspace_->display()->selectionEmpty();
    };
    hooks.menuActions = [this](canvashooks::MenuPart part) {
        QList<QAction*> list;
        if (part == canvashooks::MenuPart::PatchWindowToggles && patchProperties_)
            list << patchProperties_->toggleAction();
        if ((part == canvashooks::MenuPart::PatchWindowToggles || part == canvashooks::MenuPart::ColourWindowToggle)
            && colourWorkspace_)
            list << colourWorkspace_->toggleAction();
        if (part == canvashooks::MenuPart::ImageActions)
            for (ActionId id : {AutoFillImageAction, AutoFillKeepAction, AutoFillDeleteAction, GenerateMaskAction})
                if (actions_[id])
                    list << actions_[id];
        return list;
    };
    canvashooks::setHooks(std::move(hooks));
}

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

void TsMainWindow::connectModel()
{
    KwModel* model = KwModel::instance();
    installToolHooks();
    installCanvasHooks();
    connect(model, &KwModel::smegChanged, this, &TsMainWindow::updateGenerateMaskEnablednessSlot);
    connect(model, &KwModel::tellImageChanged, this, &TsMainWindow::imageChangedSlot);
    connect(model, &KwModel::imageAnalysisHasBegun, this, &TsMainWindow::imageAnalysisHasBegunSlot);
    connect(model, &KwModel::activeRegionChanged, this, &TsMainWindow::activeRegionChangedSlot);
    connect(model, &KwModel::svUndoStackChanged, this, &TsMainWindow::svUndoStackChangedSlot);
    connect(model, &KwModel::resolutionChanged, this, &TsMainWindow::setWindowTitleSlot);
    connect(model, &KwModel::resolutionChanged, viewOptions_, &ViewOptions::syncResolutionSlot);
    connect(model, &KwModel::smegChanged, this, &TsMainWindow::updateShowEdgesSlot);
    connect(model, &KwModel::activeRegionChanged, this, &TsMainWindow::updateShowEdgesSlot);
    connect(model->statusArray(), &KwStatusArray::statusesPresentChanged, this,
        &TsMainWindow::statusesPresentChangedSlot);
    connect(model, &KwModel::viewTabRequested, this, [this](int tab) { ensureViewTab(tab, tab); });
    connect(model, &KwModel::tipTextRequested, this, [](const QString& text) { TipWindow::showText(text); });
    connect(model, &KwModel::mainWindowEnablingRequested, this, &QWidget::setEnabled);
    // A new session is analysed by the edge-finding panels (sessionHasBegun).

    for (KwTool* tool : tools_)
        connect(this, &TsMainWindow::viewTabChanged, tool, &KwTool::setEnabledSlot);
    for (KwSubWindow* window : subWindows_) {
        connect(this, &TsMainWindow::viewTabChanged, window, &KwSubWindow::viewTabChangedSlot);
        window->viewTabChangedSlot(currentViewTab());
    }
}

void TsMainWindow::setInitialEnabling()
{
    svUndoStackChangedSlot(0, 0);
    activeRegionChangedSlot(nullptr, KwModel::Permanent);
    updateImageActions(nullptr);
    statusesPresentChangedSlot(0);
    updateCancelEnabledness();
}

void TsMainWindow::reloadControlFile()
{
    // The run goes by the control file as the start read and checked it (its output tried,
    // its folders held): a file changed since, say to an output that cannot be made, is not
    // read again. Only a reader that has not loaded yet loads here; a file it cannot read
    // leaves the window to be built all the same.
    if (!GasPipe::instance() || GasPipe::loaded())
        return;
    try {
        if (!GasPipe::load())
            appLog() << "XML control file not well-formed";
    } catch (const GasPipe::Error& error) {
        appLog() << logEscaped(QString::fromStdString(error.what()));
    }
}

void TsMainWindow::handOverFirstImage()
{
    const int mode = runmode::current();
    if (mode == runmode::GpCommandLine || mode == runmode::XmlControlFile) {
        if (TsApp* app = TsApp::instance())
            handOverImages(app->inputImage(), app->outputImage());
    } else if (mode == runmode::Interactive) {
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1) {
            const QString path = arguments.at(1);
            QTimer::singleShot(0, this, [this, path] { openFirstFile(path, kFirstFileExposeTries); });
        }
    }
}

// From the event loop, once the window is on screen: the "Loading Image" text is painted
// before the read blocks, and a close that came first wins (the window is gone, or closing).
void TsMainWindow::openFirstFile(const QString& path, int triesLeft)
{
    if (isClosing())
        return;
    const QWindow* handle = windowHandle();
    if (isVisible() && !(handle && handle->isExposed()) && triesLeft > 0) {
        QTimer::singleShot(kFirstFileExposeStepMs, this, [this, path, triesLeft] { openFirstFile(path, triesLeft - 1); });
        return;
    }
    openFile(path);
}

// ---- Tool fallbacks, view tabs, background ------------------------------------------------

KwTool* TsMainWindow::brush(int row) const
{
    return row >= 0 && row < int(brushes_.size()) ? brushes_[row] : nullptr;
}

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
    KwTool* chosen = noTool_;
    if (tool && (tool->viewTabs() & tab))
        chosen = tool;
    else if (arrowTool_ && (arrowTool_->viewTabs() & tab))
        chosen = arrowTool_;
    if (chosen && chosen != KwTool::currentTool())
        installTool(chosen);
}

QBrush TsMainWindow::backgroundBrush() const
{
    if (backgroundPicker_)
        return backgroundPicker_->activeBackground();
    return QBrush(Qt::white);
}

void TsMainWindow::installTool(KwTool* tool)
{
    if (tool)
        tool->installSlot();
}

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

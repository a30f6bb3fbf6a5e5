// The main window's construction steps and lifetime: the central parts, the sub-windows and
// the options bar, and the document's wiring. Each subject's actions, menu and reactions
// have a file of their own (TsMainWindowFiles.cpp, ...View.cpp, ...Status.cpp, ...).

#include "shell/TsMainWindow.h"

#include "canvas/CanvasHooks.h"
#include "canvas/DragDropReceiver.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "colour/ColourWorkspace.h"
#include "model/FileHandler.h"
#include "io/GasPipe.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "engine/SorvaneThread.h"
#include "shell/BackgroundPicker.h"
#include "shell/ImageBlendingWindow.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/MainWindowLayout.h"
#include "shell/NavigatorWindow.h"
#include "shell/ProblemReports.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolOptions.h"
#include "shell/TsApp.h"
#include "shell/ViewOptions.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "widgets/FakeDock.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>

namespace {
TsMainWindow* theWindow = nullptr;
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

void TsMainWindow::installCanvasHooks()
{
    canvashooks::Hooks hooks;
    hooks.backgroundBrush = [this] { return backgroundBrush(); };
    hooks.showObjectEdges = [] { return KwModel::instance()->showsCurrentEdges(); };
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

#include "shell/TsMainWindow.h"

#include "canvas/CanvasHooks.h"
#include "canvas/DragDropReceiver.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/SelectTool.h"
#include "model/GasPipe.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SorvaneThread.h"
#include "shell/FakeDock.h"
#include "shell/Logger.h"
#include "shell/MainWindowHelp.h"
#include "shell/ProblemReports.h"
#include "shell/ProductName.h"
#include "shell/Prompter.h"
#include "shell/RunMode.h"
#include "shell/StatusMessageSink.h"
#include "shell/TipWindow.h"
#include "shell/TsApp.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalMapper>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>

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
    // Step 12: the stored layout comes with the layout code; until then the window shows
    // maximised.
    showMaximized();
    reloadControlFile();  // step 13
    handOverFirstImage(); // step 14
    checkProblemReports(this); // step 15 (the update and news checks come with their code)
}

TsMainWindow::~TsMainWindow()
{
    KwTool::setHooks({});
    canvashooks::setHooks({});
    // The tools go first, NoTool last among them, then the drop receiver.
    for (auto it = tools_.rbegin(); it != tools_.rend(); ++it)
        if (*it != noTool_)
            delete *it;
    delete noTool_;
    tools_.clear();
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
    progressBar_->setValue(0);
    progressBar_->setWhatsThis(mainwindowhelp::progressBar());
    layout->addWidget(progressBar_);
    statusBar()->addPermanentWidget(progressContainer_);
    statusBar()->setSizePolicy(QSizePolicy::MinimumExpanding, statusBar()->sizePolicy().verticalPolicy());
    // The application's status texts reach the status bar through the sink.
    StatusMessageSink& sink = StatusMessageSink::instance();
    connect(&sink, &StatusMessageSink::messageShown, statusBar(), &QStatusBar::showMessage);
    connect(&sink, &StatusMessageSink::messageCleared, statusBar(), &QStatusBar::clearMessage);
}

void TsMainWindow::createSubWindows()
{
    QMenu* windowMenu = menus_[WindowMenu];
    tipWindow_ = new TipWindow(this, windowMenu, tr("Ctrl+T"));
    tipWindow_->setObjectName(QStringLiteral("tipWindow_"));
    tipWindow_->setFakeDock(fakeDock_);
    showWelcomeTip();
    subWindows_.append(tipWindow_);
    for (QAction* a : windowMenu->actions())
        addAction(a);
}

void TsMainWindow::createTools()
{
    noTool_ = new NoTool;
    tools_.push_back(noTool_);
    noTool_->installSlot();
    QMenu* brushMenu = menus_[BrushMenu];
    brushes_ = {new KeepExactTool(brushMenu), new DeleteExactTool(brushMenu), new ComplexExactTool(brushMenu),
        new EraseExactTool(brushMenu), new KeepLocalTool(brushMenu), new DeleteLocalTool(brushMenu),
        new ComplexLocalTool(brushMenu), new EraseLocalTool(brushMenu), new KeepGlobalTool(brushMenu),
        new DeleteGlobalTool(brushMenu), new ComplexGlobalTool(brushMenu), new EraseGlobalTool(brushMenu)};
    tools_.insert(tools_.end(), brushes_.begin(), brushes_.end());

    QMenu* patchMenu = menus_[PatchMenu];
    KwModel* model = KwModel::instance();
    patchMenu->addSeparator();
    for (auto which : {KwModel::DeletePatchAction, KwModel::EraseMaskAction, KwModel::ProtectPatchAction,
             KwModel::AutoFillKeepAction, KwModel::AutoFillDeleteAction, KwModel::PreviewPatchAction})
        if (QAction* a = model->action(which))
            patchMenu->addAction(a);
    if (QAction* a = model->action(KwModel::DeleteForcedEdgeAction))
        addAction(a);

    // The brush size is shared by all brushes: the Delete Exact brush carries the keys.
    auto* deleteExact = static_cast<BrushingTool*>(brushes_[1]);
    auto* increase = new QAction(tr("Increase Brush Size"), this);
    increase->setShortcut(QKeySequence(tr("]")));
    connect(increase, &QAction::triggered, deleteExact, &BrushingTool::increaseBrushSizeSlot);
    addAction(increase);
    auto* decrease = new QAction(tr("Decrease Brush Size"), this);
    decrease->setShortcut(QKeySequence(tr("[")));
    connect(decrease, &QAction::triggered, deleteExact, &BrushingTool::decreaseBrushSizeSlot);
    addAction(decrease);

    // The brush and Patch menus filled only now: their actions join the window as well.
    for (QMenu* m : {brushMenu, patchMenu})
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                addAction(a);
}

void TsMainWindow::installCanvasHooks()
{
    canvashooks::Hooks hooks;
    hooks.backgroundBrush = [this] { return backgroundBrush(); };
    hooks.showObjectEdges = [this] { return actions_[ShowEdgesAction] && actions_[ShowEdgesAction]->isChecked(); };
    hooks.menuActions = [this](canvashooks::MenuPart part) {
        QList<QAction*> list;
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
    connect(model, &KwModel::smegChanged, this, &TsMainWindow::updateShowEdgesSlot);
    connect(model, &KwModel::activeRegionChanged, this, &TsMainWindow::updateShowEdgesSlot);
    connect(model->statusArray(), &KwStatusArray::statusesPresentChanged, this,
        &TsMainWindow::statusesPresentChangedSlot);
    connect(model, &KwModel::viewTabRequested, this, [this](int tab) { ensureViewTab(tab, tab); });
    connect(model, &KwModel::tipTextRequested, this, [](const QString& text) { TipWindow::showText(text); });
    connect(model, &KwModel::mainWindowEnablingRequested, this, &QWidget::setEnabled);
    // The Edge Finding window starts the analysis of a new session once it exists; until then
    // the window does.
    connect(model, &KwModel::sessionHasBegun, this, [model] { model->segmentation()->analyseImage(); });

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
    // The stand-alone start-up has read the control file already; a file that can no
    // longer be read keeps the paths read then, and the window is built all the same.
    if (!GasPipe::instance())
        return;
    try {
        if (!GasPipe::load())
            appLog() << "XML control file no longer well-formed; keeping the paths read at start";
    } catch (const GasPipe::Error& error) {
        appLog() << error.what() << "; keeping the paths read at start";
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
        if (arguments.size() > 1)
            openFile(arguments.at(1));
    }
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

// The main window's actions, its eight menus, the window-wide shortcuts and its keys.

#include "shell/TsMainWindow.h"

#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "shell/KwAction.h"
#include "shell/MainWindowHelp.h"
#include "shell/TsApp.h"
#include "shell/ViewOptions.h"
#include "shell/WebAddresses.h"
#include "support/ProductName.h"
#include "support/RunMode.h"
#include "support/SettingsHandle.h"

#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalMapper>
#include <QStyle>

namespace {

bool inStandAloneMode0()
{
    return runmode::current() == runmode::Interactive;
}

/// The backgrounds page name (a setting, empty by default).
QString backgroundsPageName()
{
    return SettingsHandle()->value(QStringLiteral("BackgroundsPage")).toString();
}

} // namespace

QAction* TsMainWindow::makeAction(ActionId id, QAction* action)
{
    actions_[id] = action;
    return action;
}

void TsMainWindow::connectTarget(ActionId id, QObject* receiver, const char* slot)
{
    QAction* a = actions_[id];
    if (!a)
        return;
    // A target that does not exist yet (a later window or handler) leaves the action
    // disabled for good; the enabling rules skip it.
    const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    if (receiver && receiver->metaObject()->indexOfMethod(signature) >= 0) {
        connect(a, SIGNAL(triggered()), receiver, slot);
    } else {
        untargeted_.append(a);
        a->setEnabled(false);
    }
}

void TsMainWindow::setEnabledIfExists(ActionId id, bool enabled)
{
    if (QAction* a = actions_[id])
        a->setEnabled(enabled && !untargeted_.contains(a));
}

void TsMainWindow::createActions()
{
    const bool mode0 = inStandAloneMode0();
    QObject* files = fileHandler_;
    auto kw = [this](ActionId id, const QString& text, const QString& keys) {
        return makeAction(id, new KwAction(text, this, QKeySequence(keys)));
    };
    auto kwIcon = [this](ActionId id, const char* icon, const QString& text, const QString& keys) {
        return makeAction(id, new KwAction(QIcon(QString::fromLatin1(icon)), text, this, QKeySequence(keys)));
    };
    auto plain = [this](ActionId id, const QString& text, const char* icon = nullptr) {
        auto* a = icon ? new QAction(QIcon(QString::fromLatin1(icon)), text, this) : new QAction(text, this);
        return makeAction(id, a);
    };

    if (mode0) {
        makeAction(OpenAction, new KwAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open..."), this,
                                   QKeySequence(tr("Ctrl+O"))))
            ->setWhatsThis(tr("Open an image file"));
        connectTarget(OpenAction, files, SLOT(fileOpenSlot()));
        kw(SaveAction, tr("&Save"), tr("Ctrl+S"))->setWhatsThis(tr("Save the cut-out to a file"));
        connectTarget(SaveAction, files, SLOT(fileSaveSlot()));
        plain(SaveAsAction, tr("Save &As..."))->setWhatsThis(tr("Save the cut-out to a file, specifying the file name"));
        connectTarget(SaveAsAction, files, SLOT(fileSaveAsSlot()));
    }

    QAction* undo = kwIcon(UndoAction, ":images/stock_undo.png", tr("&Undo"), tr("Ctrl+Z"));
    undo->setObjectName(QStringLiteral("Undo Action"));
    undo->setWhatsThis(mainwindowhelp::undo());
    connect(undo, &QAction::triggered, this, &TsMainWindow::undoSlot);
    QAction* redo = kwIcon(RedoAction, ":images/stock_redo.png", tr("&Redo"), tr("Ctrl+Y"));
    redo->setObjectName(QStringLiteral("Redo Action"));
    redo->setWhatsThis(mainwindowhelp::redo());
    connect(redo, &QAction::triggered, this, &TsMainWindow::redoSlot);
    auto* redoKey = new QShortcut(QKeySequence(tr("Ctrl+Shift+Z", "Edit|Redo")), this);
    connect(redoKey, &QShortcut::activated, this, [this] {
        // The second key follows the action's enabling.
        if (actions_[RedoAction]->isEnabled())
            redoSlot();
    });

    QAction* cancel = makeAction(CancelAction, new KwAction(QIcon(QStringLiteral(":images/stock_stop.png")),
                                                   tr("&Cancel"), this, QKeySequence(tr("Ctrl+X")), tr("Cancel")));
    connect(cancel, &QAction::triggered, thread_, &SorvaneThread::cancelCommandsSlot);
    cancel->setEnabled(thread_ && thread_->isBusy());

    QAction* prefs = plain(PreferencesAction, tr("&Workspace Settings..."), ":images/stock_preferences.png");
    prefs->setMenuRole(QAction::PreferencesRole);
    connect(prefs, &QAction::triggered, this, &TsMainWindow::invokePreferencesSlot);

    QAction* zoomIn = plain(ZoomInAction, tr("Zoom &In"), ":images/stock_zoom-in.png");
    zoomIn->setShortcuts({QKeySequence(tr("=", "Zoom-in shortcut")), QKeySequence(tr("+", "Zoom-in shortcut")),
        QKeySequence(tr("Ctrl+=", "Zoom-in shortcut")), QKeySequence(tr("Ctrl++", "Zoom-in shortcut"))});
    QAction* zoomOut = plain(ZoomOutAction, tr("Zoom &Out"), ":images/stock_zoom-out.png");
    zoomOut->setShortcuts(
        {QKeySequence(tr("-", "Zoom-out shortcut")), QKeySequence(tr("Ctrl+-", "Zoom-out shortcut"))});
    // Their target, the navigator, comes with its own window.
    connectTarget(ZoomInAction, nullptr, SLOT(zoomInSlot()));
    connectTarget(ZoomOutAction, nullptr, SLOT(zoomOutSlot()));
    kw(FitOnScreenAction, tr("&Fit on Screen"), tr("Ctrl+0"));
    connectTarget(FitOnScreenAction, imageView_, SLOT(fitImageOnScreenSlot()));
    kw(ActualPixelsAction, tr("Actual Pixels"), tr("Alt+Ctrl+0"));
    connectTarget(ActualPixelsAction, imageView_, SLOT(zoomTo100PercentSlot()));

    createCleanAndFillActions();

    QAction* cut = makeAction(GenerateMaskAction, new KwAction(QIcon(QStringLiteral(":images/tool_cmd_mask.png")),
                                                      tr("Create Cu&t-Out"), this, QKeySequence(tr("Ctrl+U")),
                                                      tr("Create Cut-out")));
    cut->setWhatsThis(mainwindowhelp::createCutout());
    connect(cut, &QAction::triggered, this, &TsMainWindow::generateMaskSlot);

    if (mode0) {
        kw(CloseAction, tr("&Close"), tr("Ctrl+W"));
        connectTarget(CloseAction, files, SLOT(fileCloseSlot()));
    }
    connect(kw(ExitAction, tr("E&xit ") + productName(), tr("Ctrl+Q")), &QAction::triggered, this, &QWidget::close);
    if (!mode0)
        connect(kw(SaveAndApplyAction, tr("&Save and Apply"), tr("Ctrl+S")), &QAction::triggered, this,
            &TsMainWindow::saveAndApplySlot);
    connect(plain(RevertMaskAction, tr("&Revert Mask")), &QAction::triggered, this, &TsMainWindow::revertSlot);
    connect(plain(RevertAllAction, tr("Re&vert All")), &QAction::triggered, this, &TsMainWindow::revertAllSlot);

    kw(LoadProjectAction, tr("&Load Project..."), tr("Ctrl+Shift+O"));
    connectTarget(LoadProjectAction, files, SLOT(projectLoadSlot()));
    kw(SaveProjectAction, tr("Save &Project"), tr("Ctrl+Shift+S"));
    connectTarget(SaveProjectAction, files, SLOT(projectSaveSlot()));
    plain(SaveProjectAsAction, tr("Sa&ve Project As..."));
    connectTarget(SaveProjectAsAction, files, SLOT(projectSaveAsSlot()));
    plain(RevertProjectAction, tr("Rever&t Project"));
    connectTarget(RevertProjectAction, files, SLOT(projectRevertSlot()));

    QAction* edges = kw(ShowEdgesAction, tr("Show Object &Edges"), tr("F2"));
    edges->setCheckable(true);
    connect(edges, &QAction::triggered, KwModel::instance(), qOverload<>(&KwModel::signalDirtyImageSlot));

    createHelpActions();

    connect(kw(ToggleScreenModeAction, tr("Toogle Screen Mode"), tr("F")), &QAction::triggered, this,
        &TsMainWindow::toggleScreenModeSlot);
}

void TsMainWindow::createCleanAndFillActions()
{
    auto plain = [this](ActionId id, const QString& text, const char* icon) {
        return makeAction(id, new QAction(QIcon(QString::fromLatin1(icon)), text, this));
    };
    QAction* a = plain(CleanAllAction, tr("&Clean All"), ":images/tool_filter_clean_all.png");
    a->setWhatsThis(mainwindowhelp::cleanAll());
    connect(a, &QAction::triggered, this, &TsMainWindow::cleanAllSlot);
    a = plain(CleanKeepAction, tr("Clean All &Keep"), ":images/tool_filter_clean_keep.png");
    a->setWhatsThis(mainwindowhelp::cleanClass(tr("Keep")));
    connect(a, &QAction::triggered, this, &TsMainWindow::cleanKeepSlot);
    a = plain(CleanDeleteAction, tr("Clean All &Delete"), ":images/tool_filter_clean_delete.png");
    a->setWhatsThis(mainwindowhelp::cleanClass(tr("Delete")));
    connect(a, &QAction::triggered, this, &TsMainWindow::cleanDeleteSlot);
    a = plain(CleanComplexAction, tr("Clean All &Blend"), ":images/tool_filter_clean_complex.png");
    a->setWhatsThis(mainwindowhelp::cleanClass(tr("Blend")));
    connect(a, &QAction::triggered, this, &TsMainWindow::cleanComplexSlot);
    a = plain(CleanLastSelectionAction, tr("Clean &Last Selection"), ":images/tool_filter_clean_last.png");
    a->setWhatsThis(mainwindowhelp::cleanLastSelection());
    connect(a, &QAction::triggered, this, &TsMainWindow::cleanLastSelectionSlot);

    KwModel* model = KwModel::instance();
    a = makeAction(AutoFillImageAction, new KwAction(tr("&Auto-Fill Image"), this, QKeySequence(tr("Ctrl+F"))));
    a->setWhatsThis(mainwindowhelp::autoFillImage());
    connect(a, &QAction::triggered, model, &KwModel::autoFillImageSlot);
    // Their shortcuts move with the active Patch (activeRegionChangedSlot).
    a = makeAction(AutoFillKeepAction, new QAction(tr("Auto-Fill with &Keep"), this));
    a->setWhatsThis(mainwindowhelp::autoFillWith(tr("Keep")));
    connect(a, &QAction::triggered, model, &KwModel::autoFillImageWithKeepSlot);
    a = makeAction(AutoFillDeleteAction, new QAction(tr("Auto-Fill with &Delete"), this));
    a->setWhatsThis(mainwindowhelp::autoFillWith(tr("Delete")));
    connect(a, &QAction::triggered, model, &KwModel::autoFillImageWithDeleteSlot);
}

void TsMainWindow::createHelpActions()
{
    auto plain = [this](ActionId id, const QString& text) { return makeAction(id, new QAction(text, this)); };
    connect(makeAction(HelpAction, new KwAction(productName() + tr(" &Help"), this, QKeySequence(tr("F1")))),
        &QAction::triggered, this, &TsMainWindow::helpSlot);
    connect(plain(TutorialsAction, tr("&Tutorials")), &QAction::triggered, this, &TsMainWindow::tutorialsSlot);
    connect(plain(HomePageAction, tr("%1 Home Page").arg(TsApp::organisationName())), &QAction::triggered, this,
        &TsMainWindow::homePageSlot);
    if (!backgroundsPageName().isEmpty())
        connect(plain(BuyBackgroundsAction, tr("Buy More Backgrounds")), &QAction::triggered, this,
            &TsMainWindow::buyBackgroundsSlot);
    createWebCheckActions();
    QAction* about = plain(AboutAction, tr("&About ") + productName() + tr("..."));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { aboutSlot(this); });
}

// The news action exists only with a news page; it follows the page's status from then on.
void TsMainWindow::createWebCheckActions()
{
    auto plain = [this](ActionId id, const QString& text) { return makeAction(id, new QAction(text, this)); };
    TsApp* app = TsApp::instance();
    if (!web::newsPageUrl().isEmpty()) {
        QAction* news = plain(NewsAction, tr("&Latest %1 News").arg(productName()));
        connectTarget(NewsAction, app, SLOT(checkForNews()));
        news->setEnabled(app && app->newsAvailable());
        if (app)
            connect(app, &TsApp::newsAvailability, news, &QAction::setEnabled);
    }
    plain(CheckForUpdatesAction, tr("&Check for Updates"));
    connectTarget(CheckForUpdatesAction, app, SLOT(checkForUpdate()));
}

// ---- Menus -------------------------------------------------------------------------------

void TsMainWindow::addExisting(QMenu* menu, std::initializer_list<ActionId> ids)
{
    for (ActionId id : ids)
        if (QAction* a = actions_[id])
            menu->addAction(a);
}

void TsMainWindow::createMenus()
{
    const char* titles[MenuCount] = {QT_TR_NOOP("&File"), QT_TR_NOOP("&Edit"), QT_TR_NOOP("&Image"),
        QT_TR_NOOP("&Brush"), QT_TR_NOOP("&Patch"), QT_TR_NOOP("&View"), QT_TR_NOOP("&Window"), QT_TR_NOOP("&Help")};
    for (int i = 0; i < MenuCount; ++i)
        menus_[i] = menuBar()->addMenu(tr(titles[i]));

    QMenu* file = menus_[FileMenu];
    addExisting(file, {OpenAction, CloseAction, SaveAction, SaveAsAction});
    // Only mode 0 has the first group: no separator opens the menu in the others.
    if (!file->isEmpty())
        file->addSeparator();
    addExisting(file, {SaveAndApplyAction, RevertMaskAction, RevertAllAction});
    file->addSeparator();
    addExisting(file, {LoadProjectAction, SaveProjectAction, SaveProjectAsAction, RevertProjectAction});
    file->addSeparator();
    if (actions_[OpenAction])
        recentFilesMenu_ = file->addMenu(tr("Recent &Files"));
    recentProjectsMenu_ = file->addMenu(tr("Recent Pro&jects"));
    file->addSeparator();
    addExisting(file, {ExitAction});
    connectRecentMenus();

    QMenu* edit = menus_[EditMenu];
    addExisting(edit, {UndoAction, RedoAction, CancelAction});
    edit->addSeparator();
    addExisting(edit, {PreferencesAction});

    QMenu* image = menus_[ImageMenu];
    addExisting(image, {CleanAllAction, CleanKeepAction, CleanDeleteAction, CleanComplexAction, CleanLastSelectionAction});
    image->addSeparator();
    addExisting(image, {AutoFillImageAction, AutoFillKeepAction, AutoFillDeleteAction});
    image->addSeparator();
    addExisting(image, {GenerateMaskAction});
    image->addSeparator();
    createResolutionMenu(image);
    // The tools of this menu add themselves.

    createViewMenu();

    QMenu* help = menus_[HelpMenu];
    addExisting(help, {HelpAction, TutorialsAction, HomePageAction, NewsAction});
    help->addSeparator();
    addExisting(help, {CheckForUpdatesAction, BuyBackgroundsAction});
    help->addSeparator();
    addExisting(help, {AboutAction});

    addMenuActionsToWindow();
}

// The "Workspace Resolution" sub-menu mirrors the view options' combo box, entry by entry.
void TsMainWindow::createResolutionMenu(QMenu* image)
{
    QComboBox* box = viewOptions_ ? viewOptions_->resolutionBox() : nullptr;
    if (!box)
        return;
    QMenu* menu = image->addMenu(tr("Workspace Resolution"));
    for (QObject* o : {static_cast<QObject*>(menu), static_cast<QObject*>(menu->menuAction())}) {
        o->setProperty("toolTip", box->toolTip());
        o->setProperty("whatsThis", box->whatsThis());
    }
    resolutionGroup_ = new QActionGroup(menu);
    resolutionGroup_->setExclusive(true);
    for (int i = 0; i < box->count(); ++i) {
        QAction* a = menu->addAction(box->itemText(i));
        a->setCheckable(true);
        a->setEnabled(box->isEnabled());
        a->setToolTip(box->toolTip());
        a->setWhatsThis(box->whatsThis());
        resolutionGroup_->addAction(a);
    }
    syncResolutionMenuSlot(box->currentIndex());
    connect(resolutionGroup_, &QActionGroup::triggered, this, &TsMainWindow::syncResolutionComboSlot);
    connect(box, &QComboBox::currentIndexChanged, this, &TsMainWindow::syncResolutionMenuSlot);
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
    QMenu* screen = view->addMenu(tr("Screen Mode"));
    screen->setToolTip(tr("Screen Mode"));
    screen->setWhatsThis(mainwindowhelp::screenMode());
    screen->menuAction()->setWhatsThis(mainwindowhelp::screenMode());
    screenModeGroup_ = new QActionGroup(this);
    screenModeGroup_->setExclusive(true);
    const std::pair<const char*, void (TsMainWindow::*)()> modes[] = {
        {QT_TR_NOOP("Standard Screen Mode"), &TsMainWindow::setScreenModeNormalSlot},
        {QT_TR_NOOP("Full Screen with Menu Mode"), &TsMainWindow::setScreenModeFullWithMenuSlot},
        {QT_TR_NOOP("Full Screen Mode"), &TsMainWindow::setScreenModeFullSlot}};
    for (const auto& [text, slot] : modes) {
        QAction* a = screen->addAction(tr(text));
        a->setCheckable(true);
        a->setToolTip(a->text());
        a->setWhatsThis(mainwindowhelp::screenMode());
        screenModeGroup_->addAction(a);
        connect(a, &QAction::triggered, this, slot);
    }
    screenModeGroup_->actions().first()->setChecked(true);
    view->addSeparator();
    addExisting(view, {ZoomInAction, ZoomOutAction, ActualPixelsAction, FitOnScreenAction});
    view->addSeparator();
}

void TsMainWindow::connectRecentMenus()
{
    // The file handler hands its stored lists over once, then sends every change.
    connect(recentFilesMapper_, &QSignalMapper::mappedString, this, &TsMainWindow::recentFileChosen,
        Qt::QueuedConnection);
    connect(recentProjectsMapper_, &QSignalMapper::mappedString, this, &TsMainWindow::recentProjectChosen,
        Qt::QueuedConnection);
    connectFileHandlerLists();
}

void TsMainWindow::addMenuActionsToWindow()
{
    // Window actions keep their shortcuts while the menu bar is hidden.
    for (QMenu* m : menus_)
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                addAction(a);
    addAction(actions_[ToggleScreenModeAction]);
}

void TsMainWindow::addTabAction(QAction* action)
{
    if (action && viewTabSeparator_)
        menus_[ViewMenu]->insertAction(viewTabSeparator_, action);
}

// ---- Keys --------------------------------------------------------------------------------

void TsMainWindow::escapeKeyPressedSlot(QKeyEvent* event)
{
    keyPressEvent(event);
}

void TsMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    KwTool* tool = KwTool::currentTool();
    const int key = event->key();
    if (key == Qt::Key_Space) {
        if (event->modifiers() != Qt::NoModifier) {
            springLoadedTool_ = nullptr;
        } else if (panTool_ && panTool_ != tool && panTool_->isEnabled() && panTool_->worksInCurrentViewTab()) {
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
    if (KwTool* now = KwTool::currentTool())
        now->keyEvent(event);
}

void TsMainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space && springLoadedTool_) {
        if (KwTool::currentTool() == panTool_)
            springLoadedTool_->installSlot();
        springLoadedTool_ = nullptr;
    }
    if (KwTool* now = KwTool::currentTool())
        now->keyEvent(event);
}

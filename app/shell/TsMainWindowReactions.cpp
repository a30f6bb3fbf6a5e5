// What the main window does when the engine thread, the document or the user send it
// something: status bar, enabling, document commands, the discard question, close, recent
// menus, title and links.

#include "shell/TsMainWindow.h"

#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TabFilter.h"
#include "colour/ColourWorkspace.h"
#include "engine/SorvaneCommand.h"
#include "engine/SorvaneThread.h"
#include "engine/SvCmdInTurn.h"
#include "model/FileHandler.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageBlendingWindow.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/MainWindowHelp.h"
#include "shell/MainWindowLayout.h"
#include "shell/NavigatorWindow.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"
#include "shell/TsApp.h"
#include "shell/TsAppPrefsDialog.h"
#include "shell/ViewOptions.h"
#include "shell/WebAddresses.h"
#include "support/HelpPages.h"
#include "support/Logger.h"
#include "support/PersistentOptions.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/SettingsHandle.h"
#include "support/SettingsStore.h"
#include "support/UrlOpener.h"
#include "widgets/TipWindow.h"

#include <QActionGroup>
#include <QComboBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// The mask classes of the overlay's status bits.
constexpr int kKeepBit = 2;
constexpr int kDeleteBit = 4;
constexpr int kBlendBit = 8;
constexpr int kMaskBits = kKeepBit | kDeleteBit | kBlendBit;

bool helpAddressLogged = false;

} // namespace

// ---- Engine feedback ---------------------------------------------------------------------

// Each command's bar starts at 0: a report made after the last command's finish (the
// undo-count query runs on this thread then) must not show as the new command's progress.
void TsMainWindow::commandStartedSlot(SorvaneCommand* command)
{
    const QString name = command ? command->name() : QString();
    progressIdleTimer_->stop();
    commandRunning_ = true;
    commandCancelling_ = false;
    progressBar_->setValue(0);
    progressBar_->setToolTip(name);
    showCommandStatus(name);
}

// The engine's last reports may fall short of a command's end (steps that report nothing,
// a share never filled): a finished command's bar goes to its end all the same; only a
// cancelled one stops where it was. Its name stays while its finish step runs on this
// thread, which on a camera photo can take a while.
void TsMainWindow::commandFinishedSlot(SorvaneCommand*)
{
    if (commandRunning_)
        commandCancelling_ ? showProgressIdle() : progressBar_->setValue(progressBar_->maximum());
    commandRunning_ = false;
    progressBar_->setToolTip(QString());
}

void TsMainWindow::commandsIdleSlot()
{
    commandStatus_.clear();
    statusBar()->clearMessage();
    if (progressBar_->value() >= progressBar_->minimum())
        progressIdleTimer_->start();
}

void TsMainWindow::showProgressIdle()
{
    progressBar_->reset();
}

void TsMainWindow::commandCancellingSlot(SorvaneCommand*)
{
    commandCancelling_ = true;
    showCommandStatus(tr("Cancelling..."));
}

void TsMainWindow::showCommandStatus(const QString& text)
{
    commandStatus_ = text;
    statusBar()->showMessage(text);
}

void TsMainWindow::commandDiscardedSlot(SorvaneCommand* command)
{
    showProgressIdle();
    statusBar()->showMessage(tr("%1 discarded").arg(command ? command->name() : QString()));
    progressBar_->setToolTip(QString());
}

void TsMainWindow::commandProgressSlot(int percent)
{
    if (commandRunning_)
        progressBar_->setValue(percent);
}

void TsMainWindow::deadLibrarySlot(SorvaneCommand* command, const QString& message)
{
    auto portable = [this](ActionId id) {
        return actions_[id] ? actions_[id]->shortcut().toString(QKeySequence::PortableText) : QString();
    };
    const QString text = mainwindowhelp::internalError(message, command ? command->name() : QString(),
        portable(SaveProjectAction), portable(LoadProjectAction));
    Prompter::current().ask(QMessageBox::Critical, this, tr("Internal Error"), text, QMessageBox::Ok);
}

void TsMainWindow::submissionRejectedOnDeadLibSlot(SorvaneCommand*)
{
    statusBar()->showMessage(tr("Please save project and exit"));
}

// ---- Enabling ----------------------------------------------------------------------------

void TsMainWindow::svUndoStackChangedSlot(std::uint32_t undo, std::uint32_t redo)
{
    // All bits set: that count is unchanged.
    if (undo != std::uint32_t(-1))
        undoCount_ = undo;
    if (redo != std::uint32_t(-1))
        redoCount_ = redo;
    updateUndoRedoEnabledness();
}

void TsMainWindow::updateUndoRedoEnabledness()
{
    SorvaneThread* t = thread_;
    const bool idle = !t || t->isIdle();
    setEnabledIfExists(UndoAction, idle && undoCount_ != 0);
    setEnabledIfExists(RedoAction, redoCount_ != 0);
}

void TsMainWindow::updateCancelEnabledness()
{
    setEnabledIfExists(CancelAction, thread_ && thread_->isBusy());
}

void TsMainWindow::updateGenerateMaskEnablednessSlot()
{
    KwModel* model = KwModel::instance();
    const SegmentationStuff* smeg = model->segmentation();
    const bool analysed = smeg && (smeg->hasSegmentation() || smeg->pendingAnalysis());
    const int present = model->statusesPresent();
    setEnabledIfExists(GenerateMaskAction, analysed && (present & (kKeepBit | kDeleteBit)));
}

void TsMainWindow::statusesPresentChangedSlot(int statuses)
{
    const bool k = statuses & kKeepBit;
    const bool d = statuses & kDeleteBit;
    const bool b = statuses & kBlendBit;
    const bool any = k || d || b;
    setEnabledIfExists(CleanAllAction, any);
    setEnabledIfExists(CleanLastSelectionAction, any);
    setEnabledIfExists(CleanKeepAction, k);
    setEnabledIfExists(CleanDeleteAction, d);
    setEnabledIfExists(CleanComplexAction, b);
    setEnabledIfExists(AutoFillImageAction, k != d);
    updateGenerateMaskEnablednessSlot();
    setEnabledIfExists(RevertMaskAction, any && currentViewTab() != 0);
    setEnabledIfExists(RevertAllAction, any || !KwModel::instance()->arrowTargets().isEmpty());
    setEnabledIfExists(SaveAndApplyAction, k || d);
}

void TsMainWindow::imageChangedSlot(const TsSourceImage* image)
{
    if (image)
        showWelcomeTip();
    else if (noTool_ && KwTool::currentTool() != noTool_)
        installTool(noTool_);
    updateImageActions(image);
}

void TsMainWindow::updateImageActions(const TsSourceImage* image)
{
    setWindowTitleSlot();
    const bool has = image != nullptr;
    setEnabledIfExists(OpenAction, true);
    setEnabledIfExists(LoadProjectAction, true);
    for (ActionId id : {CloseAction, SaveAction, SaveAsAction, ZoomInAction, ZoomOutAction, FitOnScreenAction,
             ActualPixelsAction, AutoFillKeepAction, AutoFillDeleteAction, SaveProjectAction, SaveProjectAsAction,
             ShowEdgesAction})
        setEnabledIfExists(id, has);
    if (viewOptions_)
        viewOptions_->setShowVectorEdgesEnabled(has);
    if (QAction* edges = actions_[ShowEdgesAction])
        edges->setChecked(has);
    setEnabledIfExists(RevertProjectAction, hasCurrentProject());
    if (recentFilesMenu_)
        recentFilesMenu_->setEnabled(!recentFilesMenu_->isEmpty());
    if (recentProjectsMenu_)
        recentProjectsMenu_->setEnabled(!recentProjectsMenu_->isEmpty());
}

void TsMainWindow::activeRegionChangedSlot(KwRegion* region, KwModel::Permanence)
{
    KwModel* model = KwModel::instance();
    QAction* patchKeep = model->action(KwModel::AutoFillKeepAction);
    QAction* patchDelete = model->action(KwModel::AutoFillDeleteAction);
    const QKeySequence keep(tr("Ctrl+Shift+K"));
    const QKeySequence del(tr("Ctrl+Shift+D"));
    // One owner per key at a time, or the window's shortcut map reports the key ambiguous.
    QAction* keepOwner = region ? patchKeep : actions_[AutoFillKeepAction];
    QAction* keepOther = region ? actions_[AutoFillKeepAction] : patchKeep;
    QAction* deleteOwner = region ? patchDelete : actions_[AutoFillDeleteAction];
    QAction* deleteOther = region ? actions_[AutoFillDeleteAction] : patchDelete;
    for (QAction* a : {keepOther, deleteOther})
        if (a)
            a->setShortcut(QKeySequence());
    if (keepOwner)
        keepOwner->setShortcut(keep);
    if (deleteOwner)
        deleteOwner->setShortcut(del);
}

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

void TsMainWindow::imageAnalysisHasBegunSlot()
{
    if (KwTool::currentTool() != noTool_)
        return;
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    installTool(brush(5)); // Delete Local
}

void TsMainWindow::regionCreatedSlot()
{
    if (patchProperties_)
        patchProperties_->userShow();
    installTool(arrowTool_);
}

// ---- Document commands -------------------------------------------------------------------

void TsMainWindow::undoSlot()
{
    // A preview shows the marks as they were: it goes with them.
    canvas_->endPreview();
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    submitCommand(new SvCmdUndo(KwModel::instance()));
}

void TsMainWindow::redoSlot()
{
    canvas_->endPreview();
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    submitCommand(new SvCmdRedo(KwModel::instance()));
}

void TsMainWindow::cleanAllSlot() { KwModel::instance()->clean(kMaskBits); }
void TsMainWindow::cleanKeepSlot() { KwModel::instance()->clean(kKeepBit); }
void TsMainWindow::cleanDeleteSlot() { KwModel::instance()->clean(kDeleteBit); }
void TsMainWindow::cleanComplexSlot() { KwModel::instance()->clean(kBlendBit); }
void TsMainWindow::cleanLastSelectionSlot() { KwModel::instance()->cleanAll(); }

void TsMainWindow::generateMaskSlot()
{
    KwModel::instance()->generateMaskSlot();
}

void TsMainWindow::saveAndApplySlot()
{
    ensureViewTab(KwModel::CutoutTab, KwModel::CutoutTab);
    askBeforeDiscarding_ = false;
    if (thread_ && thread_->changeCount() != SvCmdGenerateMask::lastCutoutChangeCount()) {
        thread_->submit(new SvCmdGenerateMask(KwModel::instance()), 1);
        applyChangeCount_ = thread_->changeCount();
    }
    close();
}

void TsMainWindow::revertSlot()
{
    setEnabledIfExists(RevertMaskAction, false);
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    KwModel* model = KwModel::instance();
    // Every Keep, Delete and Blend pixel of the whole image becomes unassigned.
    submitCommand(new SvCmdSelect(model, static_cast<KwRegion*>(nullptr), kMaskBits, 1));
    // A cut-out still waiting or running writes the working image: the photo goes back
    // after it, not under it.
    SvCmdInTurn::runInTurn(model, tr("Reverting..."), [model] { model->revertWorkingImage(); });
    if (QAction* edges = actions_[ShowEdgesAction])
        edges->setChecked(true);
}

void TsMainWindow::revertAllSlot()
{
    setEnabledIfExists(RevertAllAction, false);
    KwModel* model = KwModel::instance();
    model->clearPreviewRect();
    model->endRegionSessions();
    model->deleteAllArrowTargets();
    revertSlot();
}

void TsMainWindow::invokePreferencesSlot()
{
    if (!PersistentOptions::instance())
        return;
    TsAppPrefsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        emit preferencesChanged();
}

// ---- Unsaved changes and close -------------------------------------------------------------

void TsMainWindow::setExitCode(int code)
{
    if (TsApp* app = TsApp::instance())
        app->setExitCode(code);
}

bool TsMainWindow::nothingToLose() const
{
    const KwModel* model = KwModel::instance();
    return (model->statusesPresent() & kMaskBits) == 0 && model->arrowTargets().isEmpty();
}

bool TsMainWindow::confirmDiscardChanges(const QString& title)
{
    setExitCode(0);
    // A save still waiting its turn has not counted yet: the question says it is written
    // all the same, whatever the answer.
    const bool saveWaits = fileHandler_ && fileHandler_->savesPending();
    if (nothingToLose() || (!saveWaits && changesSaved())) {
        setExitCode(2);
        return true;
    }
    if (!askBeforeDiscarding_)
        return true;
    Prompter::Message box;
    box.icon = QMessageBox::Warning;
    box.parent = this;
    box.title = title;
    box.text = saveWaits ? tr("The save you asked for is still waiting for the engine; it will be written.\n"
                              "Changes made after it will be lost.\nDo you wish to discard these changes?")
                         : tr("You have made unsaved changes that will be lost.\nDo you wish to discard these changes?");
    box.buttons = QMessageBox::Discard | QMessageBox::Cancel;
    box.defaultButton = QMessageBox::Cancel;
    if (Prompter::current().message(box).button != QMessageBox::Discard && !discardChangesOnClose_)
        return false;
    setExitCode(1);
    return true;
}

void TsMainWindow::closeEvent(QCloseEvent* event)
{
    if (fileHandler_ && fileHandler_->isOpening()) {
        // Within an open (a box it shows runs an event loop): the close waits for the open to
        // end, then comes again from the event loop and closes the ordinary way.
        event->ignore();
        if (!closeAfterOpen_) {
            closeAfterOpen_ = true;
            appLog() << "Closing after the open has ended";
            connect(fileHandler_, &FileHandler::openingEnded, this, &QWidget::close,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        return;
    }
    closeAfterOpen_ = false;
    if (closing_) {
        // Waiting for the engine: only its closureComplete closes the window, so a second
        // request (the close box, a signal) cannot delete the window under a running command.
        if (!closureDone_) {
            event->ignore();
            return;
        }
        QApplication::restoreOverrideCursor();
        refuseFailedApply();
        releaseThreadAndAccept(event);
        return;
    }
    // A save asked for is written before the question: once the file holds the work nothing
    // is lost and nothing is asked; a save that failed leaves the question.
    if (fileHandler_ && fileHandler_->savesPending()) {
        event->ignore();
        connect(fileHandler_, &FileHandler::savesFinished, this, &QWidget::close,
                Qt::ConnectionType(Qt::SingleShotConnection | Qt::UniqueConnection));
        return;
    }
    if (thread_ && !thread_->isOpen())
        thread_->setOpen(true);
    if (!confirmDiscardChanges(tr("Unsaved changes"))) {
        event->ignore();
        return;
    }
    // From here the window closes: its layout and every settings-backed part go into the
    // run's store, which writes them once, when the application ends.
    if (SettingsStore* store = SettingsStore::live())
        store->holdSavesUntilClose();
    statusBar()->showMessage(tr("Exiting ") + productName() + QStringLiteral("..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    if (layout_)
        layout_->saveWindowLayout();
    KwModel::instance()->closeImage();
    if (thread_) {
        thread_->setOpen(false);
        if (!thread_->isIdle()) {
            closing_ = true;
            connect(thread_, &SorvaneThread::closureComplete, this, &TsMainWindow::closureCompleteSlot,
                Qt::UniqueConnection);
            event->ignore();
            return;
        }
    }
    QApplication::restoreOverrideCursor();
    releaseThreadAndAccept(event);
}

void TsMainWindow::refuseFailedApply()
{
    // A cut-out made for "&Save and Apply" that failed (out of memory, a dead engine) leaves
    // an older cut-out or none: applying it would report a wrong result as success.
    if (applyChangeCount_ < 0 || SvCmdGenerateMask::lastCutoutChangeCount() >= applyChangeCount_)
        return;
    appLog() << "The cut-out could not be made: nothing is applied";
    setExitCode(1);
}

void TsMainWindow::closureCompleteSlot()
{
    closureDone_ = true;
    close();
}

void TsMainWindow::releaseThreadAndAccept(QCloseEvent* event)
{
    if (SorvaneThread* t = thread_) {
        t->setParent(nullptr);
        t->deleteLater();
        thread_ = nullptr;
    }
    event->accept();
}

// ---- Recent menus, resolution, title -------------------------------------------------------

void TsMainWindow::fillRecentMenu(QMenu* menu, QSignalMapper* mapper, const QStringList& entries)
{
    if (!menu)
        return;
    for (QAction* old : menu->actions())
        mapper->removeMappings(old);
    menu->clear();
    menu->setEnabled(!entries.isEmpty());
    for (const QString& entry : entries) {
        QAction* a = menu->addAction(entry);
        connect(a, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map));
        mapper->setMapping(a, entry);
    }
}

void TsMainWindow::recentFilesChanged(const QStringList& files)
{
    fillRecentMenu(recentFilesMenu_, recentFilesMapper_, files);
}

void TsMainWindow::recentProjectsChanged(const QStringList& projects)
{
    fillRecentMenu(recentProjectsMenu_, recentProjectsMapper_, projects);
}

void TsMainWindow::syncResolutionMenuSlot(int index)
{
    if (!resolutionGroup_)
        return;
    const QList<QAction*> list = resolutionGroup_->actions();
    if (index >= 0 && index < list.size())
        list.at(index)->setChecked(true);
}

void TsMainWindow::syncResolutionComboSlot(QAction* action)
{
    // The combo box reports the change itself, which checks the action again.
    if (QComboBox* box = viewOptions_ ? viewOptions_->resolutionBox() : nullptr)
        box->setCurrentIndex(box->findText(action->text(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TsMainWindow::setWindowTitleSlot()
{
    const KwModel* model = KwModel::instance();
    const TsSourceImage* image = model->sourceImage();
    if (!image) {
        setWindowTitle(QStringLiteral("%1").arg(productName()));
        return;
    }
    const QImage& display = image->displayImage();
    setWindowTitle(QStringLiteral("%1: %2 (%3 x %4) @ 1:%5")
                       .arg(productName(), QFileInfo(image->fileName()).fileName())
                       .arg(display.width())
                       .arg(display.height())
                       .arg(model->resolutionDivisor()));
}

void TsMainWindow::showWelcomeTip()
{
    TipWindow::showText(mainwindowhelp::welcome());
}

// ---- Links -------------------------------------------------------------------------------

void TsMainWindow::openAddress(const QString& address)
{
    if (!address.isEmpty())
        UrlOpener::current().open(QUrl(address));
}

void TsMainWindow::helpSlot()
{
    TsApp* app = TsApp::instance();
    const QString address = app ? app->helpStartPage() : QString();
    if (!helpAddressLogged && !address.isEmpty()) {
        helpAddressLogged = true;
        appLog() << "Help is at hand: " << address;
    }
    openHelpAddress(QUrl(address));
}

void TsMainWindow::tutorialsSlot()
{
    if (TsApp* app = TsApp::instance())
        openHelpAddress(QUrl(app->tutorialsUrl()));
}

void TsMainWindow::homePageSlot()
{
    openAddress(web::siteAddress());
}

void TsMainWindow::buyBackgroundsSlot()
{
    const QString page = SettingsHandle()->value(QStringLiteral("BackgroundsPage")).toString();
    if (!page.isEmpty())
        openAddress(QStringLiteral("%1/%2").arg(web::siteAddress(), page));
}

// ---- Screen modes ------------------------------------------------------------------------

void TsMainWindow::createLayout()
{
    MainWindowParts parts;
    parts.window = this;
    parts.dock = fakeDock_;
    parts.subWindows = subWindows_;
    parts.navigator = navigatorWindow_;
    parts.edgeFinding = edgeFinder_;
    parts.edgeBlending = findChild<ImageBlendingWindow*>();
    parts.tip = tipWindow_;
    parts.colourWorkspace = colourWorkspace_;
    parts.patchProperties = patchProperties_;
    parts.optionsBar = findChild<QToolBar*>(QStringLiteral("ToolBar:") + tr("Options"));
    parts.palette = toolPalette_;
    parts.screenModes = screenModeGroup_;
    if (screenModeGroup_ && screenModeGroup_->actions().size() == 3)
        parts.fullScreenAction = screenModeGroup_->actions().at(2);
    layout_ = new MainWindowLayout(parts, this);
    // Tab and Shift+Tab in the image area hide the panels.
    for (TabFilter* filter : imageView_->findChildren<TabFilter*>())
        connect(filter, &TabFilter::tabPressed, layout_, &MainWindowLayout::tabPressed);
}

int TsMainWindow::screenMode() const
{
    return layout_ ? layout_->screenMode() : 0;
}

void TsMainWindow::setScreenMode(int mode)
{
    if (layout_)
        layout_->setScreenMode(mode, false);
}

void TsMainWindow::toggleScreenModeSlot() { setScreenMode((screenMode() + 1) % 3); }
void TsMainWindow::setScreenModeNormalSlot() { setScreenMode(0); }
void TsMainWindow::setScreenModeFullWithMenuSlot() { setScreenMode(1); }
void TsMainWindow::setScreenModeFullSlot() { setScreenMode(2); }

void TsMainWindow::aboutSlot(QWidget* parent)
{
    TsApp::showAboutBox(parent);
}

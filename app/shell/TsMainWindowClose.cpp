// The main window's close: the unsaved-changes question, the run's exit code, "&Save and
// Apply", and the waits for an open, for pending saves and for the engine.

#include "shell/TsMainWindow.h"

#include "model/FileHandler.h"
#include "engine/SorvaneThread.h"
#include "model/SvCmdGenerateMask.h"
#include "shell/MainWindowLayout.h"
#include "shell/TsApp.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStatusBar>

void TsMainWindow::setExitCode(int code)
{
    if (TsApp* app = TsApp::instance())
        app->setExitCode(code);
}

namespace {

void leaveChangesNotKept(TsApp::NotKept why)
{
    if (TsApp* app = TsApp::instance())
        app->setNotKept(why);
}

} // namespace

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
    if (discardChangesOnClose_) { // the run is being ended from outside: nothing to answer
        leaveChangesNotKept(TsApp::NotKept::EndedFromOutside);
        return true;
    }
    Prompter::Message box;
    box.icon = QMessageBox::Warning;
    box.parent = this;
    box.title = title;
    box.text = saveWaits ? tr("The save you asked for is still waiting for the engine; it will be written.\n"
                              "Changes made after it will be lost.\nDo you wish to discard these changes?")
                         : tr("You have made unsaved changes that will be lost.\nDo you wish to discard these changes?");
    box.buttons = QMessageBox::Discard | QMessageBox::Cancel;
    box.defaultButton = QMessageBox::Cancel;
    const bool discarded = Prompter::current().message(box).button == QMessageBox::Discard;
    if (!discarded && !discardChangesOnClose_)
        return false;
    leaveChangesNotKept(discarded ? TsApp::NotKept::Discarded : TsApp::NotKept::EndedFromOutside);
    return true;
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

// Disabled while it waits for the engine (the switch to a new image's session, a close) the
// window takes no key and fires no shortcut: a close asked with the Exit key then would be
// lost, and the open would go on into a window the user asked to close. The key still asks,
// from whichever of the program's windows is active: the floating palette and panels are
// disabled with the window, and a key pressed there never reaches it. So the window watches
// the keys of the whole application while it is disabled, and only then.
bool TsMainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled())
            qApp->removeEventFilter(this);
        else
            qApp->installEventFilter(this);
    }
    return QMainWindow::event(event);
}

bool TsMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !isEnabled() && isOwnWidget(watched)
        && isExitKey(*static_cast<QKeyEvent*>(event))) {
        actions_[ExitAction]->trigger();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TsMainWindow::isOwnWidget(const QObject* object) const
{
    for (const QWidget* widget = qobject_cast<const QWidget*>(object); widget; widget = widget->parentWidget())
        if (widget == this)
            return true;
    return false;
}

bool TsMainWindow::isExitKey(const QKeyEvent& key) const
{
    const QAction* exit = actions_[ExitAction];
    if (!exit || !exit->isEnabled() || key.isAutoRepeat())
        return false;
    const QKeySequence pressed(key.keyCombination());
    return exit->shortcuts().contains(pressed);
}

void TsMainWindow::closeEvent(QCloseEvent* event)
{
    if (closeWaitsForOpen(event))
        return;
    if (closing_) {
        finishWaitedClose(event);
        return;
    }
    if (closeWaitsForSaves(event))
        return;
    if (thread_ && !thread_->isOpen())
        thread_->setOpen(true);
    if (!confirmDiscardChanges(tr("Unsaved changes"))) {
        event->ignore();
        return;
    }
    closeConfirmed(event);
}

// Within an open (a box it shows runs an event loop): the close waits for the open to end,
// then comes again from the event loop and closes the ordinary way.
bool TsMainWindow::closeWaitsForOpen(QCloseEvent* event)
{
    if (!fileHandler_ || !fileHandler_->isOpening()) {
        closeAfterOpen_ = false;
        return false;
    }
    event->ignore();
    if (!closeAfterOpen_) {
        closeAfterOpen_ = true;
        appLog() << "Closing after the open has ended";
        connect(fileHandler_, &FileHandler::openingEnded, this, &QWidget::close,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return true;
}

// A save asked for is written before the question: once the file holds the work nothing is
// lost and nothing is asked; a save that failed leaves the question. The status bar says what
// the close waits for until it comes again.
bool TsMainWindow::closeWaitsForSaves(QCloseEvent* event)
{
    const bool waits = fileHandler_ && fileHandler_->savesPending();
    if (waits != closeAfterSaves_) {
        closeAfterSaves_ = waits;
        showStandingStatus();
    }
    if (!waits)
        return false;
    event->ignore();
    connect(fileHandler_, &FileHandler::savesFinished, this, &QWidget::close,
            Qt::ConnectionType(Qt::SingleShotConnection | Qt::UniqueConnection));
    return true;
}

// Waiting for the engine: only its closureComplete closes the window, so a second request
// (the close box, a signal) cannot delete the window under a running command.
void TsMainWindow::finishWaitedClose(QCloseEvent* event)
{
    if (!closureDone_) {
        event->ignore();
        return;
    }
    QApplication::restoreOverrideCursor();
    refuseFailedApply();
    releaseThreadAndAccept(event);
}

// From here the window closes: its layout and every settings-backed part go into the run's
// store, which writes them once, when the application ends.
void TsMainWindow::closeConfirmed(QCloseEvent* event)
{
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
    leaveChangesNotKept(TsApp::NotKept::CutoutFailed);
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

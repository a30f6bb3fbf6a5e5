// The main window's status bar and the engine's feedback in it: the engine thread's signals,
// the cancel button, the progress bar, the view options, and the status texts.

#include "shell/TsMainWindow.h"

#include "engine/SorvaneCommand.h"
#include "engine/SorvaneThread.h"
#include "shell/MainWindowHelp.h"
#include "shell/ViewOptions.h"
#include "support/Prompter.h"
#include "support/StatusMessageSink.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {
// How long a finished command's full bar stays before the bar goes idle.
constexpr int kProgressEndShownMs = 600;
} // namespace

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

// ---- The status bar ----------------------------------------------------------------------

void TsMainWindow::createStatusBar()
{
    if (QAction* cancel = actions_[CancelAction]) {
        cancelButton_ = new QToolButton;
        cancelButton_->setDefaultAction(cancel);
        cancelButton_->setSizePolicy(cancelButton_->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        statusBar()->addPermanentWidget(cancelButton_);
    }
    createProgressBar();
    createViewOptions();
    statusBar()->setSizePolicy(QSizePolicy::MinimumExpanding, statusBar()->sizePolicy().verticalPolicy());
    connectStatusTexts();
}

void TsMainWindow::createProgressBar()
{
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
}

// The view options sit in the status bar; their edge check box and "Show Object &Edges"
// follow each other, and the document follows the action: the canvas draws the edges by the
// document's flag, and the document repaints the whole view when the edges shown change.
void TsMainWindow::createViewOptions()
{
    viewOptions_ = new ViewOptions;
    statusBar()->addPermanentWidget(viewOptions_);
    viewOptions_->setShowVectorEdgesEnabled(false); // no image yet
    KwModel* model = KwModel::instance();
    connect(viewOptions_, &ViewOptions::modified, model, qOverload<>(&KwModel::signalDirtyImageSlot));
    if (QAction* edges = actions_[ShowEdgesAction]) {
        connect(edges, &QAction::toggled, viewOptions_, &ViewOptions::setShowVectorEdges);
        connect(viewOptions_, &ViewOptions::showVectorEdges, edges, &QAction::setChecked);
        model->setShowsCurrentEdges(edges->isChecked());
        connect(edges, &QAction::toggled, model, &KwModel::setShowsCurrentEdges);
    }
}

void TsMainWindow::connectStatusTexts()
{
    // The application's status texts reach the status bar through the sink.
    StatusMessageSink& sink = StatusMessageSink::instance();
    connect(&sink, &StatusMessageSink::messageShown, statusBar(), &QStatusBar::showMessage);
    connect(&sink, &StatusMessageSink::messageCleared, statusBar(), &QStatusBar::clearMessage);
    // A hovered menu entry shows its status tip there and an empty one when the menu closes:
    // while a command runs, the bar then says again what runs.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty() && (closeAfterSaves_ || !commandStatus_.isEmpty()))
            showStandingStatus();
    });
}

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
    showStandingStatus();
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
    showStandingStatus();
}

// A close that waits for a save leaves the window as it was for as long as the engine takes:
// without a word the user reads "Exit did nothing" and may kill the program, losing the save.
// The bar says so through the commands that run meanwhile (the progress bar's tip names them).
void TsMainWindow::showStandingStatus()
{
    if (closeAfterSaves_)
        statusBar()->showMessage(tr("Closing once the save is written..."));
    else if (!commandStatus_.isEmpty())
        statusBar()->showMessage(commandStatus_);
    else
        statusBar()->clearMessage();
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

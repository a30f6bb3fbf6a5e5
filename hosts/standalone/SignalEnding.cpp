#include "SignalEnding.h"

#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"
#include "support/Logger.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

// A dialog's caller may open the next one as soon as the first ends: look again this soon,
// this many times at most (2 s), then give up on a dialog that does not end.
constexpr int kDialogRetryMs = 50;
constexpr int kDialogTries = 40;
// Dialogs stacked over each other: more than this many at once is not a dialog stack.
constexpr int kMaxStackedDialogs = 16;

} // namespace

SignalEnding::SignalEnding(TsApp& app) : app_(app) {}

SignalEnding::~SignalEnding()
{
    if (stage_ == Stage::Closing)
        appLog() << "Ended by a termination signal";
}

void SignalEnding::onSignal()
{
    switch (stage_) {
    case Stage::Running:
        appLog() << "Closing on a termination signal";
        stage_ = Stage::EndingDialogs;
        triesLeft_ = kDialogTries;
        closeWhenNoDialogIsOpen();
        return;
    case Stage::EndingDialogs:
        appLog() << "Termination signal: already closing";
        return;
    case Stage::Closing:
        if (!QApplication::activeModalWidget() && windowStays()) {
            // The close went on after the signal's call (it waited for a save) and was then
            // answered Cancel: the window goes on, and this signal starts over.
            stage_ = Stage::Running;
            onSignal();
            return;
        }
        appLog() << "Termination signal while closing: the changes are not kept";
        if (TsMainWindow* window = app_.mainWindow())
            window->discardChangesOnClose();
        endOpenDialogs();
        return;
    }
}

// The close runs from the event loop, never under a dialog still on screen: closing the
// window inside a question's loop would ask again from within it.
void SignalEnding::closeWhenNoDialogIsOpen()
{
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        if (triesLeft_-- <= 0) {
            // Polling on would keep a timer going for ever, and the next signal would find
            // the run still "closing": it starts over instead.
            appLog() << "Termination signal: the dialog \"" << dialog->windowTitle()
                     << "\" does not end; the run goes on";
            stage_ = Stage::Running;
            return;
        }
        endOpenDialogs();
        QTimer::singleShot(kDialogRetryMs, this, &SignalEnding::closeWhenNoDialogIsOpen);
        return;
    }
    stage_ = Stage::Closing;
    app_.closeMainWindow();
    if (windowStays()) {
        appLog() << "The close was cancelled; the run goes on";
        stage_ = Stage::Running;
    } else if (const TsMainWindow* window = app_.mainWindow(); window && window->closeWaitsForSaves()) {
        // The close goes on once the save is written; the next signal is this close's second.
        appLog() << "Termination signal: the close waits for the save to be written";
    }
}

bool SignalEnding::windowStays() const
{
    const TsMainWindow* window = app_.mainWindow();
    return window && window->isVisible() && !window->isClosing();
}

void SignalEnding::endOpenDialogs()
{
    for (int i = 0; i < kMaxStackedDialogs; ++i) {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        appLog() << "Termination signal: the dialog \"" << dialog->windowTitle() << "\" ends as cancelled";
        endAsCancelled(dialog);
        if (QApplication::activeModalWidget() == dialog)
            return; // it refused; the next look tries again
    }
}

void SignalEnding::endAsCancelled(QWidget* dialog)
{
    // A message box closes with its Escape answer (Cancel where it has one); a box without
    // one, and every other dialog, is rejected.
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        box->close();
        if (!box->isVisible())
            return;
    }
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->reject();
    else
        dialog->close();
}

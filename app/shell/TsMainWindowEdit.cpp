// The main window's Edit menu: undo and redo with their enabling, cancelling the engine's
// commands, and the workspace settings.

#include "shell/TsMainWindowActionRow.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/SvCmdUndoRedo.h"
#include "shell/MainWindowHelp.h"
#include "shell/TsAppPrefsDialog.h"
#include "support/PersistentOptions.h"

#include <QMenu>
#include <QShortcut>

void TsMainWindow::createEditActions()
{
    using Row = TsMainWindowActionRow;
    static const Row rows[] = {
        {.id = UndoAction, .text = QT_TR_NOOP("&Undo"), .keys = QT_TR_NOOP("Ctrl+Z"), .icon = ":images/stock_undo.png",
            .objectName = "Undo Action", .help = mainwindowhelp::undo, .handler = &TsMainWindow::undoSlot},
        {.id = RedoAction, .text = QT_TR_NOOP("&Redo"), .keys = QT_TR_NOOP("Ctrl+Y"), .icon = ":images/stock_redo.png",
            .objectName = "Redo Action", .help = mainwindowhelp::redo, .handler = &TsMainWindow::redoSlot},
        {.id = CancelAction, .text = QT_TR_NOOP("&Cancel"), .keys = QT_TR_NOOP("Ctrl+X"), .tip = QT_TR_NOOP("Cancel"),
            .icon = ":images/stock_stop.png", .handler = &SorvaneThread::cancelCommandsSlot},
        {.id = PreferencesAction, .text = QT_TR_NOOP("&Workspace Settings..."),
            .icon = ":images/stock_preferences.png", .role = QAction::PreferencesRole,
            .handler = &TsMainWindow::invokePreferencesSlot},
    };
    makeActions(rows);
    // The Cancel row has no presence condition, so the action exists in every run and needs no
    // null test. Its first state comes from the engine, by the same rule as in
    // updateCancelEnabledness.
    actions_[CancelAction]->setEnabled(thread_ && thread_->isBusy());
    // The row's KwAction is given one key sequence, so the second redo key is a separate shortcut
    // owned by the window. It calls redoSlot directly, which is why the action's enabling has to
    // be tested by hand.
    auto* redoKey = new QShortcut(QKeySequence(tr("Ctrl+Shift+Z", "Edit|Redo")), this);
    connect(redoKey, &QShortcut::activated, this, [this] {
        // The second key follows the action's enabling.
        if (actions_[RedoAction]->isEnabled())
            redoSlot();
    });
}

void TsMainWindow::createEditMenu()
{
    QMenu* edit = menus_[EditMenu];
    addExisting(edit, {UndoAction, RedoAction, CancelAction});
    edit->addSeparator();
    addExisting(edit, {PreferencesAction});
}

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

// Stores the counts and then refreshes both actions. A call with undo 3 and redo 0xFFFFFFFF sets
// undoCount_ to 3 and leaves redoCount_ as it was, whereas a redo of 0 is a real count and
// disables Redo.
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
    // No engine counts as idle, so Undo then depends on its count alone. With undoCount_ at 3,
    // Undo is enabled while the engine is idle and disabled while it works.
    const bool idle = !t || t->isIdle();
    setEnabledIfExists(UndoAction, idle && undoCount_ != 0);
    setEnabledIfExists(RedoAction, redoCount_ != 0);
}

void TsMainWindow::updateCancelEnabledness()
{
    setEnabledIfExists(CancelAction, thread_ && thread_->isBusy());
}

void TsMainWindow::invokePreferencesSlot()
{
    if (!PersistentOptions::instance())
        return;
    TsAppPrefsDialog dialog(this);
    // exec() returns once the dialog is closed, and the signal goes out only after it was
    // accepted, so cancelling tells the listeners nothing.
    if (dialog.exec() == QDialog::Accepted)
        emit preferencesChanged();
}

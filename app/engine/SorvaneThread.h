#pragma once

#include "engine/CommandProgress.h"

#include <QList>
#include <QThread>

#include <atomic>
#include <memory>

class KwModel;
class SorvaneCommand;

/// The single engine thread: runs submitted commands strictly one at a time in submission
/// order. prepare and hasFinished run on the GUI thread, execute on a thread started anew for
/// each command (this QThread's run). Owns every command from submission until it deletes it.
///
/// The flags read by the progress callback (open, cancel requested, shutting down) are
/// atomic: the callback runs on the engine thread and on analysis workers.
class SorvaneThread : public QThread {
    Q_OBJECT
public:
    explicit SorvaneThread(QObject* parent = nullptr);
    /// Waits for a running command without limit (the progress callback answers 2 from now
    /// on), then deletes every command still held.
    ~SorvaneThread() override;

    /// The process-wide thread object, or null.
    static SorvaneThread* instance();

    /// Builds the command that asks the document's main session for its undo and redo counts,
    /// run in place (never queued) after a command that refreshes them: the document's
    /// SvCmdNumAvailableUndoRedo, which the document installs (KwModel's constructor), since
    /// this room knows no document. Without one no count is refreshed. GUI thread.
    using UndoCountsMaker = std::unique_ptr<SorvaneCommand> (*)(KwModel* model);
    static void setUndoCountsMaker(UndoCountsMaker maker);

    /// Hands a command over (GUI thread). Ignored (deleted) while closed; rejected (signal,
    /// then deleted) once the library is dead. mustRun 1: Cancel never touches it.
    void submit(SorvaneCommand* command, int mustRun = 0);
    /// Asks the current command to stop, or drops a queued one; must-run and non-cancellable
    /// commands are left alone while the library lives.
    void cancelCommand(SorvaneCommand* command);
    /// Whether Cancel can do something.
    bool isBusy() const;

    bool isOpen() const { return open_.load(); }
    /// Closed: submissions are ignored, queued commands still run, the empty queue emits
    /// closureComplete. Closing raises the running command's priority.
    void setOpen(bool open);
    bool isQueueEmpty() const { return queue_.isEmpty(); }
    /// No command waits or runs: the engine touches nothing of the document.
    bool isIdle() const { return !current_ && queue_.isEmpty(); }
    /// True from the moment a command becomes current until its undo-count refresh.
    bool busyFlag() const { return busy_; }
    bool isLibraryDead() const { return libraryDead_; }
    int changeCount() const { return changeCount_; }
    SorvaneCommand* currentCommand() const { return current_; }

    /// The progress function handed to the engine: 0 to go on, 2 to stop. Never blocks.
    static int progressCallback(unsigned char percent, int user);
    /// Emits commandProgress with the running command's bar for the engine's percent (see
    /// setProgressShare); false once a cancel or the shutdown was asked for.
    bool reportProgress(int percent, int user);
    /// Engine thread, in execute, before an engine call: that call's reports fill [from, to]
    /// percent of the running command's bar. Every command starts with 0..100.
    static void setProgressShare(int from, int to);
#if defined(__SANITIZE_THREAD__)
    /// Runs probe (null: none) in every progress report, where the report's own work is done:
    /// the race checker's check commits a race there to show that the report is checked.
    static void setReportProbeForTesting(void (*probe)());
#endif

signals:
    void commandStarted(SorvaneCommand* command);
    void commandFinished(SorvaneCommand* command);
    void commandCancelling(SorvaneCommand* command);
    void commandDiscarded(SorvaneCommand* command);
    void commandProgress(int percent, void* user);
    void stateChanged();
    void closureComplete();
    void queueEmptied();
    void deadLibrary(SorvaneCommand* command, const QString& message);
    void submissionRejectedLibraryDead(SorvaneCommand* command);
    /// The last thing the engine thread does for a command (see run()).
    void commandExecuted();

public slots:
    void cancelCommandsSlot();
    void launchedSlot();
    /// Does nothing: kept in the thread's published set of slots, which a connection by name
    /// may reach.
    void lSlot();

private slots:
    void commandThreadFinishedSlot();

protected:
    void run() override;

private:
    void joinEngineThread();
    void startNext();
    void discardCommand(SorvaneCommand* command);
    void finishCurrent();
    void refreshUndoCounts(KwModel* model);

    std::atomic<bool> open_{true};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> shuttingDown_{false};
    CommandProgress progress_;
    // Stored last by run() (release), read after the join (acquire): the hand-off of what
    // execute() wrote, in a form a race checker sees (the toolkit's own is hidden from it).
    std::atomic<bool> executed_{false};
    bool busy_ = false;
    bool libraryDead_ = false;
    SorvaneCommand* current_ = nullptr;
    QList<SorvaneCommand*> queue_;
    int changeCount_ = 0;
};

/// Submits to the process-wide thread; without one the command is deleted unexecuted.
void submitCommand(SorvaneCommand* command, int mustRun = 0);

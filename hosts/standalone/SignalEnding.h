#pragma once

#include <QObject>

class TsApp;
class QWidget;

/// What a termination signal does to a run, once the signal has reached the GUI thread
/// (`SignalClose`). The first signal ends every open dialog as if it was cancelled and then
/// closes the main window the ordinary way, so it asks about unsaved changes where it would.
/// A signal while that question is open ends the run without keeping the changes (the
/// question counts as answered Discard). A close that waits for a save (asked by the signal
/// or before it) takes the signal in: a second one then ends the run without the changes once
/// the save is written. Settings are saved either way: the window and the application go down
/// as on any close. A question answered Cancel keeps the window, and the next signal starts
/// over; so does a dialog that will not end within 2 s (it is left open, and nothing keeps
/// looking). GUI thread only.
class SignalEnding : public QObject {
    Q_OBJECT
public:
    explicit SignalEnding(TsApp& app);
    /// Logs "Ended by a termination signal" when a signal's close went through.
    ~SignalEnding() override;

    /// One termination signal.
    void onSignal();

private:
    enum class Stage { Running, EndingDialogs, Closing };

    /// Ends the open dialogs; once none is left, closes the main window.
    void closeWhenNoDialogIsOpen();
    /// The main window is up and not closing: a close asked of it ended without closing.
    bool windowStays() const;
    /// Ends the open modal dialogs, the top one first, as Escape or Cancel would.
    static void endOpenDialogs();
    static void endAsCancelled(QWidget* dialog);

    TsApp& app_;
    Stage stage_ = Stage::Running;
    int triesLeft_ = 0; ///< looks left for the open dialogs to end
};

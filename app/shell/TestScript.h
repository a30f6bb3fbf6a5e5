#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <future>
#include <memory>

class FileHandler;
class Prompter;
class SorvaneCommand;
class TsMainWindow;

/// Drives a run for the program's tests, from the environment variable TESSARO_TEST_SCRIPT:
/// comma-separated steps, run one at a time once the first analysis is done and the engine
/// queue is empty, through the ordinary commands and actions:
///   keep-all    every pixel of the image Keep (one Exact selection of the whole image)
///   delete-all  every pixel Delete
///   apply       "&Save and Apply"; while the action is disabled (no Keep or Delete pixel)
///               it logs why and closes the window instead
///   cut-out     "Create Cu&t-Out"; while the action is disabled it logs so and closes the window
///   save-cut-out "Create Cu&t-Out", then at once "Save &As..." with the real file dialog,
///               accepted with the name it proposes once the cut-out's execute has begun
///               (logged, with whether it still runs): the engine is held until the dialog
///               is up, so the cut-out begins while it shows and the save is asked while it
///               runs; the write waits its turn behind it;
///               while "Create Cu&t-Out" is disabled it logs so and closes the window
///   discard     closes the window and answers Discard when it asks
///   none        closes the window
///   open-dialog "&Open..." with the real file dialog, left open; logs "Test script: the
///               dialog "<title>" is up" once it shows
///   crash       the process takes a segmentation fault (the plug-in's crash note)
/// After the last step that leaves the window open, "Test script finished" is logged once
/// the engine is idle again. A window that opens without an image never analyses: the run
/// calls runWithoutImage, and the steps run at once. The programs read the variable only
/// when built with TESSARO_TEST_HOOKS.
class TestScript : public QObject {
    Q_OBJECT
public:
    /// The script of the environment, or nullptr when the variable is empty.
    static std::unique_ptr<TestScript> fromEnvironment(TsMainWindow* window);

    TestScript(TsMainWindow* window, QStringList steps);

    /// While a script is set: a prompter that answers every box (Discard where offered, else
    /// its default, else OK) and logs "Test script answers" with the box's title and text.
    /// The caller installs it; nullptr without a script.
    static std::unique_ptr<Prompter> boxAnswererFromEnvironment();
    ~TestScript() override;

    /// The window opened without an image: logs "Test script: no image; status bar" with the
    /// status bar's text, then runs the steps one after another from the event loop.
    void runWithoutImage();
    /// The window is about to open a file of the command line: the open's boxes are answered
    /// (a refusal's box would hold the run), and an open that ends without an image runs the
    /// steps as runWithoutImage does.
    void followFirstOpen(FileHandler* files);

private:
    void runNextStepWhenIdle();
    void runNextStepWithoutImage();
    void runStep(const QString& step);
    void commandStartedSlot(SorvaneCommand* command);
    void acceptTheFileDialog();
    bool acceptAFileDialogIfUp();
    void releaseTheEngine();
    void logWhenADialogIsUp();

    QPointer<TsMainWindow> window_;
    QStringList steps_;
    bool finished_ = false;
    bool withoutImage_ = false;
    bool inDialog_ = false;
    bool awaitingCutOut_ = false; // a Save As dialog is held until the cut-out's execute begins
    bool cutOutStarted_ = false;
    bool acceptedOne_ = false;
    std::promise<void> engineRelease_; // holds the engine until the Save As dialog is up
    bool engineHeld_ = false;
    std::unique_ptr<Prompter> answersDiscard_;
    std::unique_ptr<Prompter> answersFirstOpen_;
};

#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class Prompter;
class TsMainWindow;

/// Drives a run for the program's tests, from the environment variable TESSARO_TEST_SCRIPT:
/// comma-separated steps, run one at a time once the first analysis is done and the engine
/// queue is empty, through the ordinary commands and actions:
///   keep-all    every pixel of the image Keep (one Exact selection of the whole image)
///   delete-all  every pixel Delete
///   apply       "&Save and Apply"
///   discard     closes the window and answers Discard when it asks
///   none        closes the window
/// After the last step that leaves the window open, "Test script finished" is logged once
/// the engine is idle again. The program reads the variable only when built with
/// TESSARO_TEST_HOOKS.
class TestScript : public QObject {
    Q_OBJECT
public:
    /// The script of the environment, or nullptr when the variable is empty.
    static std::unique_ptr<TestScript> fromEnvironment(TsMainWindow* window);

    TestScript(TsMainWindow* window, QStringList steps);
    ~TestScript() override;

private:
    void runNextStepWhenIdle();
    void runStep(const QString& step);

    QPointer<TsMainWindow> window_;
    QStringList steps_;
    bool finished_ = false;
    std::unique_ptr<Prompter> answersDiscard_;
};

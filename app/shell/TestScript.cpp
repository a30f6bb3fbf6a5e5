#include "shell/TestScript.h"

#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdSelect.h"
#include "shell/TsMainWindow.h"
#include "support/Logger.h"
#include "support/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QStatusBar>
#include <QTimer>

#include <csignal>
#include <future>

namespace {

constexpr int kEveryClass = 15; // Unassigned, Keep, Delete and Blend may be overwritten
constexpr int kKeep = 2;
constexpr int kDelete = 4;

class DiscardingPrompter : public Prompter {
public:
    Answer message(const Message& box) override
    {
        appLog() << "Test script answers \"" << box.title << "\": \"" << box.text << '"';
        Answer answer;
        answer.button = box.buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard
                        : box.defaultButton != QMessageBox::NoButton ? box.defaultButton
                                                                     : QMessageBox::Ok;
        return answer;
    }
};

// Holds the engine thread in its execute until released from the GUI thread: the commands
// submitted after it begin only then.
class EngineHold : public SorvaneCommand {
public:
    EngineHold(KwModel* model, std::shared_future<void> release)
        : SorvaneCommand(model, QStringLiteral("Test script hold")), release_(std::move(release))
    {
    }
    void execute() override { release_.wait(); }
    bool cancellable() const override { return false; }
    bool countsAsChange() const override { return false; }

private:
    std::shared_future<void> release_;
};

} // namespace

std::unique_ptr<Prompter> TestScript::boxAnswererFromEnvironment()
{
    if (qEnvironmentVariable("TESSARO_TEST_SCRIPT").isEmpty())
        return nullptr;
    return std::make_unique<DiscardingPrompter>();
}

std::unique_ptr<TestScript> TestScript::fromEnvironment(TsMainWindow* window)
{
    const QString script = qEnvironmentVariable("TESSARO_TEST_SCRIPT");
    if (script.isEmpty() || !window)
        return nullptr;
    return std::make_unique<TestScript>(window, script.split(',', Qt::SkipEmptyParts));
}

TestScript::TestScript(TsMainWindow* window, QStringList steps)
    : window_(window), steps_(std::move(steps))
{
    appLog() << "Test script: " << steps_.join(',');
    if (SorvaneThread* thread = window->sorvaneThread()) {
        connect(thread, &SorvaneThread::queueEmptied, this, &TestScript::runNextStepWhenIdle,
                Qt::QueuedConnection);
        connect(thread, &SorvaneThread::commandStarted, this, &TestScript::commandStartedSlot);
    }
}

TestScript::~TestScript()
{
    releaseTheEngine();
    if (answersDiscard_ || answersFirstOpen_)
        Prompter::install(nullptr);
}

// Steps wait for the first analysis; each command a step submits ends in another emptied
// queue, which runs the step after it.
void TestScript::runNextStepWhenIdle()
{
    SorvaneThread* thread = window_ ? window_->sorvaneThread() : nullptr;
    if (finished_ || withoutImage_ || inDialog_ || !thread || !thread->isIdle())
        return;
    SegmentationStuff* segmentation = KwModel::instance()->segmentation();
    if (!segmentation || !segmentation->hasSegmentation())
        return;
    if (steps_.isEmpty()) {
        finished_ = true;
        appLog() << "Test script finished";
        return;
    }
    runStep(steps_.takeFirst());
}

void TestScript::runWithoutImage()
{
    withoutImage_ = true;
    const QString shown = window_ ? window_->statusBar()->currentMessage() : QString();
    appLog() << "Test script: no image; status bar \"" << shown << '"';
    QTimer::singleShot(0, this, &TestScript::runNextStepWithoutImage);
}

void TestScript::followFirstOpen(FileHandler* files)
{
    if (!files)
        return;
    answersFirstOpen_ = std::make_unique<DiscardingPrompter>();
    Prompter::install(answersFirstOpen_.get());
    connect(files, &FileHandler::openingEnded, this, [this] {
        Prompter::install(nullptr);
        answersFirstOpen_.reset();
        if (!KwModel::instance()->sourceImage())
            runWithoutImage(); // refused: no analysis will come
    }, Qt::SingleShotConnection);
}

void TestScript::runNextStepWithoutImage()
{
    if (!window_ || steps_.isEmpty()) {
        finished_ = true;
        appLog() << "Test script finished";
        return;
    }
    runStep(steps_.takeFirst());
    QTimer::singleShot(0, this, &TestScript::runNextStepWithoutImage);
}

void TestScript::runStep(const QString& step)
{
    appLog() << "Test script step " << step;
    KwModel* model = KwModel::instance();
    if (step == QLatin1String("keep-all") || step == QLatin1String("delete-all")) {
        const int statusClass = step == QLatin1String("keep-all") ? kKeep : kDelete;
        submitCommand(new SvCmdSelect(model, static_cast<KwRegion*>(nullptr), kEveryClass, statusClass));
    } else if (step == QLatin1String("apply")) {
        QAction* apply = window_->action(TsMainWindow::SaveAndApplyAction);
        if (apply && apply->isEnabled()) {
            apply->trigger();
            return;
        }
        // A disabled action does nothing when triggered: the run would wait for ever. Say
        // why and close, so the run ends with the code of a window closed without applying.
        appLog() << "Test script: \"&Save and Apply\" is not enabled (statuses present "
                 << int(model->statusesPresent()) << "); closing the window";
        window_->close();
    } else if (step == QLatin1String("cut-out")) {
        QAction* cut = window_->action(TsMainWindow::GenerateMaskAction);
        if (cut && cut->isEnabled()) {
            cut->trigger();
            return;
        }
        appLog() << "Test script: \"Create Cu&t-Out\" is not enabled; closing the window";
        window_->close();
    } else if (step == QLatin1String("save-cut-out")) {
        QAction* cut = window_->action(TsMainWindow::GenerateMaskAction);
        QAction* save = window_->action(TsMainWindow::SaveAsAction);
        if (!cut || !cut->isEnabled() || !save) {
            appLog() << "Test script: \"Create Cu&t-Out\" is not enabled; closing the window";
            window_->close();
            return;
        }
        // The dialog comes up while the cut-out runs; a write asked for before it ends waits
        // its turn. The queue empties inside the dialog's loop: the next step waits for the
        // step's end.
        // The cut-out waits behind a hold of the engine until the dialog is up, so that its
        // execute begins while the dialog shows.
        cutOutStarted_ = acceptedOne_ = false;
        awaitingCutOut_ = true;
        engineRelease_ = std::promise<void>();
        engineHeld_ = true;
        submitCommand(new EngineHold(model, engineRelease_.get_future().share()));
        cut->trigger();
        acceptTheFileDialog();
        inDialog_ = true;
        save->trigger(); // returns when the dialog has ended
        inDialog_ = false;
        awaitingCutOut_ = false;
        QTimer::singleShot(0, this, &TestScript::runNextStepWhenIdle);
    } else if (step == QLatin1String("discard")) {
        answersDiscard_ = std::make_unique<DiscardingPrompter>();
        Prompter::install(answersDiscard_.get());
        window_->close();
    } else if (step == QLatin1String("open-dialog")) {
        logWhenADialogIsUp();
        if (QAction* open = window_->action(TsMainWindow::OpenAction))
            open->trigger(); // returns when the dialog has ended
    } else if (step == QLatin1String("none")) {
        window_->close();
    } else if (step == QLatin1String("crash")) {
        std::raise(SIGSEGV);
    } else {
        appLog() << "Test script: unknown step " << step;
    }
}

// The cut-out's execute has begun on the engine thread: a Save As dialog waiting for it is
// accepted now, so that the save is asked while the cut-out runs.
void TestScript::commandStartedSlot(SorvaneCommand* command)
{
    if (!awaitingCutOut_ || !dynamic_cast<SvCmdGenerateMask*>(command))
        return;
    cutOutStarted_ = true;
    acceptAFileDialogIfUp();
}

// A dialog runs its own loop inside the step: a timer of this object still runs there. While
// a cut-out is awaited, the dialog stays up until its execute has begun.
void TestScript::acceptTheFileDialog()
{
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!acceptAFileDialogIfUp())
            return;
        poll->deleteLater();
        poll->stop();
    });
    poll->start(20);
}

bool TestScript::acceptAFileDialogIfUp()
{
    if (acceptedOne_)
        return true;
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return false;
    releaseTheEngine();
    if (awaitingCutOut_ && !cutOutStarted_)
        return false;
    acceptedOne_ = true;
    const SorvaneThread* thread = window_ ? window_->sorvaneThread() : nullptr;
    const char* when = !awaitingCutOut_                 ? ""
                       : thread && thread->isRunning() ? " while the cut-out runs"
                                                        : " after the cut-out's execute";
    appLog() << "Test script: the dialog \"" << dialog->windowTitle() << "\" accepts "
             << dialog->selectedFiles().value(0) << when;
    static_cast<QDialog*>(dialog)->accept(); // the dialog's own accept, as its button does
    return true;
}

void TestScript::releaseTheEngine()
{
    if (!engineHeld_)
        return;
    engineHeld_ = false;
    engineRelease_.set_value();
}

// As above, for a dialog left open.
void TestScript::logWhenADialogIsUp()
{
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll] {
        if (const QWidget* dialog = QApplication::activeModalWidget()) {
            appLog() << "Test script: the dialog \"" << dialog->windowTitle() << "\" is up";
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(20);
}

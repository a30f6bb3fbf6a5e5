// The stand-alone application object in this process ("--gp": an empty window made for an
// image from outside), and the real program closing its window on SIGTERM and SIGINT.
#include "ProgramRun.h"
#include "SignalEnding.h"
#include "TsAppStandAlone.h"

#include "model/KwModel.h"
#include "support/LogCapture.h"
#include "support/Photos.h"
#include "shell/TsMainWindow.h"
#include "support/QtPrinters.h"
#include "support/RecordingPrompter.h"
#include "support/ScriptedFileDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDirIterator>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

// The output's folder is gone when the cut-out is applied: the user is told why and may keep
// the cut-out elsewhere; a cancelled dialog asks again, a place that fails too is told as
// well, and only Discard gives the cut-out up. The run still ends as failed (12).
TEST(StandAloneTest, AnOutputThatFailsAtTheEndCanBeSavedElsewhere)
{
    QTemporaryDir folder;
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.path() + "/state"));
    QImage input(32, 24, QImage::Format_ARGB32);
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.width(); ++x)
            input.setPixel(x, y, qRgba(8 * x, 10 * y, 100, 255));
    ASSERT_TRUE(input.save(folder.path() + "/in.png"));
    writeFile(folder.path() + "/job.qrlx", controlFile("in.png", "sub/out.png"));
    ASSERT_TRUE(QDir().mkdir(folder.path() + "/sub"));
    {
        static char name[] = "tessaro3", xmlgp[] = "--xmlgp";
        QByteArray job = QFile::encodeName(folder.path() + "/job.qrlx");
        char* argv[] = {name, xmlgp, job.data(), nullptr};
        int argc = 3;
        TsAppStandAlone app(TsApp::XmlControlFile);
        app.init(argc, argv);
        QTimer::singleShot(0, &app, [&app] { app.closeMainWindow(); });
        app.exec();
        ASSERT_TRUE(QDir(folder.path() + "/sub").removeRecursively());
        app.setExitCode(0); // as after "Save and Apply"

        const QString output = folder.path() + "/sub/out.png";
        const QString firstBox = "The cut-out could not be written to\n" + output + "\n\n"
                                 + QString::fromLocal8Bit(std::strerror(ENOENT)) + "\n\nSave it somewhere else?";
        struct Case {
            const char* what;
            std::deque<QMessageBox::StandardButton> answers;
            QString chosen;      // the dialog's answer; empty: cancelled
            QString savedAs;     // where the cut-out is then; empty: nowhere
            std::size_t boxes;
        };
        const Case cases[] = {
            {"saved elsewhere", {QMessageBox::Save}, folder.path() + "/elsewhere", folder.path() + "/elsewhere.png", 1},
            {"cancelled, then given up", {QMessageBox::Save, QMessageBox::Discard}, {}, {}, 2},
            {"elsewhere fails too", {QMessageBox::Save, QMessageBox::Discard}, folder.path() + "/gone/out.png", {}, 2},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            RecordingPrompter prompter;
            prompter.answers = c.answers;
            prompter.afterAnswers = QMessageBox::Discard;
            ScriptedFileDialogs dialogs;
            dialogs.answers = {{c.chosen, {}}};

            EXPECT_FALSE(app.writeOutputImage());

            ASSERT_EQ(prompter.boxes.size(), c.boxes);
            EXPECT_EQ(prompter.boxes[0].title, "Tessaro 3");
            EXPECT_EQ(prompter.boxes[0].text, firstBox);
            EXPECT_EQ(prompter.boxes[0].buttons, QMessageBox::Save | QMessageBox::Discard);
            ASSERT_EQ(dialogs.requests.size(), 1u);
            EXPECT_EQ(dialogs.requests[0].kind, FileDialogs::Request::Save);
            if (c.boxes > 1 && !c.chosen.isEmpty()) {
                EXPECT_EQ(prompter.boxes[1].text, QString(firstBox).replace(output, c.chosen));
            }
            if (!c.savedAs.isEmpty()) {
                const QImage saved(c.savedAs);
                EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), input);
                ASSERT_TRUE(QFile::remove(c.savedAs));
            }
            EXPECT_FALSE(QFile::exists(output));
        }
    }
    qputenv("XDG_STATE_HOME", savedState);
}

// The output's place is checked when the control file is read, and the user works long
// after that. A link swapped in meanwhile, for the output's name or for a folder on its
// way, leads nowhere: the output goes into the folder that was checked, and the file
// outside stays as it was. The log names where the output is.
TEST(StandAloneTest, ALinkSwappedInAfterTheCheckDoesNotRedirectTheOutput)
{
    LogCapture log;
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.path() + "/state"));
    QImage input(20, 12, QImage::Format_ARGB32);
    input.fill(qRgba(30, 60, 90, 255));
    ASSERT_TRUE(input.save(folder.path() + "/in.png"));
    writeFile(folder.path() + "/job.qrlx", controlFile("in.png", "sub/out.png"));
    const QString sub = folder.path() + "/sub";
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString victim = elsewhere.path() + "/out.png";
    writeFile(victim, "kept");
    {
        static char name[] = "tessaro3", xmlgp[] = "--xmlgp";
        QByteArray job = QFile::encodeName(folder.path() + "/job.qrlx");
        char* argv[] = {name, xmlgp, job.data(), nullptr};
        int argc = 3;
        TsAppStandAlone app(TsApp::XmlControlFile);
        app.init(argc, argv); // the check
        QTimer::singleShot(0, &app, [&app] { app.closeMainWindow(); });
        app.exec();
        app.setExitCode(0); // as after "Save and Apply"

        struct Case {
            const char* what;
            std::function<bool()> swap; // between the check and the write
            QString landsAt;
        };
        const Case cases[] = {
            {"the output's name", [&] { return QFile::link(victim, sub + "/out.png"); }, sub + "/out.png"},
            {"the output's folder",
             [&] {
                 return QFile::remove(sub + "/out.png") && QDir().rename(sub, folder.path() + "/held")
                        && QFile::link(elsewhere.path(), sub);
             },
             folder.path() + "/held/out.png"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.swap());

            EXPECT_TRUE(app.writeOutputImage());

            QFile outside(victim);
            ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
            EXPECT_EQ(outside.readAll(), "kept");
            EXPECT_FALSE(QFileInfo(c.landsAt).isSymLink());
            EXPECT_EQ(QImage(c.landsAt).convertToFormat(QImage::Format_ARGB32), input);
            const QStringList written = log.linesWith("Wrote the output image");
            ASSERT_FALSE(written.isEmpty());
            EXPECT_EQ(written.last(), "Wrote the output image " + QFileInfo(c.landsAt).canonicalFilePath());
        }
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.png"});
    }
    qputenv("XDG_STATE_HOME", savedState);
}

TEST(StandAloneTest, GpOpensAnEmptyWindowThatOffersSaveAndApplyButNoOpen)
{
    QTemporaryDir state;
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    {
        static char name[] = "tessaro3", gp[] = "--gp", other[] = "x";
        static char* argv[] = {name, gp, other, other, other, other, other, other, other, nullptr};
        static int argc = 9;
        TsAppStandAlone app(TsApp::GpCommandLine);
        app.init(argc, argv);

        TsMainWindow* window = app.mainWindow();
        ASSERT_TRUE(window);
        EXPECT_FALSE(app.inputImage());
        EXPECT_FALSE(app.outputImage());
        EXPECT_FALSE(KwModel::instance()->sourceImage());
        ASSERT_TRUE(window->action(TsMainWindow::SaveAndApplyAction));
        EXPECT_EQ(window->action(TsMainWindow::SaveAndApplyAction)->text(), "&Save and Apply");
        EXPECT_FALSE(window->action(TsMainWindow::OpenAction));

        QTimer::singleShot(0, &app, [&app] { app.closeMainWindow(); });
        EXPECT_EQ(app.exec(), 0);
        EXPECT_FALSE(app.mainWindow());
        EXPECT_EQ(app.exitCode(), 2) << "nothing would have been lost";
        EXPECT_TRUE(app.writeOutputImage());
    }
    qputenv("XDG_STATE_HOME", savedState);
}

TEST(StandAloneTest, TerminationSignalsCloseTheWindowTheOrdinaryWay)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        ProgramRun program(folder.path());
        QProcess process;
        program.start(process, {});
        ASSERT_TRUE(process.waitForStarted());
        QDeadlineTimer deadline(60000);
        while (!program.log().contains("SIGTERM and SIGINT close the window") && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_FALSE(deadline.hasExpired()) << program.log().toStdString();

        ::kill(pid_t(process.processId()), signal);

        ASSERT_TRUE(process.waitForFinished(60000)) << program.log().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(program.log().contains("Closing on a termination signal"));
    }
}

// A dialog that will not end: the signal gives up on it after a while and stops looking, so
// the next signal starts over (not "already closing"); once the dialog lets go, that signal
// closes the window and the run ends.
TEST(StandAloneTest, ASignalGivesUpOnADialogThatWillNotEndAndTheNextStartsOver)
{
    LogCapture log;
    static char name[] = "tessaro3";
    char* argv[] = {name, nullptr};
    int argc = 1;
    TsAppStandAlone app(TsApp::Interactive);
    app.init(argc, argv);
    struct Stubborn : QDialog {
        using QDialog::QDialog;
        bool letGo = false;
        void reject() override
        {
            if (letGo)
                QDialog::reject();
        }
    };
    QPointer<Stubborn> dialog = new Stubborn(app.mainWindow());
    dialog->setWindowTitle("Stubborn");
    dialog->setModal(true);
    dialog->show();
    SignalEnding ending(app);
    QTimer::singleShot(0, &app, [&ending] { ending.onSignal(); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!dialog || dialog->letGo || log.linesWith("the dialog \"Stubborn\" does not end; the run goes on").isEmpty())
            return;
        dialog->letGo = true;
        ending.onSignal();
    });
    watch.start(20);
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(99); }); // never ended

    EXPECT_EQ(app.exec(), 0);
    EXPECT_EQ(log.linesWith("Closing on a termination signal").size(), 2);
    EXPECT_TRUE(log.linesWith("already closing").isEmpty());
    EXPECT_EQ(log.linesWith("does not end").size(), 1);
}

// The real program with its settings in folder; its log and settings are read back.
class SignalledRun {
public:
    explicit SignalledRun(const QString& folder)
        : folder_(folder), program_(folder), savedConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
    }
    ~SignalledRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
    void start(const QStringList& arguments, const QString& script)
    {
        program_.start(process, arguments, script);
        ASSERT_TRUE(process.waitForStarted());
    }
    /// Waits (generously) for the line in the log while the program runs.
    bool waitForLog(const QString& line)
    {
        QDeadlineTimer deadline(120000);
        while (!log().contains(line) && !deadline.hasExpired() && process.state() == QProcess::Running)
            QThread::msleep(20);
        return log().contains(line);
    }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    QString log() const { return program_.log(); }
    /// The settings the program stored, as text.
    QString settings() const
    {
        QString text;
        QDirIterator files(folder_ + "/config", QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QProcess process;

private:
    QString folder_;
    ProgramRun program_;
    QByteArray savedConfig_;
};

// A signal under an open dialog ends the dialog as cancelled and closes the window: a
// signal is never dropped, and nothing has to answer the dialog first.
TEST(StandAloneTest, ATerminationSignalUnderTheOpenFileDialogEndsTheProgram)
{
    QTemporaryDir folder;
    QImage image(32, 24, QImage::Format_ARGB32);
    image.fill(qRgb(40, 120, 200));
    ASSERT_TRUE(image.save(folder.path() + "/in.png"));
    SignalledRun run(folder.path());
    ASSERT_NO_FATAL_FAILURE(run.start({folder.path() + "/in.png"}, "open-dialog"));
    ASSERT_TRUE(run.waitForLog("Test script: the dialog \"Open\" is up")) << run.log().toStdString();

    run.signal(SIGTERM);

    ASSERT_TRUE(run.process.waitForFinished(60000)) << run.log().toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const QString log = run.log();
    EXPECT_TRUE(log.contains("the dialog \"Open\" ends as cancelled")) << log.toStdString();
    EXPECT_TRUE(log.contains("Ended by a termination signal")) << log.toStdString();
    EXPECT_TRUE(run.settings().contains("[UI]")) << "the window layout is stored";
}

// The first signal asks about the Keep marks; a second one while that question is open ends
// the run as a Discard would: no output image, the settings stored. The exit status says the
// changes were not kept.
TEST(StandAloneTest, ASecondTerminationSignalUnderTheCloseQuestionEndsWithoutTheDocument)
{
    const auto photo = tessaro::testsupport::loadPhoto(tessaro::testsupport::photoNames().front(), 64, 48);
    TESSARO_REQUIRE_PHOTO(photo);
    QTemporaryDir folder;
    ASSERT_TRUE(tessaro::testsupport::writePng((folder.path() + "/in.png").toStdString(), photo->data(),
                                               photo->width, photo->height, photo->rowBytes()));
    writeFile(folder.path() + "/job.qrlx", controlFile("in.png", "out.png"));
    SignalledRun run(folder.path());
    ASSERT_NO_FATAL_FAILURE(run.start({"--xmlgp", folder.path() + "/job.qrlx"}, "keep-all"));
    ASSERT_TRUE(run.waitForLog("Test script finished")) << run.log().toStdString();

    run.signal(SIGTERM);
    // The close asks from within the signal's own call: the next signal arrives under it.
    ASSERT_TRUE(run.waitForLog("Closing on a termination signal"));
    run.signal(SIGTERM);

    ASSERT_TRUE(run.process.waitForFinished(60000)) << run.log().toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 4);
    EXPECT_FALSE(QFile::exists(folder.path() + "/out.png"));
    const QString log = run.log();
    EXPECT_TRUE(log.contains("Ended by a termination signal")) << log.toStdString();
    EXPECT_TRUE(log.contains("The run ends with status 4: a termination signal ended it without keeping the changes"))
        << log.toStdString();
    EXPECT_EQ(log.count("Closing on a termination signal"), 1);
    EXPECT_TRUE(log.contains("the dialog \"Unsaved changes\" ends as cancelled")) << log.toStdString();
    EXPECT_TRUE(run.settings().contains("[UI]")) << "the window layout is stored";
}

// A file on the command line that cannot be opened, an image or a project: its refusal box is
// answered, and a script without steps finishes in the empty window instead of waiting for
// an analysis that never comes.
TEST(StandAloneTest, AScriptFinishesWhenTheCommandLinesFileIsRefused)
{
    for (const char* name : {"bad.png", "bad.qrlp"}) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        writeFile(folder.filePath(name), "not what the name says");
        SignalledRun run(folder.path());
        ASSERT_NO_FATAL_FAILURE(run.start({folder.filePath(name)}, ","));
        ASSERT_TRUE(run.waitForLog("Test script finished")) << run.log().toStdString();
        const QString log = run.log();
        EXPECT_TRUE(log.contains("Test script answers \"Tessaro 3\"")) << log.toStdString();
        EXPECT_TRUE(log.contains("Test script: no image")) << log.toStdString();

        run.signal(SIGTERM);
        ASSERT_TRUE(run.process.waitForFinished(60000)) << run.log().toStdString();
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 0);
    }
}

} // namespace

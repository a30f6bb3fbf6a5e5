// The settings file over runs of the real program: the close writes the file once, not once
// per part that keeps a setting; what the toolkit keeps
// of a stored line is kept; a file swapped for a pipe or a link to a device while the program
// runs neither holds the close up nor is written.
#include "PngFixtures.h"
#include "ProgramRun.h"

#include "support/QtPrinters.h"
#include "support/RefusedFiles.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

/// The real program with its settings below folder/config.
class SettingsRun {
public:
    explicit SettingsRun(const QString& folder)
        : program(folder), folder_(folder), savedConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
        QDir().mkpath(settingsFolder());
    }
    ~SettingsRun() { qputenv("XDG_CONFIG_HOME", savedConfig_); }
    SettingsRun(const SettingsRun&) = delete;
    SettingsRun& operator=(const SettingsRun&) = delete;

    QString settingsFolder() const { return folder_ + "/config/BrennickTech"; }
    QString settingsFile() const { return settingsFolder() + "/Tessaro3.conf"; }
    QByteArray settings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ProgramRun program;

private:
    QString folder_;
    QByteArray savedConfig_;
};

/// Counts the times a file of the folder is replaced by a rename (how the toolkit's save file
/// lands) while it lives. The creations of the lock and save files are watched too: unread
/// renames onto one name with nothing between would reach us as one event.
class RenameCount {
public:
    RenameCount(const QString& folder, const QByteArray& name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(name)
    {
        watching_ = fd_ >= 0
            && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE) >= 0;
    }
    ~RenameCount()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RenameCount(const RenameCount&) = delete;
    RenameCount& operator=(const RenameCount&) = delete;

    bool watching() const { return watching_; }
    /// The renames onto the name since the last call.
    int renames()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++count;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count;
    }

private:
    int fd_;
    QByteArray name_;
    bool watching_ = false;
};

PngFile gradientPng()
{
    PngFile png{PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
    png.width = 64;
    png.height = 48;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            png.samples.insert(png.samples.end(), {std::uint16_t(x * 4), std::uint16_t(y * 5),
                                                   std::uint16_t(x < 32 ? 40 : 220), 255});
    return png;
}

// Start, image, first analysis, close: the run's store saves on the toolkit's deferred
// update (the start's keys, the opened image's recent entry) and the close writes the file
// once, whatever number of widgets, colours and layout keys went into the store. When every
// settings object synced as it went, such a run wrote the file about 50 times.
TEST(SettingsFileRunTest, TheCloseWritesTheFileOnceAndKeepsWhatTheToolkitKeeps)
{
    QTemporaryDir folder;
    SettingsRun run(folder.path());
    const QByteArray kept = "[g]\nl=@@Rect(1 2 3 4), @ByteArray(x)\n";
    // "Restore from Last Session": every settings-backed widget writes its value at the close.
    writeFile(run.settingsFile(),
              "[General]\nKeep=1\n\n[Preferences]\nPersistOptions=true\n\n" + kept);
    ASSERT_TRUE(writePngFile(folder.path() + "/in.png", gradientPng()));
    RenameCount renames(run.settingsFolder(), "Tessaro3.conf");
    ASSERT_TRUE(renames.watching());
    QProcess process;
    run.program.start(process, {folder.path() + "/in.png"}, ","); // a script without steps
    ASSERT_TRUE(process.waitForStarted());
    QDeadlineTimer analysed(120000);
    while (!run.program.log().contains("Test script finished") && !analysed.hasExpired()
           && process.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(run.program.log().contains("Test script finished")) << run.program.log().toStdString();
    const int beforeTheClose = renames.renames();

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000)) << run.program.log().toStdString();

    EXPECT_EQ(renames.renames(), 1);
    EXPECT_LE(beforeTheClose, 2);
    const QByteArray saved = run.settings();
    EXPECT_TRUE(saved.contains("\n" + kept)) << saved.constData();
    EXPECT_TRUE(saved.contains("\nKeep=1\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("\nPersistOptions=true\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("[ToolOptions]")) << saved.constData();
}

// The swap comes once the window is up; the close on SIGTERM must end (a generous deadline)
// and leave the pipe, the link and the device as they are.
TEST(SettingsFileRunTest, AFileSwappedWhileTheProgramRunsIsLeftAloneAndTheCloseEnds)
{
    QTemporaryDir folder;
    const QString device = folder.filePath("null-device");
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666,
                                    makedev(1, 3)) == 0;
    const QString fifo = folder.filePath("pipe");
    struct Case {
        const char* what;
        QString linkTarget; // empty: a pipe in the file's place
        mode_t targetType;
    };
    std::vector<Case> cases = {{"a pipe", {}, S_IFIFO}};
    if (haveDevice)
        cases.push_back({"a link to a device", device, S_IFCHR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRun run(folder.path());
        QFile::remove(run.settingsFile());
        QProcess process;
        run.program.start(process, {});
        ASSERT_TRUE(process.waitForStarted());
        QDeadlineTimer started(120000);
        while (!run.program.log().contains("SIGTERM and SIGINT close the window") && !started.hasExpired())
            QThread::msleep(20);
        ASSERT_FALSE(started.hasExpired()) << run.program.log().toStdString();

        QFile::remove(run.settingsFile());
        const refusedfiles::Fifo pipe(c.linkTarget.isEmpty() ? run.settingsFile() : fifo);
        ASSERT_TRUE(pipe.made());
        if (!c.linkTarget.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTarget, run.settingsFile()));
        }
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(60000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }

        EXPECT_TRUE(ended) << "the close waited on the settings file";
        EXPECT_FALSE(pipe.rescued()) << "the close opened the pipe";
        struct stat seen {};
        ASSERT_EQ(::lstat(QFile::encodeName(run.settingsFile()).constData(), &seen), 0);
        EXPECT_EQ(seen.st_mode & S_IFMT, c.linkTarget.isEmpty() ? S_IFIFO : S_IFLNK);
        if (!c.linkTarget.isEmpty()) {
            ASSERT_EQ(::lstat(QFile::encodeName(c.linkTarget).constData(), &seen), 0);
            EXPECT_EQ(seen.st_mode & S_IFMT, c.targetType);
        }
        EXPECT_TRUE(run.program.log().contains("is no longer a regular file")) << run.program.log().toStdString();
        QFile::remove(run.settingsFile());
    }
    if (!haveDevice)
        GTEST_SKIP() << "no device node could be made here (needs root): the device case did not run";
}

} // namespace

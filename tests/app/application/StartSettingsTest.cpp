// The settings file as a start finds it: whatever keys it holds and wherever the temporary
// folder points, the run's settings are saved; a settings path that is not a regular file is
// read as empty, never written and never waited on.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "support/RefusedFiles.h"

#include "shell/TsApp.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class StartSettingsTest : public AppFixture {
public:
    std::unique_ptr<TsApp> start()
    {
        auto app = std::make_unique<TsApp>(TsApp::Interactive);
        app->init(argCount, arguments);
        return app;
    }
    static QString userFile()
    {
        return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("BrennickTech/Tessaro3.conf");
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

/// What is made in the root folder while it lives (as root a scratch folder there is made and
/// removed again, so a listing afterwards would not show it).
class RootFolderWatch {
public:
    RootFolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, "/", IN_CREATE) >= 0;
    }
    ~RootFolderWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RootFolderWatch(const RootFolderWatch&) = delete;
    RootFolderWatch& operator=(const RootFolderWatch&) = delete;

    bool watching() const { return watching_; }
    QStringList made() const
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names << QString::fromLocal8Bit(event->name);
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
    bool watching_ = false;
};

/// TMPDIR for as long as it lives.
class TemporaryFolderVariable {
public:
    explicit TemporaryFolderVariable(const std::optional<QString>& value)
        : saved_(qgetenv("TMPDIR"))
    {
        if (value)
            qputenv("TMPDIR", QFile::encodeName(*value));
    }
    ~TemporaryFolderVariable() { qputenv("TMPDIR", saved_); }

private:
    QByteArray saved_;
};

TEST_F(StartSettingsTest, RunSettingsAreSavedWhateverTheStoredKeysAndTheTemporaryFolder)
{
    writeFile(root_.filePath("a-file"), "not a folder");
    struct Case {
        const char* what;
        QByteArray stored;
        std::optional<QString> temporaryFolder;
    };
    const Case cases[] = {
        {"an empty key", "[General]\nKeep=1\n=novalue\n", {}},
        {"binary junk", QByteArray("Keep=1\n\0\xff\xfe[\x01]=\x02\n\x80=\n[\n=\n\\", 23), {}},
        {"TMPDIR a file", "[General]\nKeep=1\n", root_.filePath("a-file")},
        {"TMPDIR a missing folder", "[General]\nKeep=1\n", root_.filePath("missing")},
    };
    const RootFolderWatch root;
    ASSERT_TRUE(root.watching());
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(userFile()).path());
        // A size of its own: the toolkit reads a file again only when its size or time changed.
        writeFile(userFile(), c.stored + QByteArray(++run, '\n'));
        {
            const TemporaryFolderVariable temporaryFolder(c.temporaryFolder);
            auto app = start();
            app->settings()->setValue("FileHandling/LastImageDir", QString("saved-%1").arg(run));
            QSettings later;
            later.setValue("Later/Run", run);
            later.sync();
            EXPECT_EQ(later.status(), QSettings::NoError);
        }
        const QByteArray saved = readFile(userFile());
        EXPECT_TRUE(saved.contains(QString("LastImageDir=saved-%1\n").arg(run).toUtf8())) << saved.constData();
        EXPECT_TRUE(saved.contains(QString("[Later]\nRun=%1\n").arg(run).toUtf8())) << saved.constData();
        EXPECT_TRUE(saved.contains("\nKeep=1\n")) << saved.constData();
    }
    EXPECT_EQ(root.made(), QStringList());
}

TEST_F(StartSettingsTest, SettingsPathThatIsNotARegularFileIsLeftAlone)
{
    const QString fifo = root_.filePath("pipe");
    const QString device = root_.filePath("null-device");
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666,
                                    makedev(1, 3)) == 0;
    struct Case {
        const char* what;
        QString linkTarget; // empty: the pipe itself is the settings file
        mode_t targetType;
    };
    std::vector<Case> cases = {{"a pipe", {}, S_IFIFO}, {"a link to a pipe", fifo, S_IFIFO}};
    if (haveDevice)
        cases.push_back({"a link to a device", device, S_IFCHR});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(userFile()).path());
        QFile::remove(userFile());
        const QString pipePath = c.linkTarget.isEmpty() ? userFile() : fifo;
        const refusedfiles::Fifo pipe(pipePath);
        ASSERT_TRUE(pipe.made());
        if (!c.linkTarget.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTarget, userFile()));
        }
        const qsizetype logBefore = logLines().size();
        {
            auto app = start();
            EXPECT_FALSE(app->settings()->contains("Keep"));
            app->settings()->setValue("FileHandling/LastImageDir", "not saved");
            QSettings later;
            later.setValue("Later/Run", 1);
            later.sync();
        }
        EXPECT_FALSE(pipe.rescued()) << "the start waited on the pipe";
        struct stat seen {};
        ASSERT_EQ(::lstat(QFile::encodeName(userFile()).constData(), &seen), 0);
        EXPECT_EQ(seen.st_mode & S_IFMT, c.linkTarget.isEmpty() ? S_IFIFO : S_IFLNK);
        if (!c.linkTarget.isEmpty()) {
            EXPECT_EQ(QFile::symLinkTarget(userFile()), c.linkTarget);
            ASSERT_EQ(::lstat(QFile::encodeName(c.linkTarget).constData(), &seen), 0);
            EXPECT_EQ(seen.st_mode & S_IFMT, c.targetType);
        }
        EXPECT_FALSE(QFile::exists(userFile() + ".lock"));
        const QStringList logged = logLines().mid(logBefore).filter("Tessaro3.conf");
        EXPECT_EQ(logged, QStringList("Settings file " + userFile()
                                      + " is not a regular file: it is left alone and the"
                                        " settings of this run are not saved"));
        QFile::remove(userFile());
    }

    // A regular file in its place again: the next start saves there.
    {
        auto app = start();
        app->settings()->setValue("FileHandling/LastImageDir", "saved again");
    }
    EXPECT_TRUE(readFile(userFile()).contains("LastImageDir=saved again")) << readFile(userFile()).constData();
    if (!haveDevice)
        GTEST_SKIP() << "no device node could be made here (needs root): the device case did not run";
}

} // namespace

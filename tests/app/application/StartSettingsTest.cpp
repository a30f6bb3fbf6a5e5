// The settings file as a start finds it: whatever keys it holds and wherever the temporary
// folder points, the run's settings are saved; a settings path that is not a regular file is
// read as empty, never written and never waited on.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "support/RefusedFiles.h"

#include "shell/TsApp.h"

#include <QCoreApplication>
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
    /// The settings path is still the pipe, or the link to the target of its kind; no lock
    /// file was made beside it.
    static void expectLeftAlone(const QString& linkTarget, mode_t targetType)
    {
        struct stat seen {};
        ASSERT_EQ(::lstat(QFile::encodeName(userFile()).constData(), &seen), 0);
        EXPECT_EQ(seen.st_mode & S_IFMT, linkTarget.isEmpty() ? S_IFIFO : S_IFLNK);
        if (!linkTarget.isEmpty()) {
            EXPECT_EQ(QFile::symLinkTarget(userFile()), linkTarget);
            ASSERT_EQ(::lstat(QFile::encodeName(linkTarget).constData(), &seen), 0);
            EXPECT_EQ(seen.st_mode & S_IFMT, targetType);
        }
        EXPECT_FALSE(QFile::exists(userFile() + ".lock"));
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
        QByteArray kept = "\nKeep=1\n";
    };
    const Case cases[] = {
        {"an empty key", "[General]\nKeep=1\n=novalue\n", {}},
        {"binary junk", QByteArray("Keep=1\n\0\xff\xfe[\x01]=\x02\n\x80=\n[\n=\n\\", 23), {}},
        {"TMPDIR a file", "[General]\nKeep=1\n", root_.filePath("a-file")},
        {"TMPDIR a missing folder", "[General]\nKeep=1\n", root_.filePath("missing")},
        // A list holding a text that starts with '@' beside a marked value.
        {"marked list items", "[g]\nl=@@Rect(1 2 3 4), @ByteArray(x)\n", {},
         "\n[g]\nl=@@Rect(1 2 3 4), @ByteArray(x)\n"},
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
        EXPECT_TRUE(saved.contains(c.kept)) << saved.constData();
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
        expectLeftAlone(c.linkTarget, c.targetType);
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

// The settings file swapped, while the program runs, for a pipe or a link to a device: the
// close neither waits on the pipe nor writes beside the device and renames over it.
TEST_F(StartSettingsTest, SettingsFileSwappedAfterTheStartIsLeftAlone)
{
    // A node of its own with the numbers of /dev/null, so a fault harms nothing but it;
    // without root, /dev/null itself, which such a run cannot replace.
    QString device = root_.filePath("null-device");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    const QString fifo = root_.filePath("pipe");
    struct Case {
        const char* what;
        QString linkTarget; // empty: a pipe in the settings file's place
        mode_t targetType;
    };
    const Case cases[] = {{"a pipe", {}, S_IFIFO},
                          {"a link to a pipe", fifo, S_IFIFO},
                          {"a link to a device", device, S_IFCHR}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(userFile()).path());
        writeFile(userFile(), "[General]\nKeep=1\n" + QByteArray(++run, '\n'));
        const qsizetype logBefore = logLines().size();
        auto app = start();
        ASSERT_TRUE(app->settings()->contains("Keep"));
        app->settings()->setValue("FileHandling/LastImageDir", "before the swap");
        QCoreApplication::processEvents(); // the store's deferred save, to the regular file
        ASSERT_TRUE(readFile(userFile()).contains("LastImageDir=before the swap"));

        ASSERT_TRUE(QFile::remove(userFile()));
        const refusedfiles::Fifo pipe(c.linkTarget.isEmpty() ? userFile() : fifo);
        ASSERT_TRUE(pipe.made());
        if (!c.linkTarget.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTarget, userFile()));
        }
        app->settings()->setValue("FileHandling/LastImageDir", "after the swap");
        QCoreApplication::processEvents(); // the deferred save again, refused
        app.reset();                       // the close

        EXPECT_FALSE(pipe.rescued()) << "the close waited on the pipe";
        expectLeftAlone(c.linkTarget, c.targetType);
        const QStringList logged = logLines().mid(logBefore).filter("Tessaro3.conf");
        EXPECT_EQ(logged, QStringList("Settings file " + userFile()
                                      + " is no longer a regular file: it is left alone and the"
                                        " settings are not saved while it is not"));
        QFile::remove(userFile());
    }
}

} // namespace

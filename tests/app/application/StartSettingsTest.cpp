// The settings file as a start finds it: whatever keys it holds and wherever the temporary
// folder points, the run's settings are saved; a settings path that is not a regular file is
// read as empty, never written and never waited on.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "support/RefusedFiles.h"

#include "io/IniText.h"
#include "shell/TsApp.h"
#include "support/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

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

// A start and a close that change nothing leave the file as it was: not rewritten, not
// replaced (same inode, same time).
TEST_F(StartSettingsTest, StartAndCloseThatChangeNothingLeaveTheFileUntouched)
{
    start().reset(); // the first run writes what a run writes
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &before), 0);
    {
        auto app = start();
        QCoreApplication::processEvents(); // the store's deferred save
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A run whose settings cannot be saved says so in the log, with the system's reason, and
// leaves what is at the settings path as it was.
TEST_F(StartSettingsTest, SettingsThatCannotBeSavedAreLoggedWithTheReason)
{
    struct Case {
        const char* what;
        std::function<bool()> make; // false: this system cannot make the case
        const char* reason;
    };
    const QString file = userFile();
    const QByteArray path = QFile::encodeName(file);
    const auto immutable = [&path](bool on) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
            && (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, true)
            && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    const Case cases[] = {
        {"a folder", [&] { return QDir().mkpath(file); }, "is not a regular file"},
        {"a dangling link", [&] { return QFile::link(root_.filePath("missing/target.conf"), file); },
         "No such file or directory"},
        {"an immutable file",
         [&] {
             writeFile(file, "[General]\nKeep=1\n");
             return immutable(true);
         },
         "Operation not permitted"},
    };
    bool allMade = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(file).path());
        ::unlink(path.constData()); // what an earlier test left there
        ::rmdir(path.constData());
        if (!c.make()) {
            allMade = false;
            ::unlink(path.constData());
            continue;
        }
        const qsizetype logBefore = logLines().size();
        {
            auto app = start();
            app->settings()->setValue("FileHandling/LastImageDir", "not saved");
        }
        const QString logged = logLines().mid(logBefore).filter(file).join('\n');
        EXPECT_TRUE(logged.contains(c.reason)) << logged.toStdString();
        EXPECT_FALSE(readFile(file).contains("not saved"));
        immutable(false);
        ::unlink(path.constData());
        ::rmdir(path.constData());
    }
    if (!allMade)
        GTEST_SKIP() << "an immutable file cannot be made here (needs root and a file system with"
                        " the flag): that case did not run";
}

/// Exchanges two names as fast as it can, for as long as it lives, except while paused.
class NameFlipper {
public:
    NameFlipper(const QString& one, const QString& other)
        : one_(QFile::encodeName(one)), other_(QFile::encodeName(other)), thread_([this] { run(); })
    {
    }
    ~NameFlipper() { stop(); }
    NameFlipper(const NameFlipper&) = delete;
    NameFlipper& operator=(const NameFlipper&) = delete;

    /// Returns once the flipping has stopped with the first name a regular file again.
    void pause()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        paused_ = true;
        wake_.notify_all();
        wake_.wait(lock, [this] { return parked_; });
    }
    void resume()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
        parked_ = false;
        wake_.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }
    long flips() const { return flips_; }

private:
    bool exchange()
    {
        if (::renameat2(AT_FDCWD, one_.constData(), AT_FDCWD, other_.constData(), RENAME_EXCHANGE) != 0)
            return false;
        flips_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (paused_) {
                struct stat seen {};
                if (::lstat(one_.constData(), &seen) == 0 && S_ISFIFO(seen.st_mode))
                    exchange();
                parked_ = true;
                wake_.notify_all();
                // Until resume() clears parked_: a pause() that follows at once parks again.
                wake_.wait(lock, [this] { return !parked_ || stop_; });
                continue;
            }
            lock.unlock();
            exchange();
            lock.lock();
        }
    }

    QByteArray one_;
    QByteArray other_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = false;
    bool parked_ = false;
    bool stop_ = false;
    std::atomic<long> flips_{0};
    std::thread thread_;
};

/// Waits for done() with a deadline; past it, opens the pipes' other ends until done(), so a
/// reader blocked in its open goes on and the test ends (timedOut() says so).
class BlockWatch {
public:
    explicit BlockWatch(QStringList pipes) : pipes_(std::move(pipes)), thread_([this] { watch(); }) {}
    ~BlockWatch() { done(); }
    BlockWatch(const BlockWatch&) = delete;
    BlockWatch& operator=(const BlockWatch&) = delete;

    void done()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool timedOut() const { return timedOut_; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; }))
            return;
        timedOut_ = true;
        while (!done_) {
            for (const QString& pipe : std::as_const(pipes_)) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    QStringList pipes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> timedOut_{false};
    std::thread thread_;
};

// Another process swaps the settings file for a pipe and back, again and again, while stores
// start (read it) and save: none waits on the pipe, and every save that answered true is in
// the file once it is regular again. Every other run, the swapping pauses with the file
// regular, so those runs' saves must succeed and must outlast the swapped runs after them
// (how many swapped runs' saves succeed depends on the scheduler).
TEST_F(StartSettingsTest, StoresNeitherWaitNorLoseSettingsWhileTheFileFlipsWithAPipe)
{
    start().reset(); // the store's names and format, as a run sets them
    const QString file = userFile();
    writeFile(file, "[General]\nKeep=1\n");
    const QString pipe = root_.filePath("flipping-pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    std::vector<int> savedRuns;
    bool timedOut = false;
    long flips = 0;
    {
        BlockWatch watch({file, pipe});
        NameFlipper flipper(file, pipe);
        for (int run = 0; run < 300; ++run) {
            const bool calm = run % 2 == 0;
            if (calm)
                flipper.pause();
            auto store = std::make_unique<SettingsStore>();
            store->setValue(QString("Flip/Run%1").arg(run), run);
            const bool saved = store->save();
            EXPECT_TRUE(saved || !calm) << "run " << run << " with a regular file did not save";
            if (saved)
                savedRuns.push_back(run);
            SettingsStore::close(std::move(store));
            if (calm)
                flipper.resume();
        }
        flipper.stop();
        flips = flipper.flips();
        watch.done();
        timedOut = watch.timedOut();
    }
    ASSERT_FALSE(timedOut) << "a start or a save waited on the pipe";
    struct stat seen {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &seen), 0);
    if (S_ISFIFO(seen.st_mode)) {
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(file).constData(), AT_FDCWD,
                              QFile::encodeName(pipe).constData(), RENAME_EXCHANGE), 0);
    }
    ASSERT_GT(flips, 0);
    ASSERT_FALSE(savedRuns.empty());
    const QSettings::SettingsMap stored = initext::parse(readFile(file));
    EXPECT_EQ(stored.value("Keep"), QVariant("1"));
    for (const int run : savedRuns)
        EXPECT_EQ(stored.value(QString("Flip/Run%1").arg(run)), QVariant(QString::number(run))) << run;
    QFile::remove(pipe);
}

/// A size in /proc/self/status ("VmRSS", "VmHWM"), in bytes; -1 when none is told.
qint64 memoryOfThisProcess(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

/// Watches how far this process's resident size rises above what it is at the start.
class PeakMemoryGrowth {
public:
    PeakMemoryGrowth()
    {
        QFile clear("/proc/self/clear_refs"); // the peak falls to the present size
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        start_ = memoryOfThisProcess("VmRSS");
    }
    qint64 bytes() const { return memoryOfThisProcess("VmHWM") - start_; }

private:
    qint64 start_ = 0;
};

/// A file of `size` bytes that holds `head` and, beyond it, only a hole (no disk space).
void writeSparseFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(head), head.size());
    ASSERT_TRUE(file.resize(size));
}

constexpr qint64 kThreeGigabytes = qint64(3) << 30;

// A settings file far larger than any the program writes is not read: the start keeps the
// defaults, logs the file and why, uses little memory and leaves the file as it was, and the
// run saves nothing; a file that grows so large after the start is not saved over either.
TEST_F(StartSettingsTest, SettingsFileTooLargeForSettingsIsNeitherReadNorWritten)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"the application's file", userFile()},
        {"the organisation's file", config + "/BrennickTech.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(userFile()).path());
        const QByteArray head = "[General]\nKeep=1\n";
        writeSparseFile(c.file, head, kThreeGigabytes);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &before), 0);
        const qsizetype logBefore = logLines().size();
        const PeakMemoryGrowth memory;
        {
            auto app = start();
            EXPECT_FALSE(app->settings()->contains("Keep"));
            app->settings()->setValue("FileHandling/LastImageDir", "not saved");
        }
        EXPECT_LT(memory.bytes(), qint64(600) << 20);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, kThreeGigabytes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QFile file(c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(head.size()), head);
        if (c.file != userFile()) {
            EXPECT_FALSE(QFile::exists(userFile()));
        }
        EXPECT_EQ(logLines().mid(logBefore).filter(".conf"),
                  QStringList("Settings file " + c.file
                              + " is too large (3221225472 bytes; settings files of more than 16777216"
                                " bytes are not read): it is left alone and the settings of this run"
                                " are not saved"));
        QFile::remove(c.file);
    }

    // Grown past the cap while the program runs: the close neither reads nor replaces it.
    writeFile(userFile(), "[General]\nKeep=1\n");
    auto app = start();
    ASSERT_TRUE(app->settings()->contains("Keep"));
    writeSparseFile(userFile(), "[General]\nGrown=1\n", kThreeGigabytes);
    const qsizetype logBefore = logLines().size();
    const PeakMemoryGrowth memory;
    app->settings()->setValue("FileHandling/LastImageDir", "not saved");
    app.reset();
    EXPECT_LT(memory.bytes(), qint64(600) << 20);
    EXPECT_EQ(QFileInfo(userFile()).size(), kThreeGigabytes);
    EXPECT_EQ(logLines().mid(logBefore).filter(".conf"),
              QStringList("Settings file " + userFile()
                          + " is too large (3221225472 bytes; settings files of more than 16777216"
                            " bytes are not read): the settings are not saved"));
    QFile::remove(userFile()); // before the fixture's toolkit store reads it
}

// The installation's files are read as the user's are: a pipe or a link to one is not waited
// on, a file too large for settings is not read, and the installation's other file still is.
TEST_F(StartSettingsTest, InstallationFilesThatAreNoSettingsFilesNeitherBlockNorStopAStart)
{
    const QString application = systemPath() + "/BrennickTech/Tessaro3.conf";
    const QString organisation = systemPath() + "/BrennickTech.conf";
    const QString pipePath = root_.filePath("installation-pipe");
    enum Kind { Pipe, LinkToPipe, TooLarge };
    const struct {
        const char* what;
        QString file;
        Kind kind;
        QString other;
    } cases[] = {
        {"the application's file a pipe", application, Pipe, organisation},
        {"the organisation's file a link to a pipe", organisation, LinkToPipe, application},
        {"the application's file too large", application, TooLarge, organisation},
    };
    QDir().mkpath(systemPath() + "/BrennickTech");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.other, "[Inst]\nOther=yes\n");
        std::optional<refusedfiles::Fifo> pipe;
        if (c.kind == TooLarge) {
            writeSparseFile(c.file, "[Inst]\nMine=yes\n", kThreeGigabytes);
        } else {
            pipe.emplace(c.kind == Pipe ? c.file : pipePath);
            ASSERT_TRUE(pipe->made());
            if (c.kind == LinkToPipe) {
                ASSERT_TRUE(QFile::link(pipePath, c.file));
            }
        }
        const qsizetype logBefore = logLines().size();
        {
            auto app = start();
            EXPECT_EQ(app->settings()->value("Inst/Other"), QVariant("yes"));
            EXPECT_FALSE(app->settings()->contains("Inst/Mine"));
        }
        EXPECT_FALSE(pipe && pipe->rescued()) << "the start waited on the pipe";
        const QString why = c.kind == TooLarge
            ? "is too large (3221225472 bytes; settings files of more than 16777216 bytes are not read)"
            : "is not a regular file";
        EXPECT_EQ(logLines().mid(logBefore).filter("Installation"),
                  QStringList("Installation settings file " + c.file + ' ' + why + ": its settings are not used"));
        pipe.reset();
        QFile::remove(c.file);
        QFile::remove(c.other);
    }
}

} // namespace

// Runs of the program that save their settings into one file: saves at the same moment keep
// every run's keys, a killed save's temporary goes with the next save, and a folder that
// another process keeps locked does not hold a save up.
#include "AppFixture.h"
#include "application/ProgramArguments.h"

#include "io/IniText.h"
#include "shell/TsApp.h"
#include "support/SettingsStore.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SettingsBetweenRunsTest : public AppFixture {
public:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The store's names and format, as a run sets them.
        auto app = std::make_unique<TsApp>(TsApp::Interactive);
        app->init(argCount, arguments);
        app.reset();
        QDir().mkpath(folder());
    }
    static QString folder() { return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("BrennickTech"); }
    static QString userFile() { return folder() + "/Tessaro3.conf"; }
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
    /// The saves' temporaries in the settings folder, but for the name `besides`.
    static QStringList temporaries(const QString& besides = {})
    {
        QStringList names = QDir(folder()).entryList({".Tessaro3.conf.*.part"}, QDir::Files | QDir::Hidden);
        names.removeAll(besides);
        return names;
    }
    /// How a child ended: its exit code, or 128 + the signal that ended it.
    static int endOf(pid_t child)
    {
        int status = 0;
        if (::waitpid(child, &status, 0) != child)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Two children read the file into their stores, say they are ready and save together once the
// parent closes the pipe they wait on; every round's two keys must be in the file after it.
// Both saves must succeed too: one that removed the other's temporary would fail the other.
TEST_F(SettingsBetweenRunsTest, TwoRunsSavingAtOnceKeepBothRunsKeys)
{
    writeFile(userFile(), "[General]\nKeep=1\n");
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int run = 0; run < 2; ++run) {
            children[run] = ::fork();
            ASSERT_GE(children[run], 0);
            if (children[run] == 0) {
                ::close(ready[0]);
                ::close(go[1]);
                auto store = std::make_unique<SettingsStore>();
                store->setValue(QString("Round%1/Run%2").arg(round).arg(run), run);
                char byte = 'r';
                const bool told = ::write(ready[1], &byte, 1) == 1;
                const bool released = ::read(go[0], &byte, 1) == 0;
                ::_exit(told && released && store->save() ? 0 : 1);
            }
        }
        ::close(ready[1]);
        ::close(go[0]);
        char bytes[2];
        qsizetype got = 0;
        for (ssize_t n; got < 2 && (n = ::read(ready[0], bytes + got, size_t(2 - got))) > 0;)
            got += n;
        ::close(go[1]); // both go
        ::close(ready[0]);
        EXPECT_EQ(got, 2);
        EXPECT_EQ(endOf(children[0]), 0) << "round " << round;
        EXPECT_EQ(endOf(children[1]), 0) << "round " << round;
    }
    const QSettings::SettingsMap stored = initext::parse(readFile(userFile()));
    QStringList lost;
    for (int round = 0; round < kRounds; ++round) {
        for (int run = 0; run < 2; ++run) {
            const QString key = QString("Round%1/Run%2").arg(round).arg(run);
            if (stored.value(key) != QVariant(QString::number(run)))
                lost << key;
        }
    }
    EXPECT_EQ(lost, QStringList());
    EXPECT_EQ(stored.value("Keep"), QVariant("1"));
    EXPECT_EQ(temporaries(), QStringList());
}

void killThisProcess()
{
    ::raise(SIGKILL);
}

// Saves killed once their temporary is written leave one temporary at a time: each save
// removes what the killed one before it left, and the first save that ends removes the last.
// A file of another name beside them (not a save's temporary) stays.
TEST_F(SettingsBetweenRunsTest, AKilledSavesTemporaryIsRemovedByTheNextSave)
{
    const QByteArray stored = "[General]\nKeep=1\n";
    writeFile(userFile(), stored);
    const QString notOurs = ".Tessaro3.conf.a-copy.part";
    writeFile(folder() + '/' + notOurs, "someone's copy");
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = std::make_unique<SettingsStore>();
            store->setValue(QString("Killed/Run%1").arg(kill), kill);
            setSettingsSaveStepHookForTesting(&killThisProcess);
            store->save();
            ::_exit(0);
        }
        ASSERT_EQ(endOf(child), 128 + SIGKILL);
        EXPECT_EQ(temporaries(notOurs).size(), 1) << "after kill " << kill << ": "
                                                   << temporaries(notOurs).join(' ').toStdString();
        EXPECT_EQ(readFile(userFile()), stored);
    }
    auto store = std::make_unique<SettingsStore>();
    store->setValue("Saved/Run", 1);
    EXPECT_TRUE(store->save());
    EXPECT_EQ(temporaries(notOurs), QStringList());
    EXPECT_EQ(readFile(folder() + '/' + notOurs), "someone's copy");
    const QSettings::SettingsMap keys = initext::parse(readFile(userFile()));
    EXPECT_EQ(keys.value("Keep"), QVariant("1"));
    EXPECT_EQ(keys.value("Saved/Run"), QVariant("1"));
    EXPECT_FALSE(keys.contains("Killed/Run0"));
}

// A child holds the settings folder's lock until the parent's save has ended (or a minute has
// passed, when it says so): the save goes on without the lock, writes its keys and logs why.
TEST_F(SettingsBetweenRunsTest, AFolderLockedByAnotherProcessDoesNotHoldASaveUp)
{
    writeFile(userFile(), "[General]\nKeep=1\n");
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        const int fd = ::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY);
        char byte = 'l';
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        pollfd wait{done[0], POLLIN, 0};
        ::_exit(::poll(&wait, 1, 60000) == 1 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    auto store = std::make_unique<SettingsStore>();
    store->setValue("Saved/Run", 1);
    EXPECT_TRUE(store->save());
    ::close(done[1]);
    EXPECT_EQ(endOf(child), 0) << "the save waited until the lock's holder gave up";
    EXPECT_EQ(initext::parse(readFile(userFile())).value("Saved/Run"), QVariant("1"));
    EXPECT_EQ(logLines().filter("stayed locked"),
              QStringList("Settings folder " + folder()
                          + " stayed locked by another process: this save did not wait for it"));
}

} // namespace

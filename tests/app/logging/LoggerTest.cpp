/*
 * Tests the logger on real files: which old logs it prunes, what it writes and where, how it falls
 * back to memory when its folder is refused, and how Qt messages reach it. Old files and faulty
 * folders are arranged before a Logger is constructed, because the constructor already prunes,
 * opens the log and writes its first line. The fixed clock makes names and time stamps exact, so
 * whole files and folder lists can be compared.
 */
#include "LogFixture.h"

#include "support/Logger.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class LoggerTest : public LogFixture {
public:
    // Counts calendar days back from the fixed date: daysAgo(9) is 1 February at 12:00.
    QDateTime daysAgo(int days, QTime time = QTime(12, 0)) const
    {
        return QDateTime(now().date().addDays(-days), time);
    }
    QString todaysLogName() const { return "2026.02.10_00.30.00.000.txt"; }
};
using LoggerDeathTest = LoggerTest;

mode_t folderMode(const QString& path)
{
    // Zeroed first, so a path that lstat cannot read gives mode 0 and not a random value.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Age alone does not remove a file: the link, the .dmp and the log named for 1999 stay although
// they are 30 to 40 days old.
TEST_F(LoggerTest, PrunesByModificationDateSevenCalendarDaysBack)
{
    QString error;
    ASSERT_FALSE(establishLogDirectory(error).isEmpty()) << error.toStdString();
    const QString victim = plant(root_.path(), "victim.txt", daysAgo(30));
    const QString link = folder() + "/2026.01.02_00.00.00.000.txt";
    ASSERT_TRUE(QFile::link(victim, link));
    // Ages the link itself while its target lies outside the log folder. Neither of them may be
    // removed.
    touch(link, daysAgo(30));
    plant(folder(), "1999.01.01_00.00.00.000.txt", daysAgo(30));
    plant(folder(), "2026.01.01_00.00.00.000.dmp", daysAgo(40));
    plant(folder(), "2026.02.09_00.00.00.000.txt", daysAgo(9));   // the time counts, not the name
    plant(folder(), "2026.02.02_12.00.00.000.txt", daysAgo(8));
    // From 3 February 23:30 to 10 February 00:30 is 6 days and 1 hour, yet the dates are seven
    // apart. This log must go, so the age is counted in dates and not in hours.
    plant(folder(), "2026.02.03_23.30.00.000.txt", daysAgo(7, QTime(23, 30)));  // < 7 x 24 h
    // Six dates back is the oldest age that an ordinary log here survives.
    plant(folder(), "2026.02.04_00.10.00.000.txt", daysAgo(6, QTime(0, 10)));
    plant(folder(), "2020.01.01_00.00.00.000.txt", daysAgo(1));
    plant(folder(), "2026.02.10_00.00.00.000.txt", daysAgo(0, QTime(0, 0)));

    // The constructor does the pruning; its own new log joins the expected list.
    Logger logger;

    EXPECT_EQ(names(folder()),
              QStringList({"1999.01.01_00.00.00.000.txt", "2020.01.01_00.00.00.000.txt",
                           "2026.01.01_00.00.00.000.dmp", "2026.01.02_00.00.00.000.txt",
                           "2026.02.04_00.10.00.000.txt", "2026.02.10_00.00.00.000.txt",
                           todaysLogName()}));
    EXPECT_TRUE(QFile::exists(victim));
}

TEST_F(LoggerTest, AnotherUsersOldLogStays)
{
    QString error;
    ASSERT_FALSE(establishLogDirectory(error).isEmpty());
    const QString other = plant(folder(), "2026.01.01_00.00.00.000.txt", daysAgo(30));
    // Without the right to change the owner the case cannot be built, so it is skipped before a
    // Logger exists.
    if (!giveAway(other))
        GTEST_SKIP() << "needs root to give a file to another user";
    Logger logger;
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(LoggerTest, WritesStampedWholeLinesIntoAPrivateFolder)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The folder exists beforehand and is open to everyone, so the 0700 expected below shows that
    // an existing folder is tightened as well as a new one.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);

    Logger logger;
    const QString path = logger.filePath();
    EXPECT_EQ(path, folder() + '/' + todaysLogName());
    EXPECT_EQ(folderMode(folder()), 0700u);
    EXPECT_EQ(Logger::instance(), &logger);

    appLog() << "Loaded " << 3 << " files";
    {
        // Both parts go into one LogLine and must come out as one line with one stamp when its
        // scope ends.
        LogLine line = appLog();
        line << "part one";
        line << ", part two";
    }
    // The line is still alive when the exception passes through. It must be written during
    // unwinding and not be lost.
    try {
        LogLine line = appLog();
        line << "unwound";
        throw std::runtime_error("leaves the statement");
    } catch (const std::runtime_error&) {
    }
    logLine(&logger, "plain");

    const QString stamp = "00:30:00.000 ";
    // A log starts with a line giving its own path; comparing the whole text also shows that
    // nothing else was written.
    EXPECT_EQ(readAll(path), stamp + path + '\n' + stamp + "Loaded 3 files\n" + stamp
                                 + "part one, part two\n" + stamp + "unwound\n" + stamp
                                 + "plain\n");
    EXPECT_TRUE(logger.memoryText().isEmpty());
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(LoggerTest, DumpPathSitsBesideTheLogAndIsNeverCut)
{
    Logger logger;
    const QByteArray dump = QFile::encodeName(folder() + "/2026.02.10_00.30.00.000.dmp");
    EXPECT_EQ(dumpPathForLog(&logger), QFile::decodeName(dump));

    // size() leaves out the terminating zero, so size() + 1 is the smallest buffer that fits. The
    // 'x' filling would expose a missing terminator.
    std::vector<char> fits(std::size_t(dump.size()) + 1, 'x');
    EXPECT_TRUE(dumpFilePath(fits.data(), fits.size()));
    EXPECT_STREQ(fits.data(), dump.constData());

    // One byte short: the answer must be false with an empty string, because a cut path would name
    // some other file.
    std::vector<char> tooShort(std::size_t(dump.size()), 'x');
    EXPECT_FALSE(dumpFilePath(tooShort.data(), tooShort.size()));
    EXPECT_STREQ(tooShort.data(), "");
}

TEST_F(LoggerTest, ASecondLogInTheSameMillisecondTakesTheNextFreeName)
{
    // The clock stands still: both logs start at the same millisecond.
    QString first;
    {
        // This Logger is gone before the second one starts, but its file remains and keeps the
        // name taken.
        Logger logger;
        first = logger.filePath();
    }
    Logger second;
    EXPECT_EQ(QFileInfo(first).fileName(), todaysLogName());
    EXPECT_EQ(QFileInfo(second.filePath()).fileName(), "2026.02.10_00.30.00.001.txt");
    EXPECT_TRUE(second.memoryText().isEmpty()) << "the second log goes to a file too";
}

TEST_F(LoggerTest, LogFolderFollowsTheStateVariable)
{
    // The fallback is expected with links resolved, which matters where the temporary folder is
    // itself reached through a link.
    const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
    const QString fallback = temp + "/Tessaro3-" + QString::number(::geteuid());
    EXPECT_EQ(logDirectory(), folder());
    // A relative path counts as no setting at all: it gives the same per-user folder as the unset
    // variable below.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(logDirectory(), fallback);
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(logDirectory(), fallback);
}

// One way in which the log folder cannot be used. An empty reason from `arrange` means that the
// case cannot be built in this process.
struct RefusedFolder {
    const char* what;
    // Arranges the fault; answers the reason the warning must give.
    std::function<QString(LoggerTest&)> arrange;
    const char* untouched = nullptr;   // below the test's root: must stay
};

TEST_F(LoggerTest, RefusedFolderWarnsAndLogsIntoMemory)
{
    const RefusedFolder cases[] = {
        {"a folder that cannot be made",
         [](LoggerTest& t) {
             // A plain file stands where a parent folder is needed, so making the folder fails
             // even for root.
             plant(t.root_.path(), "blocker", QDateTime::currentDateTime());
             qputenv("XDG_STATE_HOME", QFile::encodeName(t.root_.path() + "/blocker/state"));
             return "Failed to mkdir " + t.root_.path() + "/blocker/state/Tessaro3";
         }},
        {"a planted link",
         [](LoggerTest& t) {
             const QString elsewhere = t.root_.path() + "/elsewhere";
             // Old enough to be pruned if the logger followed the link, so its survival shows that
             // the link was not followed.
             plant(elsewhere, "2026.01.01_00.00.00.000.txt", t.daysAgo(30));
             QDir().mkpath(t.statePath());
             QFile::link(elsewhere, t.folder());
             return "Refused log folder " + t.folder() + ": it is a symbolic link";
         },
         "elsewhere/2026.01.01_00.00.00.000.txt"},
        {"a file in its place",
         [](LoggerTest& t) {
             plant(t.statePath(), "Tessaro3", QDateTime::currentDateTime());
             return "Refused log folder " + t.folder() + ": it is not a folder";
         }},
        {"another user's folder",
         [](LoggerTest& t) {
             QDir().mkpath(t.folder());
             if (!giveAway(t.folder()))
                 return QString();
             return "Refused log folder " + t.folder() + ": it belongs to another user";
         }},
    };
    for (const RefusedFolder& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave a blocking file, a link or a redirected variable behind, so each one
        // starts from an empty root and the usual path.
        QDir(root_.path()).removeRecursively();
        QDir().mkpath(root_.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(statePath()));
        warnings().clear();
        const QString reason = c.arrange(*this);
        if (reason.isEmpty())
            continue;   // giving a folder away needs root

        Logger logger;
        // An ASSERT, because front() on the next line needs an entry.
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_EQ(warnings().front(), "Could not establish logger: \"" + reason + '"');
        EXPECT_TRUE(logger.filePath().isEmpty());
        EXPECT_TRUE(dumpPathForLog(&logger).isEmpty());
        appLog() << "kept";
        // The reason stands first without a stamp, and later lines follow stamped as they would be
        // in a file.
        EXPECT_EQ(logger.memoryText(), reason + "\n00:30:00.000 kept\n");
        if (c.untouched) {
            EXPECT_TRUE(QFile::exists(root_.path() + '/' + c.untouched));
        }
    }
}

// Checks more than torn lines: the running numbers also reveal lines that are lost, doubled or out
// of order within a thread.
TEST_F(LoggerTest, TwoThreadsWriteWholeLines)
{
    constexpr int kLines = 10000;
    Logger logger;
    auto writer = [](char name) {
        for (int i = 0; i < kLines; ++i)
            appLog() << "thread " << name << " line " << i;
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    // Both threads must have ended before the file is read, or the count would depend on timing.
    a.join();
    b.join();

    QStringList lines = readAll(logger.filePath()).split('\n');
    // The file ends with a line break, so split leaves an empty last entry. Without it there are
    // the path line and both threads' output: 1 + 2 * 10000 = 20001.
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), 1 + 2 * kLines);
    const QRegularExpression whole("^00:30:00\\.000 thread ([ab]) line (\\d+)$");
    // The number expected next from thread a and from thread b. The two may interleave in any way,
    // so each is counted for itself.
    int next[2] = {0, 0};
    QStringList broken;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = whole.match(lines[i]);
        const int thread = m.hasMatch() ? m.captured(1) == "b" : 0;
        // The test for a match comes first, so a broken line does not advance a counter.
        if (!m.hasMatch() || m.captured(2).toInt() != next[thread]++)
            broken << lines[i];
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " bad lines, first: "
                                  << broken.value(0).toStdString();
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

TEST_F(LoggerTest, RoutesWarningsCriticalsIntoTheLogOnly)
{
    {
        Logger logger;
        installMessageRouting(startUpConsoleSwitches(), logger, startUpFileSwitches());
        qDebug("debug-x");
        qInfo("info-x");
        qWarning("warning-x");
        qCritical("critical-x");
        // Section 1 onwards leaves out the path line. Debug and info messages must not appear with
        // the start-up switches.
        EXPECT_EQ(readAll(logger.filePath()).section('\n', 1),
                  "00:30:00.000 warning-x\n00:30:00.000 critical-x\n");
        EXPECT_TRUE(warnings().isEmpty());
    }
    // The Logger has ended with its scope, so the message must reach the fixture's handler again.
    qWarning("after-x");
    EXPECT_EQ(warnings(), QStringList{"after-x"});
}

// A name from outside cannot bring a control character into the log: the C1 controls
// (U+0080 to U+009F, CSI U+009B among them) are escaped as the C0 ones are, letters are not.
TEST(LogEscaped, EscapesEveryControlCharacterAndKeepsText)
{
    // The backslash is doubled so that a real one cannot be mistaken for an escape. Line break,
    // return and tab have short forms, the other controls two hex digits, and the separators
    // U+2028 and U+2029 four. U+00A0 lies just past the C1 range and stays.
    const struct {
        QString text;
        QString logged;
    } cases[] = {
        {"plain name.png", "plain name.png"},
        {"a\\b\nc\rd\te", "a\\\\b\\nc\\rd\\te"},
        {QString("x") + QChar(0x01) + QChar(0x1f) + QChar(0x7f), "x\\x01\\x1f\\x7f"},
        {QString(QChar(0x80)) + QChar(0x85) + QChar(0x9b) + "2J" + QChar(0x9f), "\\x80\\x85\\x9b2J\\x9f"},
        {QString(QChar(0x2028)) + QChar(0x2029), "\\x2028\\x2029"},
        {QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x4e2d), QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x4e2d)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        EXPECT_EQ(logEscaped(c.text), c.logged);
    }
}

TEST_F(LoggerDeathTest, FatalMessageIsLoggedThenAborts)
{
    const MessageSwitches fatalOn{{QtFatalMsg, true}};
    // The block runs in a child process, which the fatal message ends. The last argument is
    // matched against the child's stderr, so the text must reach the console as well as the log.
    EXPECT_EXIT(
        {
            Logger logger;
            installMessageRouting(fatalOn, logger, fatalOn);
            qFatal("fatal-x");
        },
        ::testing::KilledBySignal(SIGABRT), "fatal-x");
    const QStringList logs = names(folder());
    // Written by the child; the parent makes no Logger, so a single file is expected.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(readAll(folder() + '/' + logs.front()).endsWith("00:30:00.000 fatal-x\n"));
}

} // namespace

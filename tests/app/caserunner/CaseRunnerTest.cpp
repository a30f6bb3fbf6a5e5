// The case runner (--fork-cases, tests/app/support/ForkedCases.h) over the deliberate faults of
// tests/app/casefaults: each fault is a failure naming its case, the other cases still run, a
// case never sees another's state, and shards deal each case to one part.

#include "support/ToolkitPlugins.h"

#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>

#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct FixtureRun {
    int exitCode = -1;
    QString output;
};

// The fixture program's run to its end, output and errors in one; extra is added to this
// process's environment, without any shard of its own.
FixtureRun runFixture(const QStringList& arguments, const QStringList& extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("GTEST_TOTAL_SHARDS");
    environment.remove("GTEST_SHARD_INDEX");
    for (const QString& entry : extra)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment);
    program.start(CASE_FAULTS_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(300000)) << "the fixture program did not end";
    FixtureRun run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.output = QString::fromLocal8Bit(program.readAll());
    return run;
}

// Waits, up to a bound, for the process to end (a zombie has ended too): the group's kill is
// sent, not waited for.
bool processEnds(int pid)
{
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return errno == ESRCH;
    pollfd ended{process, POLLIN, 0};
    const bool gone = poll(&ended, 1, 10000) == 1;
    close(process);
    return gone;
}

TEST(CaseRunner, ReportsEachFaultByItsCaseAndRunsTheOthers)
{
    const FixtureRun run = runFixture({"--fork-cases", "--case-deadline=5", "--gtest_filter=CaseFaults.*"});
    EXPECT_EQ(run.exitCode, 1);
    const char* lines[] = {
        "[  FAILED  ] CaseFaults.FailsWithOutput: exit code 1",
        "[  FAILED  ] CaseFaults.Aborts: crashed: signal 6 (Aborted)",
        "[  FAILED  ] CaseFaults.Hangs: killed past its deadline of 5 s",
        "[       OK ] CaseFaults.PassesAfterTheFaults",
        "[  PASSED  ] 1 cases",
        "[  FAILED  ] 3 cases, listed below:",
        // A failure shows the case's own output and errors; a pass shows none of it.
        "failing case's own output",
        "failing case's error output",
        "the deliberate failure",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(run.output.contains(line)) << run.output.toStdString();
    }
    EXPECT_FALSE(run.output.contains("passing case's own output")) << run.output.toStdString();

    // The hung case's own process went with it.
    const QRegularExpressionMatch helper = QRegularExpression("helper process (\\d+)").match(run.output);
    ASSERT_TRUE(helper.hasMatch()) << run.output.toStdString();
    EXPECT_TRUE(processEnds(helper.captured(1).toInt()));
}

// Each needs CaseOrder.First to have run before it in the same process: once in memory, once
// in the private home's settings. In one process they pass; alone or forked they fail.
TEST(CaseRunner, ACaseNeverSeesAnEarlierCasesState)
{
    for (const QString name : {"CaseOrder.NeedsFirstInMemory", "CaseOrder.NeedsFirstInTheHome"}) {
        SCOPED_TRACE(name.toStdString());
        const QString both = "--gtest_filter=CaseOrder.First:" + name;
        EXPECT_EQ(runFixture({both}).exitCode, 0) << "the fixture does not depend on the order";
        EXPECT_EQ(runFixture({"--gtest_filter=" + name}).exitCode, 1);
        const FixtureRun forked = runFixture({"--fork-cases", both});
        EXPECT_EQ(forked.exitCode, 1);
        EXPECT_TRUE(forked.output.contains("[       OK ] CaseOrder.First")) << forked.output.toStdString();
        EXPECT_TRUE(forked.output.contains("[  FAILED  ] " + name + ": exit code 1"))
            << forked.output.toStdString();
    }
}

QSet<QString> passedCases(const QString& output)
{
    QSet<QString> names;
    QRegularExpressionMatchIterator passed = QRegularExpression("\\[       OK \\] (\\S+)").globalMatch(output);
    while (passed.hasNext())
        names.insert(passed.next().captured(1));
    return names;
}

TEST(CaseRunner, ShardsDealEachCaseToExactlyOnePart)
{
    QSet<QString> seen;
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        const FixtureRun run = runFixture({"--fork-cases", "--gtest_filter=CaseShards.*"},
                                          {"GTEST_TOTAL_SHARDS=2", QString("GTEST_SHARD_INDEX=%1").arg(part)});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QSet<QString> passed = passedCases(run.output);
        EXPECT_FALSE(passed.intersects(seen));
        seen += passed;
    }
    EXPECT_EQ(seen, QSet<QString>({"CaseShards.A", "CaseShards.B", "CaseShards.C", "CaseShards.D", "CaseShards.E"}));
}

// The program run again for a death test's statement runs the statement, not the runner.
TEST(CaseRunner, ADeathTestPasses)
{
    const FixtureRun run = runFixture({"--fork-cases", "--gtest_filter=CaseDeath.*"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[       OK ] CaseDeath.TheStatementDiesInAProgramRunAgain"))
        << run.output.toStdString();
}

TEST(CaseRunner, RefusesWhatItCannotRunSafely)
{
    struct Case {
        const char* what;
        QStringList arguments, environment;
        const char* said;
    };
    const Case cases[] = {
        {"a thread before main", {"--fork-cases", "--gtest_filter=CaseShards.A"},
         {"CASE_FAULTS_THREAD_BEFORE_MAIN=1"}, "2 threads before the first case"},
        {"no deadline", {"--fork-cases", "--case-deadline=0"}, {}, "--case-deadline= wants a whole number"},
        {"a deadline of no number", {"--fork-cases", "--case-deadline=5s"}, {}, "--case-deadline= wants"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FixtureRun run = runFixture(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.contains(c.said)) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("[       OK ]")) << run.output.toStdString();
    }
}

// What the runner loads before forking is what the toolkit itself finds: its offscreen platform
// and every image format in its plug-in folder.
TEST(ToolkitPlugins, AreTheToolkitsOwnFiles)
{
    loadToolkitPlugins();
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    QStringList files = {plugins.filePath("platforms/libqoffscreen.so")};
    for (const QString& name : QDir(plugins.filePath("imageformats")).entryList({"*.so"}, QDir::Files))
        files << plugins.filePath("imageformats/" + name);
    ASSERT_GT(files.size(), 1) << "no image-format plug-ins in " << plugins.path().toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_NE(dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    }
}

} // namespace

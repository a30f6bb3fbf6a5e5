// The plug-in inside a host process: tessaro3-testhost loads the built tessaro3.8bf and
// runs filter invocations over generated layers, driven by TESSARO_TEST_SCRIPT; the test
// reads what the host found after each call.

#include "shell/LogFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct HostRun {
    QString output;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;

    bool has(const QString& line) const { return output.split('\n').contains(line); }
};

HostRun runHost(const QString& script, const QStringList& arguments)
{
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSARO_TEST_SCRIPT", script);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TESSARO_OFFLINE", "1");
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(TESSARO_TEST_HOST, QStringList{TESSARO_PLUGIN} + arguments);
    HostRun run;
    if (!host.waitForFinished(180000)) {
        host.kill();
        host.waitForFinished();
    }
    run.output = QString::fromUtf8(host.readAllStandardOutput());
    run.status = host.exitStatus();
    run.exitCode = host.exitCode();
    return run;
}

QStringList logs()
{
    return QDir(logDirectory()).entryList({"20*.txt"}, QDir::Files, QDir::Name);
}

QString newestLogText()
{
    const QStringList names = logs();
    if (names.isEmpty())
        return {};
    QFile file(logDirectory() + '/' + names.last());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct ScriptCase {
    const char* name;
    const char* script;
    const char* mode;
    const char* finish;        // the Finish call's line
    const char* output;        // "output untouched" or "output changed"
    const char* alpha;         // the alpha line, or "" to skip
};

class ScriptedRuns : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedRuns, WriteBackFollowsTheUsersChoice)
{
    const ScriptCase& c = GetParam();
    const HostRun run = runHost(c.script, {"--mode", c.mode, "--opaque", "--big"});
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_TRUE(run.has("call 2 result 0")) << run.output.toStdString();
    EXPECT_TRUE(run.has("call 3 result 0")) << run.output.toStdString();
    EXPECT_TRUE(run.has("rects-after-start zero")) << run.output.toStdString();
    EXPECT_TRUE(run.has(c.finish)) << run.output.toStdString();
    EXPECT_TRUE(run.has(c.output)) << run.output.toStdString();
    if (*c.alpha) {
        EXPECT_TRUE(run.has(c.alpha)) << run.output.toStdString();
    }
    EXPECT_TRUE(run.has("colours exact")) << run.output.toStdString();
    EXPECT_TRUE(run.has("balance suites 0 titles 0")) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PluginRun, ScriptedRuns,
    ::testing::Values(
        ScriptCase{"DeleteAllAppliedRgb", "delete-all,apply", "3", "call 5 result 0", "output changed", "alpha 0 0"},
        ScriptCase{"DeleteAllAppliedCmyk", "delete-all,apply", "4", "call 5 result 0", "output changed", "alpha 0 0"},
        ScriptCase{"KeepAllAppliedRgb", "keep-all,apply", "3", "call 5 result 0", "output untouched", "alpha 255 255"},
        ScriptCase{"KeepAllAppliedCmyk", "keep-all,apply", "4", "call 5 result 0", "output untouched", "alpha 255 255"},
        ScriptCase{"KeepAllDiscarded", "keep-all,discard", "3", "call 5 result 1", "output untouched", ""},
        ScriptCase{"NothingDone", "none", "3", "call 5 result 2", "output untouched", ""}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(PluginRun, AFailedAdvanceStateRunsNoEventLoopAndFinishReportsIt)
{
    const HostRun run = runHost("keep-all,apply", {"--mode", "3", "--advance-error", "-30"});
    EXPECT_TRUE(run.has("call 3 result 0")) << run.output.toStdString();
    EXPECT_TRUE(run.has("call 5 result -30")) << run.output.toStdString();
    EXPECT_TRUE(run.has("output none")) << run.output.toStdString();
    EXPECT_FALSE(newestLogText().contains("Test script step")) << "no step ran: no event loop";
}

TEST(PluginRun, AboutClosesItsBoxAndLeavesNothingBehind)
{
    const HostRun run = runHost("none", {"--about"});
    EXPECT_TRUE(run.has("call 0 result 0")) << run.output.toStdString();
    EXPECT_TRUE(run.has("slot empty"));
    EXPECT_TRUE(run.has("balance suites 0 titles 0"));
}

TEST(PluginRun, TwoInvocationsInOneProcessLeaveTwoLogs)
{
    const int before = int(logs().size());
    const HostRun run = runHost("none", {"--mode", "3", "--invocations", "2"});
    EXPECT_EQ(run.output.count("call 5 result 2"), 2) << run.output.toStdString();
    EXPECT_EQ(int(logs().size()), before + 2);
}

// A crash inside the run leaves a note beside the log; the next run moves it into the Event
// folder and says so.
TEST(PluginRun, ACrashLeavesANoteThatTheNextRunReports)
{
    const HostRun crashed = runHost("crash", {"--mode", "3"});
    EXPECT_FALSE(crashed.status == QProcess::NormalExit && crashed.exitCode == 0)
        << "the host process dies of the fault";
    EXPECT_FALSE(crashed.has("call 5 result 0"));
    const QStringList notes = QDir(logDirectory()).entryList({"*.dmp"}, QDir::Files);
    ASSERT_EQ(notes.size(), 1);

    ASSERT_TRUE(QDir(logDirectory()).mkpath("Event"));
    runHost("none", {"--mode", "3"});
    EXPECT_TRUE(newestLogText().contains("Test script answers \"Problem Reports Detected\""))
        << newestLogText().toStdString();
    EXPECT_TRUE(QFile::exists(logDirectory() + "/Event/" + notes.first()));
}

} // namespace

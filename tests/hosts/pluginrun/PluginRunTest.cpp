// The plug-in inside a host process: tessaro3-testhost loads the built tessaro3.8bf and
// runs filter invocations over generated layers, driven by TESSARO_TEST_SCRIPT; the test
// reads what the host found after each call.

#include "support/LogFolder.h"
#include "support/Sanitizers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>

namespace {

struct HostRun {
    QString output;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;

    bool has(const QString& line) const { return output.split('\n').contains(line); }
};

HostRun runHost(const QString& script, const QStringList& arguments,
               const QStringList& variables = {})
{
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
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
    const char* finish; // the Finish call's line
    bool deletes;       // every pixel Delete and applied: outData changed, transparency 0
};

struct ModeCase {
    const char* name;
    const char* mode;
    int opaque; // the mode's full transparency value: 255, or 32768 in the 16-bit modes
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.script;
}

void PrintTo(const ModeCase& m, std::ostream* os)
{
    *os << "mode " << m.mode;
}

// Opaque layers: every pixel is in the work area, so Keep covers the whole image and keeps
// the layer exactly, and Delete clears every pixel's transparency.
class ScriptedRuns : public ::testing::TestWithParam<std::tuple<ScriptCase, ModeCase>> {};

TEST_P(ScriptedRuns, WriteBackFollowsTheUsersChoice)
{
    const auto& [c, m] = GetParam();
    const HostRun run = runHost(c.script, {"--mode", m.mode, "--opaque", "--big"});
    const std::string output = run.output.toStdString();
    ASSERT_EQ(run.status, QProcess::NormalExit) << output;
    EXPECT_EQ(run.exitCode, 0) << "every call made (a sanitizer's finding ends the host otherwise)";
    EXPECT_TRUE(run.has("call 2 result 0")) << output;
    EXPECT_TRUE(run.has("call 3 result 0")) << output;
    EXPECT_TRUE(run.has("rects-after-start zero")) << output;
    EXPECT_TRUE(run.has(c.finish)) << output << newestLogText().toStdString();
    EXPECT_TRUE(run.has(c.deletes ? "output changed" : "output untouched")) << output;
    EXPECT_TRUE(run.has(c.deletes ? QString("alpha 0 0") : QString("alpha %1 %1").arg(m.opaque))) << output;
    EXPECT_TRUE(run.has("colours exact")) << output;
    EXPECT_TRUE(run.has("balance suites 0 titles 0")) << output;
    EXPECT_FALSE(run.output.contains("unbalanced")) << output;
}

constexpr ScriptCase kScripts[] = {
    {"DeleteAllApplied", "delete-all,apply", "call 5 result 0", true},
    {"KeepAllApplied", "keep-all,apply", "call 5 result 0", false},
    {"KeepAllDiscarded", "keep-all,discard", "call 5 result 1", false},
    {"NothingDone", "none", "call 5 result 2", false},
};

constexpr ModeCase kModes[] = {
    {"Rgb", "3", 255},
    {"Cmyk", "4", 255},
    {"Rgb16", "11", 32768},
    {"Cmyk16", "13", 32768},
};

INSTANTIATE_TEST_SUITE_P(PluginRun, ScriptedRuns, ::testing::Combine(::testing::ValuesIn(kScripts), ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A layer without a single pixel in the work area gives the script nothing to apply: the
// step says so and the run ends like a window closed with nothing to lose, instead of
// waiting for a disabled action. The varied transparency of a 16-bit layer is almost never
// exactly 32768, so no pixel of this small layer is fully opaque.
TEST(PluginRun, ApplyingWithoutADecidedPixelEndsTheRunWithNothingWritten)
{
    const HostRun run = runHost("keep-all,apply", {"--mode", "11", "--size", "8x6"});
    EXPECT_TRUE(run.has("call 5 result 2")) << run.output.toStdString();
    EXPECT_TRUE(run.has("output untouched")) << run.output.toStdString();
    EXPECT_TRUE(newestLogText().contains("Test script: \"&Save and Apply\" is not enabled (statuses present 0)"))
        << newestLogText().toStdString();
}

// Layers the exchange makes no image of open an empty window: its status bar says why, the
// run's log has the exchange's line, and nothing is written back.
TEST(PluginRun, AnEmptyWindowSaysWhyInItsStatusBarAndTheLog)
{
    struct Case {
        const char* name;
        QStringList arguments;
        const char* logged;
        const char* shown;
    };
    const Case cases[] = {
        {"no transparency", {"--mode", "3", "--no-alpha"}, "Layer without transparency (planes = 3): unhandled",
         "no transparency"},
        {"Lab", {"--mode", "9"}, "Unhandled colour mode", "color mode"},
        {"too large for 16-bit coordinates", {"--mode", "3", "--size", "40000x2"},
         "Alignment or rowLength wrong: Repacking required.", "too large"},
        // The engine makes no cut-out of a single pixel: applying would end with nothing.
        {"a single pixel", {"--mode", "3", "--opaque", "--size", "1x1"}, "Single-pixel layer: no image",
         "single pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runHost("none", c.arguments);
        EXPECT_TRUE(run.has("call 5 result 2")) << run.output.toStdString();
        EXPECT_TRUE(run.has("output untouched")) << run.output.toStdString();
        const QString log = newestLogText();
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        const qsizetype shown = log.indexOf("Test script: no image; status bar \"No image: ");
        ASSERT_GE(shown, 0) << log.toStdString();
        EXPECT_TRUE(log.mid(shown).section('\n', 0, 0).contains(c.shown)) << log.toStdString();
    }
}

TEST(PluginRun, AFailedAdvanceStateRunsNoEventLoopAndFinishReportsIt)
{
    const HostRun run = runHost("keep-all,apply", {"--mode", "3", "--advance-error", "-30"});
    EXPECT_TRUE(run.has("call 3 result 0")) << run.output.toStdString();
    EXPECT_TRUE(run.has("call 5 result -30")) << run.output.toStdString();
    EXPECT_TRUE(run.has("output none")) << run.output.toStdString();
    EXPECT_FALSE(newestLogText().contains("Test script step")) << "no step ran: no event loop";
}

// The run's exit code goes first into the object's error, then the write-back may replace
// it: a CMYK write-back out of memory reaches the host with Finish and leaves outData whole.
TEST(PluginRun, AWriteBackOutOfMemoryIsWhatFinishReports)
{
    for (const char* mode : {"4", "13"}) {
        SCOPED_TRACE(mode);
        const HostRun run = runHost("delete-all,apply", {"--mode", mode, "--opaque"},
                                    {"TESSARO_TEST_WRITE_BACK_LIMIT=64"});
        EXPECT_TRUE(run.has("call 3 result 0")) << run.output.toStdString();
        EXPECT_TRUE(run.has("call 5 result -108")) << run.output.toStdString();
        EXPECT_TRUE(run.has("output untouched")) << run.output.toStdString();
        EXPECT_TRUE(run.has("balance suites 0 titles 0")) << run.output.toStdString();
    }
}

TEST(PluginRun, AboutClosesItsBoxAndLeavesNothingBehind)
{
    const int before = int(logs().size());
    const HostRun run = runHost("none", {"--about"});
    EXPECT_TRUE(run.has("call 0 result 0")) << run.output.toStdString();
    EXPECT_EQ(int(logs().size()), before + 1) << "one log for the call";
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
    EXPECT_EQ(crashed.status, QProcess::CrashExit) << "the host process dies of the fault";
#if !TESSARO_ADDRESS_SANITIZER
    EXPECT_EQ(crashed.exitCode, SIGSEGV) << "the note passes the signal on; the sanitizer aborts instead";
#endif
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

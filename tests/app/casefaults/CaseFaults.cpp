// Deliberate faults for the case runner's own check (tests/app/caserunner): a failure with
// output, a crash, a hang that started a process of its own, cases that pass only after
// another case in the same process, and a death test. Built with the application test main; never run by ctest.

#include <QSettings>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <thread>

#include <unistd.h>

namespace {

// A thread made before main when asked: the runner must refuse to fork from its process. It
// waits for the stop its jthread asks for at exit.
std::jthread threadBeforeMain()
{
    if (!std::getenv("CASE_FAULTS_THREAD_BEFORE_MAIN"))
        return {};
    return std::jthread([](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
    });
}
const std::jthread earlyThread = threadBeforeMain();

TEST(CaseFaults, FailsWithOutput)
{
    std::puts("failing case's own output");
    std::fputs("failing case's error output\n", stderr);
    ADD_FAILURE() << "the deliberate failure";
}

TEST(CaseFaults, Aborts)
{
    std::abort();
}

// Starts a process that outlives nothing: it and the case wait until killed.
TEST(CaseFaults, Hangs)
{
    const pid_t helper = fork();
    if (helper == 0) {
        for (;;)
            pause();
    }
    std::printf("helper process %d\n", static_cast<int>(helper));
    std::fflush(stdout);
    for (;;)
        pause();
}

TEST(CaseFaults, PassesAfterTheFaults)
{
    std::puts("passing case's own output");
}

// Counted by every case of this suite run before in the same process.
int casesBefore = 0;

TEST(CaseOrder, First)
{
    ++casesBefore;
    QSettings().setValue("caseOrder/firstRan", true);
}

TEST(CaseOrder, NeedsFirstInMemory)
{
    EXPECT_GT(casesBefore, 0);
}

TEST(CaseOrder, NeedsFirstInTheHome)
{
    EXPECT_TRUE(QSettings().value("caseOrder/firstRan").toBool());
}

// GoogleTest runs the program again for the statement, with the arguments it was started with.
TEST(CaseDeath, TheStatementDiesInAProgramRunAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::abort(), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(CaseShards, A) {}
TEST(CaseShards, B) {}
TEST(CaseShards, C) {}
TEST(CaseShards, D) {}
TEST(CaseShards, E) {}

} // namespace

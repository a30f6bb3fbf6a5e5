#include "ForkedCases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kForkFlag = "--fork-cases";
constexpr std::string_view kDeadlineFlag = "--case-deadline=";

struct RunnerOptions {
    bool fork = false;
    int deadlineSeconds = 300;   // 0: the argument was not a whole number of seconds above 0
};

// Takes the runner's own arguments out, so that neither the application object nor a case
// sees them.
RunnerOptions takeRunnerOptions(int& argc, char** argv)
{
    RunnerOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kForkFlag) {
            options.fork = true;
        } else if (arg.starts_with(kDeadlineFlag)) {
            const std::string_view value = arg.substr(kDeadlineFlag.size());
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                      options.deadlineSeconds);
            if (error != std::errc() || end != value.data() + value.size() || options.deadlineSeconds < 1)
                options.deadlineSeconds = 0;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

// GoogleTest's own choice of cases (filter, disabled cases, shards), read after a listing run
// whose output is dropped: what the listing leaves in each case's should_run().
std::vector<std::string> selectedCases()
{
    GTEST_FLAG_SET(list_tests, true);
    std::fflush(stdout);
    const int kept = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
    [[maybe_unused]] const int listed = RUN_ALL_TESTS();
    std::fflush(stdout);
    dup2(kept, STDOUT_FILENO);
    close(kept);
    GTEST_FLAG_SET(list_tests, false);

    std::vector<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (info.should_run())
                names.push_back(std::string(info.test_suite_name()) + "." + info.name());
        }
    }
    return names;
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// In the forked child: the case alone, its output into the parent's file, in a process group
// of its own (so that a deadline ends what it started too), ended with the parent.
[[noreturn]] void runCaseInChild(const std::string& name, int output, pid_t parent, int argc,
                                 char** argv, const RunSelectedCases& run)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close(output);
    // The parent dealt out the shards; the child's filter names exactly its case.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    GTEST_FLAG_SET(filter, name);
    int result = run(argc, argv);
    const int ran = ::testing::UnitTest::GetInstance()->test_to_run_count();
    if (result == 0 && ran != 1) {
        std::fprintf(stderr, "the filter %s ran %d cases, not one\n", name.c_str(), ran);
        result = 1;
    }
    std::fflush(nullptr);
    _exit(result);   // see runTestCases: no exit handlers, no static destructors
}

struct CaseEnd {
    int status = 0;
    bool pastDeadline = false;
};

// Waits for the child's end or its deadline through a process descriptor (no polling loop,
// no signal handler); past the deadline its whole group is killed.
CaseEnd waitForCase(pid_t pid, int deadlineSeconds)
{
    CaseEnd end;
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(deadlineSeconds);
        pollfd ended{process, POLLIN, 0};
        int polled = 0;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            polled = poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        } while (polled < 0 && errno == EINTR);
        close(process);
        if (polled == 0) {
            end.pastDeadline = true;
            kill(-pid, SIGKILL);
        }
    } else {
        std::fprintf(stderr, "no process descriptor (%s): the case runs without a deadline\n",
                     std::strerror(errno));
    }
    while (waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    return end;
}

// Empty when the case passed.
std::string failureOf(const CaseEnd& end, int deadlineSeconds)
{
    if (end.pastDeadline)
        return "killed past its deadline of " + std::to_string(deadlineSeconds) + " s";
    if (WIFSIGNALED(end.status)) {
        const int signal = WTERMSIG(end.status);
        return "crashed: signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    if (WIFEXITED(end.status) && WEXITSTATUS(end.status) != 0)
        return "exit code " + std::to_string(WEXITSTATUS(end.status));
    return {};
}

std::string readFromStart(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs one case in a child and reports it; answers its failure, empty when it passed. The
// output of a passed case is not shown.
std::string runForkedCase(const std::string& name, int argc, char** argv, const RunSelectedCases& run,
                          int deadlineSeconds)
{
    const int output = memfd_create("case-output", MFD_CLOEXEC);
    if (output < 0)
        return std::string("no file for its output: ") + std::strerror(errno);
    std::fflush(nullptr);   // else the child would write the parent's buffered lines again
    const Clock::time_point start = Clock::now();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        runCaseInChild(name, output, parent, argc, argv, run);
    std::string failure = pid < 0 ? std::string("could not fork: ") + std::strerror(errno)
                                  : failureOf(waitForCase(pid, deadlineSeconds), deadlineSeconds);
    const long long took = millisecondsSince(start);
    if (failure.empty()) {
        std::printf("[       OK ] %s (%lld ms)\n", name.c_str(), took);
    } else {
        std::printf("---- output of %s ----\n%s", name.c_str(), readFromStart(output).c_str());
        std::printf("[  FAILED  ] %s: %s (%lld ms)\n", name.c_str(), failure.c_str(), took);
    }
    std::fflush(stdout);
    close(output);
    return failure;
}

int runForked(int argc, char** argv, const RunSelectedCases& run, const LoadOnce& loadOnce,
              int deadlineSeconds)
{
    const std::vector<std::string> cases = selectedCases();
    if (loadOnce && !cases.empty())
        loadOnce();
    if (const int threads = threadCount(); threads != 1) {
        std::printf("[  FAILED  ] %d threads before the first case: a forked case could deadlock\n",
                    threads);
        return 1;
    }
    const Clock::time_point start = Clock::now();
    std::vector<std::string> failed;
    for (const std::string& name : cases) {
        const std::string failure = runForkedCase(name, argc, argv, run, deadlineSeconds);
        if (!failure.empty())
            failed.push_back(name + ": " + failure);
    }
    std::printf("[==========] %zu cases, each in a process of its own (%lld ms)\n", cases.size(),
                millisecondsSince(start));
    std::printf("[  PASSED  ] %zu cases\n", cases.size() - failed.size());
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %zu cases, listed below:\n", failed.size());
        for (const std::string& line : failed)
            std::printf("[  FAILED  ] %s\n", line.c_str());
    }
    return failed.empty() ? 0 : 1;
}

} // namespace

int runTestCases(int argc, char** argv, const RunSelectedCases& run, const LoadOnce& loadOnce)
{
    ::testing::InitGoogleTest(&argc, argv);
    const RunnerOptions options = takeRunnerOptions(argc, argv);
    if (options.deadlineSeconds == 0) {
        std::fprintf(stderr, "%s wants a whole number of seconds above 0\n", kDeadlineFlag.data());
        return 1;
    }
    // A death test's statement runs in the program started again with the same arguments and
    // GoogleTest's own flag: that run is the case's, not a runner's.
    if (!options.fork || GTEST_FLAG_GET(list_tests) || !GTEST_FLAG_GET(internal_run_death_test).empty())
        return run(argc, argv);
    return runForked(argc, argv, run, loadOnce, options.deadlineSeconds);
}

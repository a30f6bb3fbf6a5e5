#include "CrashNote.h"

#include "shell/Version.h"

#include <array>
#include <atomic>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace hostplugin {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler reads is prepared before a crash: the path, the previous actions.
char notePath[kCrashNotePathMax + 1] = {};
struct sigaction previous[kFatalSignals.size()];
std::atomic<bool> noteWritten{false};

void writeText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

void writeNumber(int fd, long value)
{
    char digits[24];
    char* p = digits + sizeof digits;
    *--p = '\0';
    const bool negative = value < 0;
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        *--p = '-';
    writeText(fd, p);
}

void writeNote(int signal)
{
    const int fd = ::open(notePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "Tessaro crash note\nsignal: ");
    writeNumber(fd, signal);
    writeText(fd, "\nversion: ");
    writeNumber(fd, version::kMajor);
    writeText(fd, ".");
    writeNumber(fd, version::kMinor);
    writeText(fd, ".");
    writeNumber(fd, version::kPatch);
    writeText(fd, ".");
    writeNumber(fd, version::kBuild);
    writeText(fd, "\nbacktrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, int(std::size(frames)));
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void putPreviousBack()
{
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &previous[i], nullptr);
}

// Only async-signal-safe calls. No jump back into the plug-in: the note is written, the
// previous handlers return, and the signal is raised again for them.
void onFatalSignal(int signal, siginfo_t*, void*)
{
    if (!noteWritten.exchange(true))
        writeNote(signal);
    putPreviousBack();
    ::raise(signal);
}

} // namespace

CrashGuard::CrashGuard(const char* path)
{
    if (noteWritten.load() || path == nullptr || path[0] == '\0' || std::strlen(path) > kCrashNotePathMax)
        return;
    std::memcpy(notePath, path, std::strlen(path) + 1);
    // The first backtrace loads the unwinder; a crash handler must not be the one to do it.
    void* frame[1];
    ::backtrace(frame, 1);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &action, &previous[i]);
    installed_ = true;
}

CrashGuard::~CrashGuard()
{
    if (installed_ && !noteWritten.load())
        putPreviousBack();
}

bool CrashGuard::noted()
{
    return noteWritten.load();
}

} // namespace hostplugin

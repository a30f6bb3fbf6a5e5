#include "support/ThreadCheck.h"

#if defined(__SANITIZE_THREAD__)

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

ToolkitPostScope::ToolkitPostScope()
{
    __tsan_ignore_thread_begin();
}

ToolkitPostScope::~ToolkitPostScope()
{
    __tsan_ignore_thread_end();
}

namespace {

int uncheckedUsers = 0; // GUI thread

// Runs step once on every thread of the global pool: each task waits until all have
// started, so each lands on a thread of its own (the pool never grows past its maximum).
void onEveryPoolThread(void (*step)())
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    for (int i = 0; i < count; ++i)
        pool->start([&] {
            step();
            std::unique_lock lock(mutex);
            if (++started == count)
                allStarted.notify_all();
            allStarted.wait(lock, [&] { return started == count; });
        });
    pool->waitForDone();
}

} // namespace

void uncheckToolkitThreadPool()
{
    if (uncheckedUsers++ > 0)
        return;
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    onEveryPoolThread(&__tsan_ignore_thread_begin);
}

void recheckToolkitThreadPool()
{
    if (uncheckedUsers == 0 || --uncheckedUsers > 0)
        return;
    // A thread that ends unchecked is an error to the checker.
    onEveryPoolThread(&__tsan_ignore_thread_end);
}

#else

ToolkitPostScope::ToolkitPostScope() = default;
ToolkitPostScope::~ToolkitPostScope() = default;
void uncheckToolkitThreadPool() {}
void recheckToolkitThreadPool() {}

#endif

#include "support/ThreadCheck.h"

#if defined(__SANITIZE_THREAD__)

#include <QCoreApplication>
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

// Every task waits until all have started, so each lands on a thread of its own (the pool
// never grows past its maximum). The pool's threads touch it only while unchecked: the
// toolkit hands the tasks over under a lock the checker does not see.
struct Barrier {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    int started = 0;
    int left = 0;

    void meet()
    {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return started == count; });
        --left;
        changed.notify_all();
    }
} theBarrier;

// Not waitForDone: that ends the pool's threads.
void onEveryPoolThread(void (*task)())
{
    QThreadPool* pool = QThreadPool::globalInstance();
    {
        std::lock_guard lock(theBarrier.mutex);
        theBarrier.count = theBarrier.left = pool->maxThreadCount();
        theBarrier.started = 0;
    }
    for (int i = 0; i < theBarrier.count; ++i)
        pool->start(task);
    std::unique_lock lock(theBarrier.mutex);
    theBarrier.changed.wait(lock, [] { return theBarrier.left == 0; });
}

bool poolUnchecked = false; // GUI thread

void checkPoolAgain()
{
    if (!poolUnchecked)
        return;
    poolUnchecked = false;
    // A thread that ends unchecked is an error to the checker.
    onEveryPoolThread([] {
        theBarrier.meet();
        __tsan_ignore_thread_end();
    });
}

} // namespace

void uncheckToolkitThreadPool()
{
    // The application object ends the pool's threads when it goes (after its post routines).
    if (!QCoreApplication::instance() || uncheckedUsers++ > 0)
        return;
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    onEveryPoolThread([] {
        __tsan_ignore_thread_begin();
        theBarrier.meet();
    });
    if (!poolUnchecked)
        qAddPostRoutine([] {
            uncheckedUsers = 0;
            checkPoolAgain();
        });
    poolUnchecked = true;
}

void recheckToolkitThreadPool()
{
    if (uncheckedUsers == 0 || --uncheckedUsers > 0)
        return;
    if (QCoreApplication::instance())
        checkPoolAgain();
}

#else

ToolkitPostScope::ToolkitPostScope() = default;
ToolkitPostScope::~ToolkitPostScope() = default;
void uncheckToolkitThreadPool() {}
void recheckToolkitThreadPool() {}

#endif

#include "support/ThreadCheck.h"

#if defined(__SANITIZE_THREAD__)

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <sys/prctl.h>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

// The toolkit's hook for signal spies (QtTest's signal dumper uses it), exported by QtCore
// but declared only in its private headers; this is its layout there.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet);

ToolkitPostScope::ToolkitPostScope()
{
    __tsan_ignore_thread_begin();
}

ToolkitPostScope::~ToolkitPostScope()
{
    __tsan_ignore_thread_end();
}

namespace {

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

// A pool thread passes the last tasks through the pool's own queue until the application
// object's end joins it, so its ignores end only at its own exit: thread-local objects are
// destroyed after the toolkit's end of the thread and before the checker's (a thread must not
// end unchecked). Counted: each unchecking is ended once.
struct UncheckedUntilExit {
    int depth = 0;
    ~UncheckedUntilExit()
    {
        for (; depth > 0; --depth)
            __tsan_ignore_thread_end();
    }
};
thread_local UncheckedUntilExit poolThreadUnchecked;

bool poolUnchecked = false; // GUI thread; until the application object goes

} // namespace

void uncheckToolkitThreadPool()
{
    // The application object ends the pool's threads when it goes (after its post routines);
    // a later application object's pool has new threads.
    if (!QCoreApplication::instance() || poolUnchecked)
        return;
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    onEveryPoolThread([] {
        __tsan_ignore_thread_begin();
        ++poolThreadUnchecked.depth;
        theBarrier.meet();
    });
    qAddPostRoutine([] { poolUnchecked = false; });
    poolUnchecked = true;
}

namespace {

// The hook passes a signal's index among the signals of the sender's class and its bases.
int signalIndex(const QMetaMethod& signal)
{
    const QMetaObject* meta = signal.enclosingMetaObject();
    int index = 0;
    for (int i = 0; i < signal.methodIndex(); ++i)
        index += meta->method(i).methodType() == QMetaMethod::Signal;
    return index;
}

// Set on the GUI thread while the toolkit's own threads (the X connection's event reader)
// already emit signals; the hook reaches them through the toolkit's store, whose order the
// checker cannot see, so the indices are atomics it can.
std::atomic<int> threadStartedIndex{-1};
std::atomic<int> threadFinishedIndex{-1};

// Called for every signal of every thread: the index is compared first. A QThread emits
// started() and finished() on the thread it runs, named by then after its class (cut to the
// 15 characters a thread name holds). The sender itself is not read: its end is ordered by
// the toolkit's join, which the checker cannot see.
void fileInfoThreadSignalBegins(QObject* caller, int index, void**)
{
    const int started = threadStartedIndex.load(std::memory_order_acquire);
    const int finished = threadFinishedIndex.load(std::memory_order_acquire);
    if (index != started && index != finished)
        return;
    if (caller != QThread::currentThread())
        return;
    char name[16] = {};
    if (prctl(PR_GET_NAME, name) != 0 || std::strcmp(name, "QFileInfoGather") != 0)
        return;
    if (index == started)
        __tsan_ignore_thread_begin();
    else
        __tsan_ignore_thread_end();
}

QSignalSpyCallbackSet fileInfoThreadHook{&fileInfoThreadSignalBegins, nullptr, nullptr, nullptr};

} // namespace

void uncheckToolkitFileInfoThreads()
{
    static const bool installed = [] {
        threadStartedIndex.store(signalIndex(QMetaMethod::fromSignal(&QThread::started)), std::memory_order_release);
        threadFinishedIndex.store(signalIndex(QMetaMethod::fromSignal(&QThread::finished)), std::memory_order_release);
        qt_register_signal_spy_callbacks(&fileInfoThreadHook);
        return true;
    }();
    (void)installed;
}

#else

ToolkitPostScope::ToolkitPostScope() = default;
ToolkitPostScope::~ToolkitPostScope() = default;
void uncheckToolkitThreadPool() {}
void uncheckToolkitFileInfoThreads() {}

#endif

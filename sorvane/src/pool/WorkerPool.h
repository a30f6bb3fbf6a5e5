#pragma once
#include "core/EngineErrors.h"
#include "pool/ThreadGroup.h"
#include "progress/SvExCancel.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace sorvane {

/// What a starter raises, as a C string, when a worker failed with anything other than a
/// cancellation or std::bad_alloc. The facade treats it as an unexpected failure.

/// The shared record of one worker pool and the pattern every analysis pool follows: items
/// handed out from the highest number down to 0, one mutex guarding the next-item counter
/// and the cancel, out-of-memory and failure flags, workers that never let an exception
/// escape, and a starter that joins every worker before it turns a recorded flag into its
/// own exception.
///
/// An instance supplies only its item work. A phase starter calls reset() and then run()
/// with a factory that builds each thread's body on the starting thread (which is where an
/// instance takes a worker's first item when the starter must take it):
///
///     pool.reset(2);
///     pool.run(processorCount(), [&](int) {
///         const int first = pool.nextItem();           // the starter takes the first item
///         return [&pool, &work, first] {
///             for (int item = first; item != -1; item = pool.nextItem())
///                 work(item);
///         };
///     });
///
/// The record is held by the state that owns the phase and is reset at every run.
class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Starter only, while no worker runs: next item = highestItem (-1 for no items), every
    /// flag cleared.
    void reset(int highestItem)
    {
        std::lock_guard lock(mutex_);
        next_ = highestItem;
        cancelled_ = false;
        outOfMemory_ = false;
        failed_ = false;
    }

    /// The next item: highestItem, highestItem - 1, ..., 0, then -1; -1 at once when any
    /// worker was cancelled, ran out of memory or failed, so the others stop after their
    /// current item.
    int nextItem()
    {
        return nextItem([](int) {});
    }

    /// As nextItem(), and report(item) runs under the mutex once an item or the end marker -1
    /// was taken (not when a flag stopped the queue). Queues report progress here so that
    /// reports from several workers reach the progress object one at a time. When report
    /// throws (SvExCancel from a progress report), the item stays taken and the mutex is
    /// released before the exception leaves, so the worker can record the flag.
    template <class Report> int nextItem(Report&& report)
    {
        std::lock_guard lock(mutex_);
        if (stopped())
            return -1;
        const int item = next_;
        if (item != -1)
            next_ = item - 1;
        report(item);
        return item;
    }

    /// Runs take() under the mutex unless a worker was cancelled or failed; answers whether
    /// it ran. For queues that hand out something other than item numbers (bands of rows);
    /// take may report progress, with the exception rule of nextItem(report).
    template <class Take> bool takeIfRunning(Take&& take)
    {
        std::lock_guard lock(mutex_);
        if (stopped())
            return false;
        take();
        return true;
    }

    /// Runs f under the mutex whatever the flags: for results that workers merge into a field
    /// they share (an "anything changed" byte).
    template <class F> void locked(F&& f)
    {
        std::lock_guard lock(mutex_);
        f();
    }

    void setCancelled()
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    void setOutOfMemory()
    {
        std::lock_guard lock(mutex_);
        outOfMemory_ = true;
    }
    void setFailed()
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
    bool cancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    bool outOfMemory() const
    {
        std::lock_guard lock(mutex_);
        return outOfMemory_;
    }
    bool failed() const
    {
        std::lock_guard lock(mutex_);
        return failed_;
    }

    /// Runs body as a worker on the calling thread: SvExCancel sets the cancel flag,
    /// std::bad_alloc the out-of-memory flag, any other exception the failure flag, and
    /// nothing leaves.
    template <class Body> void guard(Body& body) noexcept
    {
        try {
            body();
        } catch (const SvExCancel&) {
            setCancelled();
        } catch (const std::bad_alloc&) {
            setOutOfMemory();
        } catch (...) {
            setFailed();
        }
    }

    /// Starts `workers` threads (at least one) and joins them all in start order. For each
    /// i = 0, 1, ... the starting thread first calls makeWorker(i), which returns the thread's
    /// body, then starts the body under guard(). The count is taken once, as given: the
    /// caller asks processorCount() before the run, never inside this loop.
    ///
    /// When makeWorker or a thread start throws on the starting thread, the flag for that
    /// exception is recorded (so running workers stop after their current item), every
    /// started thread is joined, and the starter's own exception goes on unchanged.
    /// Otherwise, after the join: SvExCancel when a worker was cancelled (cancellation wins
    /// over the others), kWorkerFailureText when one failed (an unexpected failure wins over
    /// running out of memory), std::bad_alloc when one ran out of memory, else a normal
    /// return.
    template <class MakeWorker> void run(int workers, MakeWorker&& makeWorker)
    {
        auto none = [] {};
        runThreads(std::max(workers, 1), makeWorker, none);
    }

    /// As run(), but the calling thread is the last of the `workers` (at least one): it starts
    /// workers - 1 threads, then runs own() under guard() itself while they run, and joins
    /// them. For work whose reports must come from the calling thread alone.
    template <class MakeWorker, class Own> void runWithCaller(int workers, MakeWorker&& makeWorker, Own&& own)
    {
        runThreads(std::max(workers, 1) - 1, makeWorker, own);
    }

private:
    template <class MakeWorker, class Own> void runThreads(int threads, MakeWorker& makeWorker, Own& own)
    {
        {
            ThreadGroup group;   // joins in its destructor on the exception paths
            try {
                for (int i = 0; i < threads; ++i)
                    group.start([this, body = makeWorker(i)]() mutable { guard(body); });
            } catch (const SvExCancel&) {
                setCancelled();
                throw;
            } catch (const std::bad_alloc&) {
                setOutOfMemory();
                throw;
            } catch (...) {
                setFailed();
                throw;
            }
            guard(own);
            group.joinAll();
        }
        // Every worker has been joined, so the flags are final.
        if (cancelled_)
            throw SvExCancel{};
        if (failed_)
            throw WorkerFailure();
        if (outOfMemory_)
            throw std::bad_alloc();
    }

    bool stopped() const { return cancelled_ || outOfMemory_ || failed_; }

    // Guarded by mutex_ while workers run; read by the starter only after the join.
    mutable std::mutex mutex_;
    int next_ = -1;
    bool cancelled_ = false;
    bool outOfMemory_ = false;
    bool failed_ = false;
};

} // namespace sorvane

#pragma once
// The levels of a job on another thread, announced one by one as each is done: the histogram
// floods tell the partition which level tables it may read while the finest level is still
// being flooded.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sorvane {

class LevelLatch {
public:
    /// Level (0 .. 31) is done; what it wrote is seen by every thread its wait returns to.
    void announce(int level)
    {
        {
            std::lock_guard lock(mutex_);
            done_ |= 1u << level;
        }
        changed_.notify_all();
    }

    /// No announcement will follow (the job ended, whole or not): every wait returns.
    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    /// Whether close() was called.
    bool closed()
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    /// Waits until level is announced or the latch is closed; answers whether it was announced.
    bool wait(int level)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return (done_ >> level & 1u) != 0 || closed_; });
        return (done_ >> level & 1u) != 0;
    }

    enum class Wait { Announced, Closed, Pending };

    /// As wait(level), for at most `slice`: Pending when neither came meanwhile, so a waiter
    /// can report and look at a stop between slices.
    Wait waitFor(int level, std::chrono::milliseconds slice)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, slice, [&] { return (done_ >> level & 1u) != 0 || closed_; });
        if ((done_ >> level & 1u) != 0)
            return Wait::Announced;
        return closed_ ? Wait::Closed : Wait::Pending;
    }

    /// How many levels have been announced so far.
    int announcedCount()
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (unsigned d = done_; d != 0; d &= d - 1)
            ++n;
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned done_ = 0;
    bool closed_ = false;
};

} // namespace sorvane

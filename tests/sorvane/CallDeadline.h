#pragma once
// A bound on a call that must end: a call into the engine whose thread is left waiting (a
// latch never closed, a join that never comes) would otherwise hold its test until ctest's
// deadline. While a CallDeadline lives, a watch thread waits for it to go; if the bound
// passes first, the watch says what did not end and ends the program with a failure: the
// waiting thread can be neither joined nor left behind for the next case.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sorvane::testing {

class CallDeadline {
public:
    /// what names the call in the failure. Made before any allocation failure is armed: the
    /// watch allocates nothing while it waits.
    CallDeadline(const char* what, std::chrono::seconds bound)
        : watch_([this, what, bound] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, bound, [this] { return done_; }))
                  return;
              std::fprintf(stderr, "Failure: %s did not end within %lld s (a thread is left waiting)\n", what,
                           static_cast<long long>(bound.count()));
              std::fflush(stdout);
              std::fflush(stderr);
              std::_Exit(1);
          })
    {
    }
    ~CallDeadline()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watch_.join();
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    /// Long enough for an analysis of a test image in the slowest build on a busy machine.
    static constexpr std::chrono::seconds kAnalysis{20};

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_; // last: it reads the members above as soon as it runs
};

} // namespace sorvane::testing

#pragma once
#include <exception>
#include <thread>
#include <utility>

namespace sorvane {

/// One job on a thread of its own beside the starting thread, for two phases
/// that read and write disjoint data. finish() joins it and raises what the work raised
/// (the same exception, type kept); the destructor only joins, so no way out of the
/// starter leaves the thread running. A failed thread start throws from the constructor
/// (std::system_error) and nothing runs.
class BackgroundTask {
public:
    template <class Work>
    explicit BackgroundTask(Work&& work)
        : thread_([this, w = std::forward<Work>(work)]() mutable {
              try {
                  w();
              } catch (...) {
                  error_ = std::current_exception();
              }
          })
    {
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask()
    {
        if (thread_.joinable())
            thread_.join();
    }

    /// Waits for the work; rethrows its exception, if any. Once only.
    void finish()
    {
        thread_.join();
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    std::exception_ptr error_;   // before the thread, which may write it as soon as it runs
    std::jthread thread_;
};

} // namespace sorvane

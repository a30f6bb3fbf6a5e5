#pragma once
#include <thread>
#include <utility>
#include <vector>

namespace sorvane {

/// The threads of one pool run. Joined in the order they were started, by joinAll or at
/// the latest by the destructor (each std::jthread would join itself too, in an order of
/// the vector's choosing), so no path out of a starter (an exception included) leaves a
/// thread running.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() { joinAll(); }

    /// Starts f on a new thread. On a failure (std::system_error, std::bad_alloc) no thread
    /// was started and the group is unchanged.
    template <class F> void start(F&& f) { threads_.emplace_back(std::forward<F>(f)); }

    void joinAll()
    {
        for (std::jthread& t : threads_)
            if (t.joinable())
                t.join();
        threads_.clear();
    }

    std::size_t size() const { return threads_.size(); }

private:
    std::vector<std::jthread> threads_;
};

} // namespace sorvane

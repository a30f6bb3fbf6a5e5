/*
 * A shared counter hands out band numbers, so a quick thread simply takes more of them. The flag
 * cleared by a failed band is checked before each next one.
 */
#include "support/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

bool forEachBand(int count, const std::function<bool(int)>& work, int maxThreads)
{
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    const auto run = [&] {
        for (int i = next++; ok && i < count; i = next++) {
            try {
                if (!work(i))
                    ok = false;
            } catch (...) {
                ok = false;
            }
        }
    };
    // Three bands on sixteen processors use three threads, two of them started below. A count of 0
    // starts none and answers true.
    const int threads = std::min({count, std::clamp(maxThreads, 1, kMaxBandThreads),
                                  std::max(1, int(std::thread::hardware_concurrency()))});
    {
        std::vector<std::jthread> pool; // joined at the end of this scope, before ok is read
        try {
            for (int t = 1; t < threads; ++t)
                pool.emplace_back(run);
        } catch (const std::system_error&) {
        }
        run();
    }
    return ok;
}

#include "pool/ProcessorCount.h"

#include <sched.h>

#include <atomic>
#include <thread>

namespace sorvane {
namespace {

std::atomic<int> gForcedCount{0};

// The affinity mask, not the installed processors: a process confined to two CPUs by a
// container or taskset gains nothing from more workers than that.
int askSystem()
{
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const bool ok = sched_getaffinity(0, size, set) == 0;
        const int count = ok ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (ok)
            return count > 0 ? count : 1;
        // EINVAL: the kernel's mask is wider than ours; try a larger one.
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

} // namespace

int processorCount()
{
    const int forced = gForcedCount.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    static const int systemCount = askSystem();
    return systemCount;
}

void setProcessorCountForTesting(int n) { gForcedCount.store(n > 0 ? n : 0, std::memory_order_relaxed); }

} // namespace sorvane

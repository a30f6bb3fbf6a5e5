/*
 * Shrinks the buffer inward to whole 2 MiB pages and advises the kernel on those alone.
 */
#include "support/HugePages.h"

#include <cstdint>

#include <sys/mman.h>

void preferHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds up, 3 MiB to 4 MiB; the end rounds down, 9 to 8.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
    if (data && end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE); // a hint: failure changes nothing
}

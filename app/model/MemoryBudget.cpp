/*
 * Estimates the memory an image of a given size needs and sets it beside a budget taken from
 * physical memory. A ScopedPhysicalMemory replaces the machine's figure for both while it lives.
 */
#include "model/MemoryBudget.h"

#include <unistd.h>

namespace {

std::uint64_t testPhysicalBytes = 0; // 0: the machine's own figure

std::uint64_t machinePhysicalBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 on failure, which becomes 0 here, the mark of an unknown figure.
    return pages > 0 && pageBytes > 0 ? std::uint64_t(pages) * std::uint64_t(pageBytes) : 0;
}

} // namespace

std::uint64_t physicalMemoryBytes()
{
    return testPhysicalBytes ? testPhysicalBytes : machinePhysicalBytes();
}

std::uint64_t memoryBudgetBytes()
{
    // Dividing before multiplying cannot overflow.
    return physicalMemoryBytes() / 5 * 4;
}

MemoryNeed memoryNeedOf(std::uint64_t width, std::uint64_t height, std::uint64_t imageBytesPerPixel)
{
    MemoryNeed need;
    need.physical = physicalMemoryBytes();
    need.budget = memoryBudgetBytes();
    // Sizes come from file headers (up to 2^32 each): the product is capped rather than wrapped.
    const std::uint64_t pixels = width && height > UINT64_MAX / width ? UINT64_MAX : width * height;
    const std::uint64_t perPixel = imageBytesPerPixel + kWorkBytesPerPixel;
    // Capped a second time, since a pixel count that fits may still overflow once multiplied by
    // the bytes per pixel.
    need.needed = pixels > UINT64_MAX / perPixel ? UINT64_MAX : pixels * perPixel;
    // An unknown figure refuses nothing.
    if (need.physical == 0)
        need.budget = UINT64_MAX;
    return need;
}

// Keeps the earlier override, so nested scopes unwind in reverse order.
ScopedPhysicalMemory::ScopedPhysicalMemory(std::uint64_t bytes) : previous_(testPhysicalBytes)
{
    testPhysicalBytes = bytes;
}

ScopedPhysicalMemory::~ScopedPhysicalMemory()
{
    testPhysicalBytes = previous_;
}

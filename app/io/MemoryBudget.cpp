/*
 * Estimates the bytes one image, or all images of a document, will need and sets them beside four
 * fifths of physical memory. Both estimates multiply and add with capped arithmetic, then pass
 * through needOf, which fills in the machine's figures; the caller decides by MemoryNeed::fits().
 * The physical figure is asked of the system on each call unless a ScopedPhysicalMemory has put
 * its own into the unsynchronised testPhysicalBytes.
 */
#include "io/MemoryBudget.h"

#include <algorithm>

#include <unistd.h>

namespace {

std::uint64_t testPhysicalBytes = 0; // 0: the machine's own figure

std::uint64_t machinePhysicalBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageBytes > 0 ? std::uint64_t(pages) * std::uint64_t(pageBytes) : 0;
}

} // namespace

std::uint64_t physicalMemoryBytes()
{
    return testPhysicalBytes ? testPhysicalBytes : machinePhysicalBytes();
}

std::uint64_t memoryBudgetBytes()
{
    // Dividing first keeps the product from overflowing; the result rounds down by a few bytes.
    return physicalMemoryBytes() / 5 * 4;
}

namespace {

// Sizes come from file headers (up to 2^32 each): products and sums are capped rather than
// wrapped.
std::uint64_t cappedProduct(std::uint64_t a, std::uint64_t b)
{
    // Testing a first avoids dividing by zero.
    return a && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

std::uint64_t cappedSum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

MemoryNeed needOf(std::uint64_t bytes)
{
    MemoryNeed need;
    need.physical = physicalMemoryBytes();
    need.budget = memoryBudgetBytes();
    need.needed = bytes;
    // An unknown figure refuses nothing.
    if (need.physical == 0)
        need.budget = UINT64_MAX;
    return need;
}

} // namespace

MemoryNeed memoryNeedOf(std::uint64_t width, std::uint64_t height, std::uint64_t imageBytesPerPixel)
{
    // At 1000 x 1000 and 8 bytes a pixel: 1,000,000 x (8 + 64) = 72,000,000 bytes.
    return needOf(cappedProduct(cappedProduct(width, height), imageBytesPerPixel + kWorkBytesPerPixel));
}

MemoryNeed memoryNeedOfImages(const std::vector<ImageClaim>& images)
{
    std::uint64_t bytes = 0;
    std::uint64_t largest = 0;
    for (const ImageClaim& image : images) {
        const std::uint64_t pixels = cappedProduct(image.width, image.height);
        bytes = cappedSum(bytes, cappedProduct(pixels, image.bytesPerPixel));
        largest = std::max(largest, pixels);
    }
    return needOf(cappedSum(bytes, cappedProduct(largest, kWorkBytesPerPixel)));
}

ScopedPhysicalMemory::ScopedPhysicalMemory(std::uint64_t bytes) : previous_(testPhysicalBytes)
{
    testPhysicalBytes = bytes;
}

ScopedPhysicalMemory::~ScopedPhysicalMemory()
{
    // Nested scopes must end in reverse order, or an older figure comes back.
    testPhysicalBytes = previous_;
}

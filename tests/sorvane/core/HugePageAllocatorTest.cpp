#include "core/HugePages.h"
#include "watershed/SeedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace sorvane {
namespace {

bool onHugePageBoundary(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kHugePageBytes == 0;
}

// The VmFlags line of the mapping of /proc/self/smaps that holds p; empty when none does.
std::string vmFlagsOf(const void* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

bool transparentHugePagesOffered()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

// A vector grown by doubling through the threshold: every step keeps what the last one held,
// and the blocks from a huge page up start on one.
TEST(HugePageAllocator, GrowthThroughTheThresholdKeepsContentsAndAlignsLargeBlocks)
{
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> v;
    const std::size_t elements = 3 * kHugePageBytes / sizeof(std::uint32_t);
    std::size_t largeBlocks = 0;
    const std::uint32_t* block = nullptr;
    for (std::uint32_t i = 0; i < elements; ++i) {
        v.push_back(i * 2654435761u);
        if (v.data() == block)
            continue;
        block = v.data();
        if (v.capacity() * sizeof(std::uint32_t) >= kHugePageBytes) {
            EXPECT_TRUE(onHugePageBoundary(block)) << "capacity " << v.capacity();
            ++largeBlocks;
        }
    }
    EXPECT_GE(largeBlocks, 2u);
    for (std::uint32_t i = 0; i < elements; ++i)
        ASSERT_EQ(v[i], i * 2654435761u) << "element " << i;
    v.shrink_to_fit();   // a block of the exact size, still above the threshold
    EXPECT_TRUE(onHugePageBoundary(v.data()));
    EXPECT_EQ(v[elements - 1], static_cast<std::uint32_t>(elements - 1) * 2654435761u);
}

// The lists the engine sizes unset (seed lists, the histograms' keys and bins) use it too.
TEST(HugePageAllocator, ListsSizedUnsetAreAdvisedOntoHugePages)
{
    if (!transparentHugePagesOffered())
        GTEST_SKIP() << "this system offers no transparent huge pages";
    SeedList<std::uint64_t> seeds;
    seeds.resize(2 * kHugePageBytes / sizeof(std::uint64_t));
    ASSERT_TRUE(onHugePageBoundary(seeds.data()));
    const std::string flags = vmFlagsOf(seeds.data());
    ASSERT_FALSE(flags.empty()) << "no mapping holds the list";
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    std::iota(seeds.begin(), seeds.end(), std::uint64_t{7});
    EXPECT_EQ(seeds.back(), seeds.size() + 6);
}

TEST(HugePageAllocator, SmallBlocksComeFromThePlainAllocator)
{
    HugePageAllocator<double> allocator;
    const std::size_t below = kHugePageBytes / sizeof(double) - 1;
    double* small = allocator.allocate(below);
    small[0] = 1.0;
    small[below - 1] = 2.0;
    allocator.deallocate(small, below);   // ASan checks the matching delete
    double* large = allocator.allocate(below + 1);
    EXPECT_TRUE(onHugePageBoundary(large));
    large[below] = 3.0;
    allocator.deallocate(large, below + 1);
}

} // namespace
} // namespace sorvane

/*
 * Replaces the program's global new and delete with versions over malloc and free that can fail
 * one chosen allocation. Each operator new goes through allocate, which first asks failHere
 * whether to return null; the throwing forms turn that null into std::bad_alloc. Arming resets the
 * shared counter and settings, and the counter and failure flag stay readable after disarming.
 */
#include "FailingAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace sorvane::testing {
namespace {

std::atomic<bool> gArmed{false};
std::atomic<bool> gFailed{false};
std::atomic<long> gCount{0};
// An index from 0; -1 matches no count, so allocations are counted and none fails.
long gFailAt = -1;
bool gArmingThreadOnly = false;
std::thread::id gArmingThread;

// True when this allocation is the one to fail.
bool failHere()
{
    if (!gArmed.load(std::memory_order_acquire))
        return false;
    if (gArmingThreadOnly && std::this_thread::get_id() != gArmingThread)
        return false;
    // The atomic increment gives each counted allocation its own index, so only one can match
    // gFailAt.
    const long index = gCount.fetch_add(1);
    if (index != gFailAt)
        return false;
    gFailed = true;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    if (failHere())
        return nullptr;
    // malloc(0) may return null, which allocateOrThrow would take for a failure.
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* p = allocate(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

void armAllocationFailure(long n, AllocationThreads threads)
{
    gArmed = false;
    gCount = 0;
    gFailed = false;
    gFailAt = n;
    gArmingThreadOnly = threads == AllocationThreads::ArmingThread;
    gArmingThread = std::this_thread::get_id();
    // Set last: the release store pairs with failHere's acquire load, so a thread that sees it
    // also sees the settings above.
    gArmed.store(true, std::memory_order_release);
}

long disarmAllocationFailure()
{
    gArmed = false;
    return gCount.load();
}

bool allocationFailed() { return gFailed.load(); }

long allocationsSoFar() { return gCount.load(); }

} // namespace sorvane::testing

using sorvane::testing::allocate;
using sorvane::testing::allocateOrThrow;

void* operator new(std::size_t n) { return allocateOrThrow(n, 0); }
void* operator new[](std::size_t n) { return allocateOrThrow(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
// free takes memory from both malloc and aligned_alloc, so the deletes ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

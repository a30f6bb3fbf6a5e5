// The replaced allocation functions. Every form is replaced: a sanitizer runtime brings its
// own array and nothrow forms, which would not forward to the scalar ones.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<bool> gFailed{false};
std::atomic<long> gCount{0};
long gFailAt = -1;
bool gArmingThreadOnly = false;
std::thread::id gArmingThread;

// True when this allocation is the armed one. Counts only while armed.
bool failsNow()
{
    if (!gArmed.load(std::memory_order_acquire))
        return false;
    if (gArmingThreadOnly && std::this_thread::get_id() != gArmingThread)
        return false;
    if (gCount.fetch_add(1) != gFailAt)
        return false;
    gFailed = true;
    return true;
}

// The standard loop: ask the new-handler until the allocation succeeds or there is none.
// The armed failure goes the same way a real one would.
template <class Allocate>
void* allocateOrThrow(Allocate allocate)
{
    bool fail = failsNow();
    for (;;) {
        if (void* p = fail ? nullptr : allocate())
            return p;
        fail = false;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace sorvane::testing {

void armAllocationFailure(long n, AllocationThreads threads)
{
    gArmed = false;
    gCount = 0;
    gFailed = false;
    gFailAt = n;
    gArmingThreadOnly = threads == AllocationThreads::ArmingThread;
    gArmingThread = std::this_thread::get_id();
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

namespace {

void* plain(std::size_t size)
{
    return allocateOrThrow([size] { return std::malloc(size ? size : 1); });
}

void* aligned(std::size_t size, std::align_val_t align)
{
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    return allocateOrThrow([rounded, a] { return std::aligned_alloc(a, rounded); });
}

template <class F>
void* orNull(F allocate) noexcept
{
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return plain(size); }
void* operator new[](std::size_t size) { return plain(size); }
void* operator new(std::size_t size, std::align_val_t a) { return aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return aligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return orNull([&] { return plain(size); }); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return orNull([&] { return plain(size); }); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull([&] { return aligned(size, a); });
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull([&] { return aligned(size, a); });
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

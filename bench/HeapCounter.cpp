// The replaced global allocation functions. Only the scalar forms are replaced: the array
// and nothrow forms of the standard library forward to them.
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void counted(void* p)
{
    const std::size_t now = gLive.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void released(void* p)
{
    if (p) {
        gLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}

// The standard loop: ask the new-handler (the engine installs one per facade call) until
// the allocation succeeds or there is no handler left.
template <class Allocate>
void* allocateOrThrow(Allocate allocate)
{
    for (;;) {
        if (void* p = allocate()) {
            counted(p);
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace benchheap {

std::size_t liveBytes()
{
    return gLive.load(std::memory_order_relaxed);
}

std::size_t peakBytes()
{
    return gPeak.load(std::memory_order_relaxed);
}

void resetPeak()
{
    gPeak.store(gLive.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace benchheap

void* operator new(std::size_t size)
{
    return allocateOrThrow([size] { return std::malloc(size ? size : 1); });
}

void* operator new(std::size_t size, std::align_val_t align)
{
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    return allocateOrThrow([rounded, a] { return std::aligned_alloc(a, rounded); });
}

void operator delete(void* p) noexcept
{
    released(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    released(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    released(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    released(p);
}

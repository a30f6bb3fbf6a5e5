// The replaced global allocation functions. Only the scalar forms are replaced: the array
// and nothrow forms of the standard library forward to them.
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void addLive(std::size_t bytes)
{
    const std::size_t now = gLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void counted(void* p)
{
    addLive(malloc_usable_size(p));
}

// The bytes each over-aligned block asked for. Such a block may sit in a mapping one
// alignment longer (a huge-page-aligned one 2 MB longer) whose tail is never touched, so its
// usable size would count memory the program never uses. The table's own storage comes from
// malloc, not from the counted operator new.
template <class T> struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <class U> MallocAllocator(const MallocAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (void* p = std::malloc(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U> bool operator==(const MallocAllocator<U>&) const noexcept { return true; }
};

class AlignedSizes {
public:
    void add(void* p, std::size_t bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        sizes_[p] = bytes;
    }
    // The bytes p asked for, forgotten; 0 for a block the table does not know.
    std::size_t take(void* p)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = sizes_.find(p);
        if (it == sizes_.end())
            return 0;
        const std::size_t bytes = it->second;
        sizes_.erase(it);
        return bytes;
    }

private:
    std::mutex mutex_;
    std::unordered_map<void*, std::size_t, std::hash<void*>, std::equal_to<void*>,
                       MallocAllocator<std::pair<void* const, std::size_t>>>
        sizes_;
};

AlignedSizes& alignedSizes()
{
    static AlignedSizes* sizes = new (std::malloc(sizeof(AlignedSizes))) AlignedSizes;   // never destroyed
    return *sizes;
}

void released(void* p)
{
    if (p) {
        gLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}

void releasedAligned(void* p)
{
    if (p) {
        gLive.fetch_sub(alignedSizes().take(p), std::memory_order_relaxed);
        std::free(p);
    }
}

// The standard loop: ask the new-handler (the engine installs one per facade call) until
// the allocation succeeds or there is no handler left.
template <class Allocate, class Count>
void* allocateOrThrow(Allocate allocate, Count count)
{
    for (;;) {
        if (void* p = allocate()) {
            count(p);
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
    return allocateOrThrow([size] { return std::malloc(size ? size : 1); }, counted);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t bytes = size ? size : 1;
    return allocateOrThrow(
        [bytes, a]() -> void* {
            void* p = nullptr;
            return posix_memalign(&p, a, bytes) == 0 ? p : nullptr;
        },
        [bytes](void* p) {
            alignedSizes().add(p, bytes);
            addLive(bytes);
        });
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
    releasedAligned(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    releasedAligned(p);
}

#pragma once
// Advice to the kernel that a large block about to be written for the first time should be
// backed by huge pages.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sorvane {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// Asks for transparent huge pages over the whole 2 MB pages inside data .. data + bytes,
/// before the block is first touched: a fresh block above the allocator's mapping threshold
/// is faulted in page by page, and in a virtual machine each 4 KB fault costs about as much
/// as clearing the page; a 2 MB page takes one fault. A block that holds no whole huge page
/// is left alone. Only advice: where the system has no such pages, or refuses, nothing changes
/// (the block's contents are never affected). Any thread.
inline void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = kHugePageBytes;
    if (data == nullptr || bytes < kHugePage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);   // a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

/// std::allocator, but a block of a huge page or more starts on a huge page and is advised
/// onto huge pages (adviseHugePages) before anyone touches it, so all of it but a tail under
/// 2 MB takes one fault a huge page. For vectors that grow by doubling or are sized from a
/// count: each step of a large one's growth is a fresh block, and in 4 KB pages its first
/// touch costs more than the work that fills it. An unaligned block of a few MB would hold
/// one whole huge page or none.
template <class T> struct HugePageAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = HugePageAllocator<U>;
    };
    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (!onHugePages(n))
            return std::allocator<T>::allocate(n);
        if (n > std::allocator_traits<std::allocator<T>>::max_size(*this))
            throw std::bad_array_new_length();
        void* p = ::operator new(n * sizeof(T), std::align_val_t{kHugePageBytes});
        adviseHugePages(p, n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (onHugePages(n))
            ::operator delete(p, std::align_val_t{kHugePageBytes});
        else
            std::allocator<T>::deallocate(p, n);
    }

private:
    static bool onHugePages(std::size_t n) { return n >= kHugePageBytes / sizeof(T); }
};

/// Empties v and gives it fresh storage for n elements, advised onto huge pages before
/// anything touches it (by its allocator, a HugePageAllocator or one derived from it); the
/// old storage is released first, so the peak holds one block.
template <class T, class A> void reserveOnHugePages(std::vector<T, A>& v, std::size_t n)
{
    static_assert(std::is_base_of_v<HugePageAllocator<T>, A>, "the allocator advises its blocks");
    std::vector<T, A>().swap(v);
    v.reserve(n);
}

/// Replaces v by n copies of value in fresh storage advised onto huge pages before the fill
/// touches it (reserveOnHugePages).
template <class T, class A> void refillOnHugePages(std::vector<T, A>& v, std::size_t n, const T& value)
{
    reserveOnHugePages(v, n);
    v.resize(n, value);
}

} // namespace sorvane

#pragma once
// Advice to the kernel that a large block about to be written for the first time should be
// backed by huge pages.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sorvane {

/// Asks for transparent huge pages over the whole 2 MB pages inside data .. data + bytes,
/// before the block is first touched: a fresh block above the allocator's mapping threshold
/// is faulted in page by page, and in a virtual machine each 4 KB fault costs about as much
/// as clearing the page; a 2 MB page takes one fault. Blocks smaller than two huge pages are
/// left alone. Only advice: where the system has no such pages, or refuses, nothing changes
/// (the block's contents are never affected). Any thread.
inline void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 2 * kHugePage)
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

/// Empties v and gives it fresh storage for n elements, advised onto huge pages before
/// anything touches it; the old storage is released first, so the peak holds one block.
template <class T, class A> void reserveOnHugePages(std::vector<T, A>& v, std::size_t n)
{
    std::vector<T, A>().swap(v);
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

/// Replaces v by n copies of value in fresh storage advised onto huge pages before the fill
/// touches it (reserveOnHugePages).
template <class T, class A> void refillOnHugePages(std::vector<T, A>& v, std::size_t n, const T& value)
{
    reserveOnHugePages(v, n);
    v.resize(n, value);
}

} // namespace sorvane

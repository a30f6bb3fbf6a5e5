#pragma once
// A list of seeds whose elements are left unset when it is sized. A pixel graph's seeds are
// tens of millions, each written once by its placing pass on the pool; a zero fill first
// would be a serial pass over fresh pages (about 190 MB at 48 MP) before the placing starts.
// Their blocks are advised onto huge pages, as such lists are large and fresh.

#include "core/HugePages.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorvane {

template <class T> struct UnsetOnResize : HugePageAllocator<T> {
    template <class U> struct rebind {
        using other = UnsetOnResize<U>;
    };
    UnsetOnResize() = default;
    template <class U> UnsetOnResize(const UnsetOnResize<U>&) noexcept {}

    /// Default-initialises (for a node number: leaves it unset) instead of value-initialising.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// For records with default member initialisers that a parallel pass writes whole after the
/// resize: a resize leaves the storage as allocated, not even the initialisers run, so the
/// first touch of fresh pages is the writers'. Only for records any bit pattern may hold
/// until they are written (trivially copyable and destructible).
template <class T> struct UntouchedOnResize : HugePageAllocator<T> {
    template <class U> struct rebind {
        using other = UntouchedOnResize<U>;
    };
    UntouchedOnResize() = default;
    template <class U> UntouchedOnResize(const UntouchedOnResize<U>&) noexcept {}

    template <class U> void construct(U*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>,
                      "only plain records may be left untouched");
    }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class Node> using SeedList = std::vector<Node, UnsetOnResize<Node>>;

} // namespace sorvane

#pragma once
// A list of seeds whose elements are left unset when it is sized. A pixel graph's seeds are
// tens of millions, each written once by its placing pass on the pool; a zero fill first
// would be a serial pass over fresh pages (about 190 MB at 48 MP) before the placing starts.

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace sorvane {

template <class T> struct UnsetOnResize : std::allocator<T> {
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

template <class Node> using SeedList = std::vector<Node, UnsetOnResize<Node>>;

} // namespace sorvane

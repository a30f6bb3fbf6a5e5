#pragma once
// The registry of live engine objects. A handle the client passes is looked up here before
// any of its words is read, so a stale or foreign pointer is refused without touching
// freed memory.

namespace sorvane {

enum class HandleKind { Library, Session, Image };

class LiveHandles {
public:
    /// Registers the address the client holds for a live object of the given kind.
    static void add(const void* handle, HandleKind kind);
    static void remove(const void* handle);
    /// True when handle is the address of a live object of this kind.
    static bool isLive(const void* handle, HandleKind kind);
};

} // namespace sorvane

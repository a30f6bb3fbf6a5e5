#include "core/LiveHandles.h"

#include <mutex>
#include <unordered_map>

namespace sorvane {
namespace {

// Facade calls take no lock of their own, but two libraries may live on two client
// threads, so the shared registry keeps one.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, HandleKind> live;
};

Registry& registry()
{
    static Registry* r = new Registry;   // never destroyed: objects may end after static destruction
    return *r;
}

// Made before main: handle checks run outside the frame that turns exceptions into codes,
// so the first check of a process must not be the one that allocates the registry.
[[maybe_unused]] const Registry& gMadeAtStart = registry();

} // namespace

void LiveHandles::add(const void* handle, HandleKind kind)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live[handle] = kind;
}

void LiveHandles::remove(const void* handle)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(handle);
}

bool LiveHandles::isLive(const void* handle, HandleKind kind)
{
    if (handle == nullptr)
        return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.live.find(handle);
    return it != r.live.end() && it->second == kind;
}

} // namespace sorvane

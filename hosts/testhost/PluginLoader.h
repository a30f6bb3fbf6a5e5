#pragma once
// The plug-in as the host loads and calls it. No Qt.

#include "HostInterface.h"

#include <cstdint>
#include <string>

namespace testhost {

/// Whether the caller runs on the process's main thread.
bool onMainThread();

/// Loads the plug-in library once with dlopen and never closes it: the plug-in's toolkit
/// and engine leave process-wide state behind that an unload would cut away, and a host
/// keeps its plug-ins loaded. PluginMain is found with dlsym and called on the main thread
/// only, with one data slot (intptr_t) kept between the calls as the host keeps it.
class PluginLoader {
public:
    /// False, with error() set, when the library or its PluginMain cannot be found.
    bool load(const std::string& path);
    bool loaded() const { return main_ != nullptr; }
    const std::string& error() const { return error_; }

    /// PluginMain(selector, record, &slot, &result) with result 0 going in; answers result.
    /// Refused with -50, nothing called, before load() or off the main thread.
    std::int16_t call(std::int16_t selector, void* record);
    int calls() const { return calls_; }

    std::intptr_t slot() const { return slot_; }
    /// Stands in for a host that kept a pointer from an earlier load.
    void setSlot(std::intptr_t value) { slot_ = value; }

private:
    void* library_ = nullptr;
    PluginMainProc main_ = nullptr;
    std::intptr_t slot_ = 0;
    int calls_ = 0;
    std::string error_;
};

} // namespace testhost

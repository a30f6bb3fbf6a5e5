#pragma once
// The plug-in's entry: the guarded dispatch that keeps the plug-in object in the host's data
// slot between the calls of an invocation and turns every exception into a host result.

#include "HostInterface.h"
#include "Plugin.h"

#include <cstdint>
#include <functional>

namespace hostplugin {

/// The inner routine of PluginMain (without the log's life and the crash note).
void PluginMainGuarded(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result);

/// Logs "AllocatePlugin" and makes the filter (or what the factory below makes); null when
/// the factory gives none.
Plugin* AllocatePlugin();

/// Zeroes the record's in, out and mask rectangles and, with a big-document record, the
/// 32-bit ones too. Nothing without a record.
void clearHostRects(FilterRecord* record);

namespace fortesting {
/// Makes AllocatePlugin return what `factory` makes; an empty function gives back the filter.
void setPluginFactory(std::function<Plugin*()> factory);
/// Stands for a fresh load of the library: nothing allocated yet.
void markFreshlyLoaded();
/// Whether the process has allocated no plug-in object since the (fresh) load.
bool unloaded();
} // namespace fortesting

} // namespace hostplugin

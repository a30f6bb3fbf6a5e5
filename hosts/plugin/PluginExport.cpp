// The plug-in library's own translation unit: the entry point comes whole from the entry
// library (linked in as a whole archive); this file keeps the target's source list non-empty.
#include "HostInterface.h"

static_assert(sizeof(PluginMainProc) == sizeof(void*));

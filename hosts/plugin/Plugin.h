#pragma once

#include "HostInterface.h"

#include <cstdint>

namespace hostplugin {

/// The object a filter invocation keeps in the host's data slot from its first call to
/// Finish (About makes and drops one within its call). `Message` dispatches one selector and
/// answers whether the object is done and may go.
class Plugin {
public:
    /// Shows nothing here; answers done.
    virtual bool About(AboutRecord* record);
    virtual ~Plugin() = default;
    virtual bool Message(std::int16_t selector, void* record) = 0;
    /// The result the host learns at the start of the next call; plain plug-ins keep none.
    virtual std::int16_t GetError() const { return 0; }
};

/// A filter plug-in; the level the host's filter category hangs on.
class FilterPlugin : public Plugin {};

} // namespace hostplugin

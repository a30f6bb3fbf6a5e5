#pragma once
// The host's property procs (only the document title, '8BIM' 'titl' 0) and handle procs,
// with every handle made, locked and disposed of counted. No Qt. One FakeTitle at a time.

#include "HostInterface.h"

#include <optional>
#include <string>

namespace testhost {

class FakeTitle {
public:
    FakeTitle();
    ~FakeTitle();
    FakeTitle(const FakeTitle&) = delete;
    FakeTitle& operator=(const FakeTitle&) = delete;

    PropertyProcs* propertyProcs() { return &properties_; }
    HandleProcs* handleProcs() { return &handles_; }

    /// The title handed out in a new handle; none: the property is refused (-1).
    std::optional<std::string> title = std::string("Layer 1");
    /// Answer 0 without a handle.
    bool nullHandle = false;

    int made = 0;
    int locked = 0;
    int disposed = 0;
    int movedHigh = 0;     ///< locks asking to move the handle high
    int otherRequests = 0; ///< properties other than the title, or unknown handles
    int live() const { return made - disposed; }

private:
    static FakeTitle*& current();
    static std::int16_t getProperty(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                                    intptr_t* simple, HostHandle* complex);
    static std::int32_t getSize(HostHandle handle);
    static char* lock(HostHandle handle, std::uint8_t moveHigh);
    static void dispose(HostHandle handle);

    PropertyProcs properties_;
    HandleProcs handles_;
};

} // namespace testhost

/*
 * Answers title requests with newly allocated handles and counts what becomes of them. The static
 * procs find their object through current(), so they need a live FakeTitle. The caller owns each
 * handle from getProperty() until it passes it to dispose().
 */
#include "FakeTitle.h"

#include <vector>

// The host's handle: the bytes of one property.
struct HostHandleRecord {
    std::vector<char> bytes;
};

namespace testhost {

FakeTitle*& FakeTitle::current()
{
    static FakeTitle* title = nullptr;
    return title;
}

FakeTitle::FakeTitle()
    : properties_{&FakeTitle::getProperty},
      handles_{&FakeTitle::getSize, &FakeTitle::lock, &FakeTitle::dispose}
{
    current() = this;
}

FakeTitle::~FakeTitle()
{
    current() = nullptr;
}

std::int16_t FakeTitle::getProperty(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                                    intptr_t* /*simple*/, HostHandle* complex)
{
    FakeTitle* self = current();
    if (signature != kHostPropertySignature || key != kHostPropertyTitle || index != 0 || !complex) {
        ++self->otherRequests;
        return -1;
    }
    // Tested before the title, so this success without a handle wins even when no title is set.
    if (self->nullHandle) {
        *complex = nullptr;
        return 0;
    }
    // A missing title is refused without counting as another request.
    if (!self->title)
        return -1;
    *complex = new HostHandleRecord{std::vector<char>(self->title->begin(), self->title->end())};
    ++self->made;
    return 0;
}

std::int32_t FakeTitle::getSize(HostHandle handle)
{
    // A null handle has size 0 and, unlike in lock() and dispose(), is not counted.
    return handle ? static_cast<std::int32_t>(handle->bytes.size()) : 0;
}

char* FakeTitle::lock(HostHandle handle, std::uint8_t moveHigh)
{
    FakeTitle* self = current();
    if (!handle) {
        ++self->otherRequests;
        return nullptr;
    }
    ++self->locked;
    self->movedHigh += moveHigh != 0;
    // Points into the handle's own bytes, so it is dead after dispose(). No terminator is stored;
    // the length comes from getSize().
    return handle->bytes.data();
}

void FakeTitle::dispose(HostHandle handle)
{
    FakeTitle* self = current();
    if (!handle) {
        ++self->otherRequests;
        return;
    }
    ++self->disposed;
    delete handle;
}

} // namespace testhost

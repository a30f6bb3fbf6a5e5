/*
 * Wraps pixel memory, borrowed or allocated here, in an image record and ties it to a library. A
 * record given a library enters that library's image set and LiveHandles during construction and
 * leaves both in its destructor. Copies and byte-view records have no library and never free the
 * pixels they point to.
 */
#include "session/SvInImage.h"

#include "core/EngineErrors.h"
#include "core/LiveHandles.h"
#include "session/SvLibrary.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>

SvInImage::SvInImage(const SvImage& record, SvLibrary* library) : SvImage(record), library_(library)
{
    registerWithLibrary();
}

SvInImage::SvInImage(SvLibrary* library, int width, int height) : SvImage{}, library_(library)
{
    const std::int64_t rowBytes = statusRowBytes(width);
    // Width needs its own test: -1 rounds to 0 row bytes, not to a negative count.
    if (rowBytes < 0 || height < 0 || width < 0)
        throw sorvane::SizeLimitExceeded("status image size out of range");
    const std::uint64_t bytes = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height)
                                + (kStatusAlignment - 1);
    if (bytes > PTRDIFF_MAX)
        throw sorvane::SizeLimitExceeded("status image too large");
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[static_cast<std::size_t>(bytes)]);
    const auto address = reinterpret_cast<std::uintptr_t>(block.get());
    // Bytes to the next multiple of 4: an address with remainder 1 skips 3, an aligned one skips
    // 0. The spare bytes added above cover the largest skip.
    const std::size_t skip = (kStatusAlignment - address % kStatusAlignment) % kStatusAlignment;

    this->width = width;
    this->height = height;
    this->rowBytes = static_cast<std::int32_t>(rowBytes);
    pixelType = 0;
    data = block.get() + skip;
    registerWithLibrary();   // last: a failure here leaves nothing registered
    adoptBuffer(block.release(), kStatusAlignment);
}

SvInImage::SvInImage(const SvInImage& other)
    : SvImage(other), SvSigned(other), library_(nullptr), buffer_(other.buffer_), alignment_(other.alignment_)
{
}

// Frees through buffer_, the start of the block, since data may lie up to 3 bytes into it.
SvInImage::~SvInImage()
{
    if (library_ != nullptr) {
        sorvane::LiveHandles::remove(static_cast<SvImage*>(this));
        library_->images.erase(this);
    }
    if (owner_)
        delete[] buffer_;
}

SvInImage SvInImage::fromByteView(const blitz::Array<std::uint8_t, 2>& view)
{
    if (view.extent(1) > 1 && view.stride(1) != 1)
        throw sorvane::InvalidArrayError("Array columns are not contiguous");
    if (view.stride(0) > INT32_MAX || view.stride(0) < INT32_MIN)
        throw sorvane::InvalidArrayError("Row stride does not fit a record");
    return SvInImage(SvImage{view.extent(1), view.extent(0), static_cast<std::int32_t>(view.stride(0)), 0,
                             const_cast<std::uint8_t*>(view.data())},
                     nullptr);
}

std::int64_t SvInImage::statusRowBytes(int width)
{
    // Width 5 gives 8 / 4 * 4 = 8, and width 8 stays 8. The 64-bit sum cannot overflow for widths
    // near INT_MAX.
    const std::int64_t rounded = (std::int64_t(width) + kStatusAlignment - 1) / kStatusAlignment * kStatusAlignment;
    return rounded > INT32_MAX ? -1 : rounded;
}

void SvInImage::adoptBuffer(std::uint8_t* buffer, int alignment)
{
    buffer_ = buffer;
    owner_ = true;
    alignment_ = alignment;
}

void SvInImage::registerWithLibrary()
{
    if (library_ == nullptr)
        return;
    // If LiveHandles refuses the handle, the insertion is undone, because a throwing constructor
    // never runs the destructor that would erase it.
    library_->images.insert(this);
    try {
        sorvane::LiveHandles::add(static_cast<SvImage*>(this), sorvane::HandleKind::Image);
    } catch (...) {
        library_->images.erase(this);
        throw;
    }
}

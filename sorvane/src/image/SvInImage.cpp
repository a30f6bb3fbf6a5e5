/*
 * Ties a record's lifetime to its library's image set and the live-handle registry: construction
 * enters it in both and the destructor takes it out, while a record without a library touches
 * neither.
 */
#include "image/SvInImage.h"

#include "core/LiveHandles.h"
#include "core/SvLibrary.h"

SvInImage::SvInImage(const SvImage& record, SvLibrary* library) : SvImage(record), library_(library)
{
    registerWithLibrary();
}

SvInImage::~SvInImage()
{
    if (library_ != nullptr) {
        sorvane::LiveHandles::remove(static_cast<SvImage*>(this));
        library_->images.erase(this);
    }
    if (owner_)
        delete[] buffer_;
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
    library_->images.insert(this);
    try {
        sorvane::LiveHandles::add(static_cast<SvImage*>(this), sorvane::HandleKind::Image);
    } catch (...) {
        // No destructor runs after a throwing constructor, so the set would keep a dangling
        // pointer.
        library_->images.erase(this);
        throw;
    }
}

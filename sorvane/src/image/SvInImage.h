#pragma once
#include "core/SvSigned.h"

#include <Sorvane.h>

#include <cstdint>

struct SvLibrary;

/// The engine side of an SvImage handle: a record of a pixel buffer, owning the buffer when
/// the engine allocated it. Built with a library, it registers with it and with the
/// live-handle registry; records the engine keeps for itself have no library.
class SvInImage : public SvImage, public SvSigned {
public:
    /// A record of memory the engine did not allocate.
    SvInImage(const SvImage& record, SvLibrary* library);
    virtual ~SvInImage();
    SvInImage(const SvInImage&) = delete;
    SvInImage& operator=(const SvInImage&) = delete;

    SvLibrary* library() const { return library_; }
    bool owner() const { return owner_; }
    int alignment() const { return alignment_; }

protected:
    /// Hands the record a block it owns from now on; data points into it.
    void adoptBuffer(std::uint8_t* buffer, int alignment);

private:
    void registerWithLibrary();

    bool owner_ = false;
    SvLibrary* library_;
    std::uint8_t* buffer_ = nullptr;
    int alignment_ = 0;
};

#pragma once
#include "core/SvSigned.h"

#include <Sorvane.h>

#include <blitz/array.h>

#include <cstdint>

struct SvLibrary;

/// The engine side of an SvImage handle: a record of a pixel buffer, owning the buffer when
/// the engine allocated it. Built with a library, it registers with it and with the
/// live-handle registry; records the engine keeps for itself have no library.
class SvInImage : public SvImage, public SvSigned {
public:
    /// Status images have rows and data on multiples of this many bytes.
    static constexpr int kStatusAlignment = 4;

    /// A record of memory the engine did not allocate; registers when library is given.
    SvInImage(const SvImage& record, SvLibrary* library);
    /// An engine-owned status image of width × height pixels, registered with library.
    /// Row bytes are the width rounded up to kStatusAlignment; the pixels are not set.
    SvInImage(SvLibrary* library, int width, int height);
    /// The same pixels, never owned, and never registered: only engine-made images belong
    /// to a library, so SvFinish frees nothing twice.
    SvInImage(const SvInImage& other);
    SvInImage& operator=(const SvInImage&) = delete;
    virtual ~SvInImage();

    /// A record of a byte view's elements (pixel type 0), without copying them.
    static SvInImage fromByteView(const blitz::Array<std::uint8_t, 2>& view);

    /// Row bytes of an engine-owned status image of this width, or -1 when they do not fit.
    static std::int64_t statusRowBytes(int width);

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

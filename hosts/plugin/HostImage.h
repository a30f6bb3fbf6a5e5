#pragma once
// Owned pixels of one of the plug-in's images: packed rows of blue, green, red, alpha. The
// pixels are not cleared when allocated, since every image is filled whole from the host
// right away (a cleared 12 MP layer costs a pass over memory of its own).

#include "model/RgbaView.h"

#include <cstddef>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace hostplugin {

/// Storage of a large image on huge pages where the system offers them: a 12 MP layer
/// touched for the first time otherwise costs more in page faults than in copying.
struct ImageStorage {
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    static void* allocate(std::size_t bytes)
    {
        if (bytes < 4 * kHugePage)
            return ::operator new(bytes);
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = ::operator new(rounded, std::align_val_t{kHugePage});
        madvise(p, rounded, MADV_HUGEPAGE); // advice only: a refusal leaves ordinary pages
        return p;
    }
    static void release(void* p, std::size_t bytes)
    {
        if (bytes < 4 * kHugePage)
            ::operator delete(p);
        else
            ::operator delete(p, std::align_val_t{kHugePage});
    }
};

template <class Channel>
class HostImage {
public:
    /// New storage of width × height pixels, contents undefined; throws std::bad_alloc.
    void allocate(int width, int height)
    {
        release();
        const std::size_t bytes =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 * sizeof(Channel);
        pixels_.reset(static_cast<Channel*>(ImageStorage::allocate(bytes)));
        pixels_.get_deleter().bytes = bytes;
        width_ = width;
        height_ = height;
    }
    void release()
    {
        pixels_.reset();
        width_ = height_ = 0;
    }
    /// Empty until allocated.
    RgbaView<Channel> view() const
    {
        if (!pixels_)
            return {};
        return {width_, height_, pixels_.get(),
                static_cast<std::ptrdiff_t>(width_) * RgbaView<Channel>::kPixelBytes};
    }

private:
    struct Release {
        std::size_t bytes = 0;
        void operator()(Channel* p) const { ImageStorage::release(p, bytes); }
    };
    std::unique_ptr<Channel, Release> pixels_;
    int width_ = 0;
    int height_ = 0;
};

using HostImage8 = HostImage<std::uint8_t>;
using HostImage16 = HostImage<std::uint16_t>;

} // namespace hostplugin

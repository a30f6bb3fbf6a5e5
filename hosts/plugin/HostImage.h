#pragma once
// Owned pixels of one of the plug-in's images: packed rows of blue, green, red, alpha. The
// pixels are not cleared when allocated, since every image is filled whole from the host
// right away (a cleared 12 MP layer costs a pass over memory of its own).

#include "model/RgbaView.h"

#include <cstddef>
#include <memory>

namespace hostplugin {

template <class Channel>
class HostImage {
public:
    /// New storage of width × height pixels, contents undefined; throws std::bad_alloc.
    void allocate(int width, int height)
    {
        pixels_.reset();
        width_ = height_ = 0;
        pixels_.reset(new Channel[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4]);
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
    std::unique_ptr<Channel[]> pixels_;
    int width_ = 0;
    int height_ = 0;
};

using HostImage8 = HostImage<std::uint8_t>;
using HostImage16 = HostImage<std::uint16_t>;

} // namespace hostplugin

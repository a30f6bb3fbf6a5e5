#pragma once
// Owned pixels of one of the plug-in's images: packed rows of blue, green, red, alpha. The
// pixels are not cleared when allocated, since every image is filled whole from the host
// right away (a cleared 12 MP layer costs a pass over memory of its own).

#include "io/RgbaView.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/mman.h>

namespace hostplugin {

/// Asks for huge pages under the whole 2 MB pages of a large image's storage: a 12 MP layer
/// touched for the first time otherwise costs more in page faults than in copying. Advice
/// only (the system may refuse it, or offer no huge pages), and nothing is allocated for it.
inline void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

template <class Channel>
class HostImage {
public:
    /// New storage of width × height pixels, contents undefined; throws std::bad_alloc.
    void allocate(int width, int height)
    {
        release();
        const std::size_t channels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        pixels_.reset(new Channel[channels]);
        adviseHugePages(pixels_.get(), channels * sizeof(Channel));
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// An unowned view of four-channel pixels whose channels lie in memory as blue, green, red,
/// alpha (the byte order of a 32-bit ARGB QImage on this platform). Channel is std::uint8_t
/// (4 bytes a pixel) or std::uint16_t (8 bytes a pixel). rowBytes is the step from one row
/// to the next in bytes.
template <class Channel>
struct RgbaView {
    int width = 0;
    int height = 0;
    Channel* data = nullptr; ///< blue channel of the top-left pixel
    std::ptrdiff_t rowBytes = 0;

    static constexpr int kPixelBytes = 4 * static_cast<int>(sizeof(Channel));

    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
    /// Whether the rows are long enough for the width; an empty view is not usable.
    bool usable() const
    {
        return !empty() && rowBytes >= static_cast<std::ptrdiff_t>(width) * kPixelBytes;
    }
    /// The first channel of row y: 4 × width channels follow.
    Channel* row(int y) const
    {
        return reinterpret_cast<Channel*>(reinterpret_cast<unsigned char*>(data) + y * rowBytes);
    }
};

using RgbaView8 = RgbaView<std::uint8_t>;
using RgbaView16 = RgbaView<std::uint16_t>;

/// Owned pixel storage of the same layout, rows packed. allocate() zero-fills; at a size no
/// larger than before it keeps the memory, so earlier views stay valid. release() and a
/// larger size invalidate them.
template <class Channel>
class RgbaBuffer {
public:
    void allocate(int width, int height)
    {
        width_ = width > 0 && height > 0 ? width : 0;
        height_ = width_ > 0 ? height : 0;
        pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, Channel(0)); // keeps the capacity
    }
    void release()
    {
        pixels_ = {};
        width_ = height_ = 0;
    }
    bool empty() const { return pixels_.empty(); }
    RgbaView<Channel> view()
    {
        if (pixels_.empty())
            return {};
        return {width_, height_, pixels_.data(),
                static_cast<std::ptrdiff_t>(width_) * RgbaView<Channel>::kPixelBytes};
    }

private:
    std::vector<Channel> pixels_;
    int width_ = 0;
    int height_ = 0;
};

using RgbaBuffer8 = RgbaBuffer<std::uint8_t>;
using RgbaBuffer16 = RgbaBuffer<std::uint16_t>;

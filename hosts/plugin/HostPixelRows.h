#pragma once
// The host's interleaved buffers and the plain copies between them and the plug-in's images.
// Host buffers hold red, green, blue (or cyan, magenta, yellow, black), then transparency;
// the images hold blue, green, red, alpha, so every copy swaps red and blue. The host gives
// no alignment promise, so 16-bit components are read and written through memcpy.

#include "io/RgbaView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hostplugin {

/// Rows of a host buffer: columnBytes a pixel, rowBytes from one row to the next.
struct HostRows {
    unsigned char* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int width = 0;
    int height = 0;
    int columnBytes = 0;

    unsigned char* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * rowBytes; }
    unsigned char* pixel(int x, int y) const
    {
        return row(y) + static_cast<std::ptrdiff_t>(x) * columnBytes;
    }
    /// Whether every row holds width pixels.
    bool usable() const
    {
        return data != nullptr && width > 0 && height > 0 && columnBytes > 0
            && rowBytes >= static_cast<std::ptrdiff_t>(width) * columnBytes;
    }
};

template <class Channel>
Channel loadComponent(const unsigned char* pixel, int index)
{
    Channel value;
    std::memcpy(&value, pixel + index * sizeof(Channel), sizeof(Channel));
    return value;
}

template <class Channel>
void storeComponent(unsigned char* pixel, int index, Channel value)
{
    std::memcpy(pixel + index * sizeof(Channel), &value, sizeof(Channel));
}

/// A whole pixel as one word, and the swap of its first and third components (red and
/// blue): word arithmetic the compiler turns into vector code.
template <class Channel> struct PixelWord;
template <> struct PixelWord<std::uint8_t> {
    using Word = std::uint32_t;
    static constexpr Word kKeep = 0xFF00FF00u;
    static constexpr Word kLow = 0xFFu;
    static constexpr int kShift = 16;
};
template <> struct PixelWord<std::uint16_t> {
    using Word = std::uint64_t;
    static constexpr Word kKeep = 0xFFFF0000FFFF0000ull;
    static constexpr Word kLow = 0xFFFFull;
    static constexpr int kShift = 32;
};

template <class Channel>
typename PixelWord<Channel>::Word swapRedBlue(typename PixelWord<Channel>::Word v)
{
    using W = PixelWord<Channel>;
    return (v & W::kKeep) | ((v >> W::kShift) & W::kLow) | ((v & W::kLow) << W::kShift);
}

/// Fills image and copy (both the size of in) from the host's red, green, blue, alpha
/// pixels (in's columnBytes must be 4 components).
template <class Channel>
void readRgbRows(const HostRows& in, const RgbaView<Channel>& image, const RgbaView<Channel>& copy)
{
    using Word = typename PixelWord<Channel>::Word;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* p = in.row(y);
        Channel* out = image.row(y);
        Channel* twin = copy.row(y);
        for (int x = 0; x < image.width; ++x) {
            Word v;
            std::memcpy(&v, p + x * sizeof(Word), sizeof v);
            v = swapRedBlue<Channel>(v);
            std::memcpy(out + 4 * x, &v, sizeof v);
            std::memcpy(twin + 4 * x, &v, sizeof v);
        }
    }
}

/// Writes image into the host's red, green, blue, alpha pixels; row padding is left alone.
template <class Channel>
void writeRgbRows(const RgbaView<Channel>& image, const HostRows& out)
{
    using Word = typename PixelWord<Channel>::Word;
    for (int y = 0; y < image.height; ++y) {
        const Channel* in = image.row(y);
        unsigned char* p = out.row(y);
        for (int x = 0; x < image.width; ++x) {
            Word v;
            std::memcpy(&v, in + 4 * x, sizeof v);
            v = swapRedBlue<Channel>(v);
            std::memcpy(p + x * sizeof(Word), &v, sizeof v);
        }
    }
}

} // namespace hostplugin

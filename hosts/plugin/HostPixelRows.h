#pragma once
// The host's interleaved buffers and the plain copies between them and the plug-in's images.
// Host buffers hold red, green, blue (or cyan, magenta, yellow, black), then transparency;
// the images hold blue, green, red, alpha, so every copy swaps red and blue. The host gives
// no alignment promise, so 16-bit components are read and written through memcpy.

#include "model/RgbaView.h"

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

/// Fills image (same size as in) from the host's red, green, blue, alpha pixels.
template <class Channel>
void readRgbRows(const HostRows& in, const RgbaView<Channel>& image)
{
    for (int y = 0; y < image.height; ++y) {
        Channel* out = image.row(y);
        for (int x = 0; x < image.width; ++x, out += 4) {
            const unsigned char* p = in.pixel(x, y);
            out[0] = loadComponent<Channel>(p, 2);
            out[1] = loadComponent<Channel>(p, 1);
            out[2] = loadComponent<Channel>(p, 0);
            out[3] = loadComponent<Channel>(p, 3);
        }
    }
}

/// Writes image into the host's red, green, blue, alpha pixels; row padding is left alone.
template <class Channel>
void writeRgbRows(const RgbaView<Channel>& image, const HostRows& out)
{
    for (int y = 0; y < image.height; ++y) {
        const Channel* in = image.row(y);
        for (int x = 0; x < image.width; ++x, in += 4) {
            unsigned char* p = out.pixel(x, y);
            storeComponent<Channel>(p, 0, in[2]);
            storeComponent<Channel>(p, 1, in[1]);
            storeComponent<Channel>(p, 2, in[0]);
            storeComponent<Channel>(p, 3, in[3]);
        }
    }
}

} // namespace hostplugin

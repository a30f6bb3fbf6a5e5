#pragma once
// Helpers the source-image tests share: host-style pixel buffers, an independent
// CRC-16/X-25 and a check for all-zero engine records.
#include "model/TsSourceImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sourceimagetest {

/// A buffer as a plug-in host lends it: rows of `stride` channels (at least 4 × width),
/// blue, green, red, alpha.
template <class Channel>
struct HostBuffer {
    int width;
    int height;
    int stride; // channels from one row to the next
    std::vector<Channel> channels;

    HostBuffer(int w, int h, int strideChannels = 0)
        : width(w), height(h), stride(strideChannels ? strideChannels : 4 * w),
          channels(static_cast<std::size_t>(stride) * h, Channel(0))
    {
    }
    Channel* pixel(int x, int y) { return channels.data() + static_cast<std::size_t>(y) * stride + 4 * x; }
    void fill(Channel b, Channel g, Channel r, Channel a)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Channel* p = pixel(x, y);
                p[0] = b, p[1] = g, p[2] = r, p[3] = a;
            }
    }
    RgbaView<Channel> view()
    {
        return {width, height, channels.data(), static_cast<std::ptrdiff_t>(stride * sizeof(Channel))};
    }
};

/// CRC-16/X-25 written out bit by bit: reflected polynomial 0x8408, start 0xFFFF, result
/// complemented.
inline std::uint16_t crc16X25(const void* data, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

inline bool isZero(const SvImageDescriptor& d)
{
    return d.width == 0 && d.height == 0 && d.rowBytes == 0 && d.pixelType == 0 && d.data == nullptr;
}

inline bool isZero(const SvStatusRecord& r)
{
    return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0 && r.rowBytes == 0 && r.pixelType == 0
           && r.data == nullptr;
}

} // namespace sourceimagetest

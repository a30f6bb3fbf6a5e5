#pragma once
// Unowned row views of client RGBA buffers, as image reduction walks them: no pixel is
// copied, and a view covers exactly what the buffer describes.

#include <Sorvane.h>

#include <blitz/tinyvec2.h>

#include <cstddef>
#include <cstdint>

namespace sorvane::scale {

template <class C, C Opaque>
struct RgbaTraits {
    using Channel = C;
    using Pixel = blitz::TinyVector<C, 4>;
    static constexpr C opaque = Opaque;
};
using Rgba8 = RgbaTraits<std::uint8_t, 255>;
using Rgba16 = RgbaTraits<std::uint16_t, 65535>;
using Rgba32768 = RgbaTraits<std::uint16_t, 32768>;

// Client buffers are only byte-aligned per channel: the pixel type must not ask for more.
static_assert(sizeof(Rgba8::Pixel) == 4 && alignof(Rgba8::Pixel) == 1);
static_assert(sizeof(Rgba16::Pixel) == 8 && alignof(Rgba16::Pixel) == 2);

template <class T>
struct Rows {
    T* base;
    std::ptrdiff_t stride;   // in pixels
    int width, height;

    T* row(int y) const { return base + y * stride; }
    Rows lastRows(int n) const { return {row(height - n), stride, width, n}; }
    Rows lastColumns(int n) const { return {base + (width - n), stride, n, height}; }
};

/// A descriptor of pixel type 1 seen as 4-byte pixels, row stride row bytes / 4.
template <class T>
Rows<T> rowsOf8(const SvImageDescriptor& d)
{
    return {static_cast<T*>(d.data), d.rowBytes / 4, d.width, d.height};
}

} // namespace sorvane::scale

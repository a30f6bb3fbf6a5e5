#pragma once
// Pixel traits of the colour types, and unowned two-dimensional views of buffers the
// engine did not allocate. A view never copies or frees the pixels: the owner keeps them
// alive while the view exists.

#include "core/EngineErrors.h"
#include "image/PixelType.h"

#include <Sorvane.h>

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace sorvane {

template <class C, C Opaque> struct RgbaTraits {
    using Channel = C;
    using Pixel = blitz::TinyVector<C, 4>;
    static constexpr C opaque = Opaque;   ///< the channel maximum: alpha of an opaque pixel
    static constexpr int alpha = 3;
    /// 8 bits per channel: the analysis's own range. Its alphas scale by a factor just
    /// under 256 and need no cap; the 16-bit ranges scale by maximum + 1 and are capped.
    static constexpr bool eightBit = Opaque == 255;
    /// An 8-bit colour value times this is the same colour in this type's range (65535 / 255
    /// and 32768 / 255 in single precision).
    static constexpr float eightBitScale = Opaque == 255 ? 1.0f : Opaque == 65535 ? 257.0f : 128.50197f;
};
using Rgba8 = RgbaTraits<std::uint8_t, 255>;
using Rgba16 = RgbaTraits<std::uint16_t, 65535>;
using Rgba32768 = RgbaTraits<std::uint16_t, 32768>;

static_assert(sizeof(Rgba8::Pixel) == 4 && sizeof(Rgba16::Pixel) == 8, "pixels are packed channels");

/// All a kernel's inner loop may touch: a base pointer, a row stride in elements and the
/// extents. Columns are contiguous.
template <class T> struct Rows {
    T* base;
    std::ptrdiff_t stride;
    int width;
    int height;
    T* row(int y) const { return base + y * stride; }
    Rows lastRows(int n) const { return {row(height - n), stride, width, n}; }
    Rows lastColumns(int n) const { return {base + (width - n), stride, n, height}; }
};

/// An unowned view of pixels of type T at data: extents (height, width), row stride in
/// elements, column stride 1, base (0, 0).
template <class T>
blitz::Array<T, 2> unownedView(T* data, int width, int height, std::ptrdiff_t rowStride)
{
    return blitz::Array<T, 2>(data, blitz::shape(height, width), blitz::TinyVector<blitz::diffType, 2>(rowStride, 1),
                              blitz::neverDeleteData);
}

/// True when a client buffer can be walked as Px pixels: data, both sizes above 0, rows a
/// whole number of pixels covering the width, and the first pixel aligned to its channel
/// size. Anything else would have a view read past the buffer or misaligned channels.
template <class Px>
bool clientPixelsUsable(const SvImageDescriptor& d)
{
    constexpr std::int64_t pixelBytes = sizeof(typename Px::Pixel);
    constexpr std::uintptr_t channelBytes = sizeof(typename Px::Channel);
    return d.data != nullptr && d.width > 0 && d.height > 0 && std::int64_t{d.rowBytes} >= d.width * pixelBytes &&
           d.rowBytes % pixelBytes == 0 && reinterpret_cast<std::uintptr_t>(d.data) % channelBytes == 0;
}

/// The status bytes of a record: made from its width, height, row bytes and data alone.
inline blitz::Array<std::uint8_t, 2> byteView(const SvImage& record)
{
    return unownedView(static_cast<std::uint8_t*>(record.data), record.width, record.height, record.rowBytes);
}

/// The colour pixels of a record of one of Px's types; row stride = row bytes / pixel size.
template <class Px>
blitz::Array<typename Px::Pixel, 2> colourView(const SvImage& record)
{
    using Pixel = typename Px::Pixel;
    return unownedView(static_cast<Pixel*>(record.data), record.width, record.height,
                       static_cast<std::ptrdiff_t>(record.rowBytes) / static_cast<std::ptrdiff_t>(sizeof(Pixel)));
}

/// The rows of a view whose columns are contiguous, starting at its first element.
template <class T>
Rows<T> rowsOf(blitz::Array<T, 2>& view)
{
    if (view.extent(1) > 1 && view.stride(1) != 1)
        throw InvalidArrayError("Array columns are not contiguous");
    return Rows<T>{view.data(), view.stride(0), view.extent(1), view.extent(0)};
}

template <class T>
Rows<const T> rowsOf(const blitz::Array<T, 2>& view)
{
    if (view.extent(1) > 1 && view.stride(1) != 1)
        throw InvalidArrayError("Array columns are not contiguous");
    return Rows<const T>{view.data(), view.stride(0), view.extent(1), view.extent(0)};
}

/// Calls f with the traits of a colour type (f(Rgba8{}) and so on) and returns true; false
/// for any other type, with f not called. The one place a pixel type becomes traits.
template <class F>
bool withColourTraits(int pixelType, F&& f)
{
    switch (pixelType) {
    case SvPixelType::Rgba8: std::forward<F>(f)(Rgba8{}); return true;
    case SvPixelType::Rgba16: std::forward<F>(f)(Rgba16{}); return true;
    case SvPixelType::Rgba32768: std::forward<F>(f)(Rgba32768{}); return true;
    default: return false;
    }
}

} // namespace sorvane

/*
 * Builds an interleaved pixel buffer from a recipe and fills it with values that depend only on
 * the recipe and the position, so equal recipes give equal pixels. The mode sets the component
 * size and range, the constructor derives the row stride and the start offset from them, and
 * component access goes through at(). duplicate() uses the private constructor without the fill
 * and copies the rows, so sameBytes() can later tell whether either one was written to.
 */
#include "FakeLayer.h"

#include <cstdint>
#include <cstring>

namespace testhost {

ModeInfo modeInfo(std::int16_t mode)
{
    switch (mode) {
    case kHostModeCMYK: return {4, 1, 255, true};
    case kHostModeRGB48: return {3, 2, 32768, false};
    case kHostModeCMYK64: return {4, 2, 32768, true};
    case 1: return {1, 1, 255, false}; // grey
    default: return {3, 1, 255, false};
    }
}

Layer::Layer(const LayerRecipe& recipe) : Layer(recipe, true) {}

// A negative plane count means the mode's colour planes plus transparency: the default RGB recipe,
// 5 pixels wide, gets 4 planes and rows of 5 * 4 * 1 + 0 = 20 bytes.
Layer::Layer(const LayerRecipe& recipe, bool generate)
    : recipe_(recipe), info_(modeInfo(recipe.mode)),
      planes_(recipe.planes >= 0 ? recipe.planes : info_.colourPlanes + 1),
      rowBytes_(recipe.width * planes_ * info_.planeBytes + recipe.rowPadding)
{
    // The 32 spare bytes leave room for the start offset, and the fill value stays behind in the
    // row padding.
    storage_.assign(static_cast<std::size_t>(rowBytes_) * recipe.height + 32, kPaddingByte);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // With an address 8 past a boundary and misalign 3 this gives (16 - 8 + 3) % 16 = 11, and 8 +
    // 11 lies 3 past the next boundary.
    offset_ = (16 - address % 16 + static_cast<std::uintptr_t>(recipe.misalign % 16)) % 16;
    if (!generate)
        return;
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int plane = 0; plane < planes_; ++plane)
                setComponent(x, y, plane, generated(x, y, plane));
}

Layer Layer::duplicate() const
{
    Layer copy(recipe_, false);
    std::memcpy(copy.data(), data(), static_cast<std::size_t>(rowBytes_) * recipe_.height);
    return copy;
}

std::uint32_t Layer::generated(int x, int y, int plane) const
{
    const bool transparency = plane == planes_ - 1 && planes_ > info_.colourPlanes;
    if (transparency && recipe_.alpha >= 0)
        return static_cast<std::uint32_t>(recipe_.alpha);
    if (info_.cmyk && plane == 3)
        return 0;
    // A small integer hash: every component differs from its neighbours.
    std::uint32_t h = recipe_.seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u
        ^ static_cast<std::uint32_t>(y) * 0xC2B2AE3Du ^ static_cast<std::uint32_t>(plane) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    // The modulus is one above the maximum, so the maximum itself can occur.
    return h % (info_.maxValue + 1);
}

unsigned char* Layer::at(int x, int y, int plane)
{
    return data() + static_cast<std::ptrdiff_t>(y) * rowBytes_
        + static_cast<std::ptrdiff_t>(x) * columnBytes() + plane * info_.planeBytes;
}

const unsigned char* Layer::at(int x, int y, int plane) const
{
    return const_cast<Layer*>(this)->at(x, y, plane);
}

std::uint32_t Layer::component(int x, int y, int plane) const
{
    if (info_.planeBytes == 1)
        return *at(x, y, plane);
    // An odd misalign or row padding can put a 16-bit component on an odd address, so it must not
    // be read through a pointer.
    std::uint16_t value;
    std::memcpy(&value, at(x, y, plane), sizeof value);
    return value;
}

void Layer::setComponent(int x, int y, int plane, std::uint32_t value)
{
    if (info_.planeBytes == 1) {
        *at(x, y, plane) = static_cast<unsigned char>(value);
        return;
    }
    const auto narrow = static_cast<std::uint16_t>(value);
    std::memcpy(at(x, y, plane), &narrow, sizeof narrow);
}

bool Layer::sameBytes(const Layer& other) const
{
    const std::size_t bytes = static_cast<std::size_t>(rowBytes_) * recipe_.height;
    return other.rowBytes_ == rowBytes_ && other.recipe_.height == recipe_.height
        && std::memcmp(data(), other.data(), bytes) == 0;
}

} // namespace testhost

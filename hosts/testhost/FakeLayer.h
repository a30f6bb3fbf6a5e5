#pragma once
// A deterministic layer as a host would hand it over: interleaved planes (colour planes, then
// transparency), 1 or 2 bytes a component in host byte order, optional row padding and a
// start that is not aligned. No Qt.

#include "HostInterface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testhost {

/// How a host lays out a layer of an image mode. Modes the host does not know are laid out
/// as three 8-bit colour planes.
struct ModeInfo {
    int colourPlanes;
    int planeBytes;
    std::uint32_t maxValue; ///< 255, or 32768 for the host's 16-bit modes
    bool cmyk;
};
ModeInfo modeInfo(std::int16_t mode);

struct LayerRecipe {
    std::int16_t mode = kHostModeRGB;
    int width = 5;
    int height = 3;
    int top = 0;        ///< the filter rectangle's origin in the document
    int left = 0;
    int planes = -1;    ///< -1: the mode's colour planes and transparency
    int alpha = -1;     ///< -1: varied, else every pixel's transparency
    int rowPadding = 0; ///< bytes after each row (filled with kPaddingByte)
    int misalign = 0;   ///< bytes the first pixel lies after a 16-byte boundary (0..15)
    std::uint32_t seed = 1;
};

/// Row padding holds this byte, so a write into it shows.
constexpr unsigned char kPaddingByte = 0xEE;

class Layer {
public:
    /// Generates the pixels of recipe. The black plane of CMYK layers is 0, so a colour
    /// survives the fake colour-space round trip exactly.
    explicit Layer(const LayerRecipe& recipe);
    Layer(Layer&&) = default;
    Layer(const Layer&) = delete; // a plain copy would lose the misalignment: duplicate()
    Layer& operator=(const Layer&) = delete;
    /// The same layout and bytes (padding included) in storage of its own.
    Layer duplicate() const;

    const LayerRecipe& recipe() const { return recipe_; }
    int planes() const { return planes_; }
    int planeBytes() const { return info_.planeBytes; }
    int columnBytes() const { return planes_ * info_.planeBytes; }
    std::int32_t rowBytes() const { return rowBytes_; }
    std::uint32_t maxValue() const { return info_.maxValue; }

    unsigned char* data() { return storage_.data() + offset_; }
    const unsigned char* data() const { return storage_.data() + offset_; }
    /// Component plane of pixel (x, y), read through memcpy.
    std::uint32_t component(int x, int y, int plane) const;
    void setComponent(int x, int y, int plane, std::uint32_t value);
    /// Every byte of the rows, padding included.
    bool sameBytes(const Layer& other) const;

private:
    Layer(const LayerRecipe& recipe, bool generate);
    unsigned char* at(int x, int y, int plane);
    const unsigned char* at(int x, int y, int plane) const;
    std::uint32_t generated(int x, int y, int plane) const;

    LayerRecipe recipe_;
    ModeInfo info_;
    int planes_;
    std::int32_t rowBytes_;
    std::vector<unsigned char> storage_;
    std::size_t offset_ = 0;
};

} // namespace testhost

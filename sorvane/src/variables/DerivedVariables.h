#pragma once
// Parameters whose reported value is computed from their stored value and other
// parameters of the same registry ("inFocusEdgeWidth", "edgeContrast", "textureFilter").
// Registered before use: unregistered, they report their stored value.

#include "variables/VarScaled.h"

namespace sorvane {

/// Line-filter spacing: ceil(width x stored x 2^(texture / 2)), at least 2.
class VarRfSpacing : public VarLogScale<float, float> {
public:
    using VarLogScale::VarLogScale;
    float value() const override;
};

/// Texture smoothing: 0 (shown "Off") when stored below 1, else
/// ceil(width x stored x 2^(texture - 1/2)) - 1, at least 1; shown as one more.
class VarSmoothing : public VarLogScale<int, float> {
public:
    using VarLogScale::VarLogScale;
    int value() const override;
    std::string toString() const override;
};

/// Colour bits: stored - contrast + 1 clamped to 0..8, so a higher edge contrast keeps
/// fewer bits.
class VarColourBits : public VarScaled<int, int> {
public:
    using VarScaled::VarScaled;
    int value() const override;
};

/// The same rule as the colour bits, for the upper limit.
class VarMaxColourBits final : public VarColourBits {
public:
    using VarColourBits::VarColourBits;
};

} // namespace sorvane
